/*
 * Runs the list of share sessions and the invitation flow from contact to SMS. The session list
 * lives in the manager; a tap ends in a manager call, and the answer comes back as a notification
 * observed here that reloads the rows or raises an alert. An invitation goes from picker to create
 * request, then to a send-SMS notification, a waiting toast and the composer. toastView_ doubles
 * as a busy flag: while it is set, taps on rows, row buttons and the find button are dropped.
 * sessionOfSms_ holds the invitation that tearDown still has to withdraw, and delayed steps are
 * kept as handles so that tearDown can cancel them.
 */
#include "account/locshare/screens/location_share_view_controller.hpp"

#include "account/locshare/location_share_phone.hpp"
#include "core/ui/gv_compatibility.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/table_view_cell.hpp"
#include "platform/ui/window.hpp"
#include "widgets/gv_table_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

// A session without a readable status counts as -2, the value this screen writes when it stops a
// share.
int statusOf(const LocationShareSession& session) { return static_cast<int>((*session)["status"].asInt(-2)); }
// The cast folds two tests into one: 0 and 1 pass, while a negative status wraps to a huge
// unsigned number and fails. So -2 and -3 are not sharing, and neither is 2.
bool sharing(int status) { return static_cast<unsigned>(status) < 2; }
bool sessionSharing(const LocationShareSession& session) { return sharing(statusOf(session)); }
const Color kBlue{0.12, 0.45, 0.9, 1};

}  // namespace

// A null manager falls back to the shared default one, so the rest of the class uses manager_
// without a null check.
LocationShareViewController::LocationShareViewController(std::shared_ptr<LocationShareDataManager> manager)
    : manager_(manager ? std::move(manager) : LocationShareDataManager::defaultManager()) {}

// Repeats the teardown for a screen destroyed without back() or a final disappearance; if one of
// those came first, tornDown_ makes this a no-op.
LocationShareViewController::~LocationShareViewController() { tearDown(); }

// Status -3 reads as waiting for the friend, 0 and 1 as sharing, and whatever is left, such as -2,
// as disconnected. rowsShown() compares these texts, so a change from 0 to 1 does not count as a
// change of the row.
std::string LocationShareViewController::rowText(int status, const std::string& name) {
  if (status == -3) return "等待\"" + name + "\"接受邀请";
  if (sharing(status)) return "正在和\"" + name + "\"共享位置";
  return "已经和\"" + name + "\"断开共享";
}

// The first title belongs to the button that calls clickInvite, the second to the one that calls
// clickStopOrDeleteShare. Rows that are sharing stay folded, so on screen the first pair appears
// for status -3.
std::pair<std::string, std::string> LocationShareViewController::rowButtonTitles(int status) {
  if (status == -3 || sharing(status)) return {"重新邀请", "断开共享"};
  return {"再次邀请", "删除共享"};
}

bool LocationShareViewController::isSharing(const LocationShareSession& session) const { return sessionSharing(session); }

// Lays the screen out from both ends: the table fills the space between the bar and the find
// button, and the banner covers the table's lowest strip. With a height of 480, bottom is 480 - 52
// - 16 = 412, the banner spans 380 to 412 and the button 420 to 472.
void LocationShareViewController::loadView() {
  ViewController::loadView();
  View& root = *view();
  const Rect bounds = root.bounds();
  root.setBackgroundColor(Color{0.95, 0.95, 0.95, 1});
  navigationBar_ = GVNavigationBar::navigationBarWithView(root);
  navigationBar_->setTitle("位置共享");
  navigationBar_->setBackBarButtonItem("返回", this, [this](Control&, const Event*) { back(); });
  const double top = navigationBar_->frame().maxY();
  const bool banner = !UserDefaults::standard().boolForKey(KKeyLocationShareBanner24Canceled);
  const double bottom = bounds.height() - kFindButtonHeight - 16;
  tableView_ = std::make_shared<TableView>(Rect(0, top, bounds.width(), bottom - top));
  // shared_from_this() needs a shared_ptr that already owns the controller, so this wiring could
  // not be done in the constructor.
  auto self = std::static_pointer_cast<LocationShareViewController>(shared_from_this());
  tableView_->setDataSource(self);
  tableView_->setDelegate(self);
  // Taken before the first layout, so that a position upload answered early has something to
  // compare with and does not reload unchanged rows.
  rowsLoaded_ = rowsShown();  // what the table's first layout loads
  // The banner lies over the table, so the inset lets the last row scroll clear of it.
  // closeBanner() takes the inset back.
  if (banner) tableView_->setContentInset(EdgeInsets{0, 0, kBannerHeight, 0});
  root.addSubview(tableView_);
  if (banner) {
    labelView24Info_ = std::make_shared<View>(Rect(0, bottom - kBannerHeight, bounds.width(), kBannerHeight));
    labelView24Info_->setBackgroundColor(Color{1, 0.97, 0.85, 1});
    auto text = std::make_shared<Label>(Rect(10, 0, bounds.width() - 44, kBannerHeight));
    text->setFont(Font::systemFont(12));
    text->setText("邀请好友后，你们可以在地图上实时看到彼此的位置");
    labelView24Info_->addSubview(text);
    auto close = std::make_shared<Button>(Rect(bounds.width() - 34, 0, 32, kBannerHeight));
    close->setTitle("×", ControlStateNormal);
    close->setTitleColor(Color{0.4, 0.4, 0.4, 1}, ControlStateNormal);
    close->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { closeBanner(); });
    labelView24Info_->addSubview(close);
    root.addSubview(labelView24Info_);
  }
  findFriendButton_ = std::make_shared<Button>(Rect(20, bounds.height() - kFindButtonHeight - 8, bounds.width() - 40, kFindButtonHeight));
  findFriendButton_->setTitle("找到TA", ControlStateNormal);
  findFriendButton_->setTitleColor(Color{1, 1, 1, 1}, ControlStateNormal);
  for (const auto& [name, state] : {std::pair{"button_looking_for_ta_normal.png", ControlStateNormal},
                                    std::pair{"button_looking_for_ta_press.png", ControlStateHighlighted}}) {
    // A missing picture leaves that state without a background; the button still works.
    if (const auto image = imageNamed(name)) findFriendButton_->setBackgroundImage(image->stretchableImage(15, 5), state);
  }
  findFriendButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { handleFindFriendButton(); });
  root.addSubview(findFriendButton_);
}

void LocationShareViewController::viewDidLoad() { observe(); }

// Disappearing is not the end by itself, since the picker or the composer may merely cover the
// screen. Both this controller and its navigation controller are checked because either may be the
// one that was presented.
void LocationShareViewController::viewDidDisappear(bool) {
  // Gone for good once nothing presents it any more.
  if (!presentingViewController() && !(navigationController() && navigationController()->presentingViewController())) tearDown();
}

// The callbacks capture a bare this, so their tokens must not outlive the controller; tearDown()
// drops them. The payloads are read with the pointer form of any_cast, which gives null for an
// unexpected type instead of throwing.
void LocationShareViewController::observe() {
  auto& center = NotificationCenter::defaultCenter();
  observers_.push_back(center.addMainThreadObserver(GVLocationShareSourceChanged, [this](const Notification& n) {
    if (const auto* report = std::any_cast<Value>(&n.object)) handleSourceChanged(*report);
  }));
  observers_.push_back(center.addMainThreadObserver(GVLocationShareUIChanged, [this](const Notification& n) {
    const auto* report = std::any_cast<Value>(&n.object);
    // nFocusIndex_ is a row number, not a session. After a resort the same number may stand for
    // another friend, so the unfolded row is folded.
    if (report && (*report)[0].asInt() == kLocationShareSessionsResorted) nFocusIndex_ = -1;
    reload();
  }));
  observers_.push_back(center.addMainThreadObserver(GVLocationShareSendSMS, [this](const Notification& n) {
    if (const auto* session = std::any_cast<LocationShareSession>(&n.object)) handleSendSMS(*session);
  }));
  observers_.push_back(center.addMainThreadObserver(GVLocationShareShowWaitingDlg, [this](const Notification& n) {
    const auto* text = std::any_cast<Value>(&n.object);
    // The poster may supply the text, as the cancelling step of the composer's result does;
    // without a string the default wording is used.
    showWaitingToast(text && text->isString() ? text->asString() : "请稍候...");
  }));
  observers_.push_back(center.addMainThreadObserver(GVLocationShareEnterMapFromManagerView,
                                                    [this](const Notification&) { enterLocationShareVC(); }));
}

// Ends the screen's work once, whichever of back(), viewDidDisappear() or the destructor comes
// first. Delayed steps and observers go before the invitation is withdrawn, so the manager's
// notifications about it no longer reach this screen.
void LocationShareViewController::tearDown() {
  if (tornDown_) return;
  tornDown_ = true;
  for (auto& handle : delayed_) handle.cancel();
  delayed_.clear();
  observers_.clear();
  hideToast();
  // With no composer up, an invitation still held in sessionOfSms_ has lost its delayed steps and
  // could not be sent, so it is withdrawn. While the composer is up its result is still open, and
  // the session is left alone.
  if (!composerPending_) cancelPendingInvitation();
}

// The snapshot is renewed together with the table. Calling reloadData() directly would leave
// rowsLoaded_ stale, and handleSourceChanged() would then misjudge whether the rows had changed.
void LocationShareViewController::reload() {
  rowsLoaded_ = rowsShown();
  if (tableView_) tableView_->reloadData();
}

// Builds a comparison key: the unfolded row's number, then one line per session. With nothing
// unfolded and two sessions it is "-1" followed by two row texts, so a new name, order, status
// text or fold alters it.
std::string LocationShareViewController::rowsShown() const {
  std::string shown = std::to_string(nFocusIndex_);
  for (const LocationShareSession& session : manager_->arrSessions()) {
    shown += "\n" + rowText(statusOf(session), LocationShareDataManager::getFriendName(manager_->getFriend(session)));
  }
  return shown;
}

// Prefers the toast view's idea of the top view, as the picker may be covering this screen's own
// view when a toast or the number sheet has to appear.
View& LocationShareViewController::hostView() {
  if (View* top = GVToastView::topView()) return *top;
  return *view();
}

// Replaces an earlier waiting toast, so at most one is held. Until hideToast() runs, the user's
// taps on the list are ignored, so a path that shows this toast relies on a later step or reply to
// clear it.
void LocationShareViewController::showWaitingToast(std::string text) {
  hideToast();
  toastView_ = GVToastView::toastViewWithIndicatorAndText(text);
  toastView_->showInView(hostView());
}

void LocationShareViewController::hideToast() {
  if (toastView_) toastView_->hide();
  toastView_.reset();
}

// The timed toast is deliberately not stored in toastView_: it goes by itself after the given
// seconds and does not block the rows meanwhile.
void LocationShareViewController::showToast(const std::string& text, double seconds) {
  hideToast();
  auto toast = GVToastView::toastViewWithText(text);
  toast->showInView(hostView(), seconds);
}

// The delegate is an empty weak pointer, because nothing here depends on the alert's button.
void LocationShareViewController::alert(const std::string& message) {
  alert_ = std::make_shared<AlertView>("位置共享", message, std::weak_ptr<AlertViewDelegate>(), "我知道了");
  alert_->show();
}

// ---- The list.

int LocationShareViewController::tableViewNumberOfRowsInSection(TableView&, int) {
  return static_cast<int>(manager_->arrSessions().size());
}

// The condition for the tall row must match the one for unfolded in the cell method, or the
// buttons would be cut off or a gap left. A focused row whose session starts sharing falls back
// from 88 to 44. A row past the end of the list gets the plain height.
std::optional<double> LocationShareViewController::tableViewHeightForRowAtIndexPath(TableView&, const IndexPath& path) {
  const auto& sessions = manager_->arrSessions();
  if (path.row >= static_cast<int>(sessions.size())) return kRowHeight;
  return path.row == nFocusIndex_ && !sessionSharing(sessions[path.row]) ? kUnfoldedRowHeight : kRowHeight;
}

std::shared_ptr<TableViewCell> LocationShareViewController::tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& path) {
  // at() throws for a row outside the list, so the table's row count must agree with the manager's
  // sessions; a change of the list has to be followed by reload().
  const LocationShareSession session = manager_->arrSessions().at(static_cast<size_t>(path.row));
  const int status = statusOf(session);
  const bool unfolded = path.row == nFocusIndex_ && !sharing(status);
  // A new cell is made for each request instead of reusing one, so the row number captured by its
  // buttons matches the row it was built for.
  auto cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, "");
  const double width = table.bounds().width();
  cell->setFrame(Rect(0, 0, width, unfolded ? kUnfoldedRowHeight : kRowHeight));
  GVTableView::formatStretchableCellBackground(*cell, "info_button_list_sol");
  const std::string iconName = status == -3 ? "ls_icon_waiting" : sharing(status) ? "ls_icon_link" : "ls_icon_disconnect";
  auto icon = std::make_shared<ImageView>(imageNamed(iconName + "_normal.png"), imageNamed(iconName + "_press.png"));
  icon->setFrame(Rect(8, (kRowHeight - kStatusIconSize) / 2, kStatusIconSize, kStatusIconSize));
  cell->contentView().addSubview(icon);
  auto text = std::make_shared<Label>(Rect(32, 0, width - 64, kRowHeight));
  text->setFont(Font::systemFont(15));
  text->setText(rowText(status, LocationShareDataManager::getFriendName(manager_->getFriend(session))));
  cell->contentView().addSubview(text);
  auto arrow = std::make_shared<ImageView>(
      imageNamed(unfolded ? "ls_list_fold.png" : sharing(status) ? "ls_list_more_right.png" : "ls_list_more_down.png"));
  arrow->setFrame(Rect(width - 26, (kRowHeight - kArrowSize) / 2, kArrowSize, kArrowSize));
  cell->contentView().addSubview(arrow);
  if (unfolded) {
    const auto [first, second] = rowButtonTitles(status);
    // The buttons remember the row number, not the session. The click handlers look the session up
    // again and check the range, as the list may have shrunk since.
    const int row = path.row;
    const auto screenButton = [](const Rect& frame) {
      auto button = std::make_shared<Button>(frame);
      for (const auto& [name, state] : {std::pair{"button_screen_normal.png", ControlStateNormal},
                                        std::pair{"button_screen_press.png", ControlStateHighlighted}}) {
        if (const auto image = imageNamedIfPresent(name)) button->setBackgroundImage(image->stretchableImage(6, 10), state);
      }
      return button;
    };
    auto invite = screenButton(Rect(32, 48, 110, 32));
    invite->setTitle(first, ControlStateNormal);
    invite->setTitleColor(kBlue, ControlStateNormal);
    invite->addTarget(this, ControlEventTouchUpInside, [this, row](Control&, const Event*) { clickInvite(row); });
    cell->contentView().addSubview(invite);
    auto stop = screenButton(Rect(160, 48, 110, 32));
    stop->setTitle(second, ControlStateNormal);
    stop->setTitleColor(Color{0.85, 0.2, 0.2, 1}, ControlStateNormal);
    stop->addTarget(this, ControlEventTouchUpInside, [this, row](Control&, const Event*) { clickStopOrDeleteShare(row); });
    cell->contentView().addSubview(stop);
  }
  return cell;
}

void LocationShareViewController::tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& path) {
  table.deselectRowAtIndexPath(path, false);
  selectRow(path.row);
}

// A sharing session becomes the current one and opens the map; another one toggles its fold. With
// row 2 unfolded, tapping 2 gives -1 and tapping 0 moves the fold to 0.
void LocationShareViewController::selectRow(int row) {
  if (toastView_) return;  // rows wait while the waiting toast shows
  const auto& sessions = manager_->arrSessions();
  if (row < 0 || row >= static_cast<int>(sessions.size())) return;
  GVUserActionStatistics::accumulate("I_TA_L");
  const LocationShareSession session = sessions[static_cast<size_t>(row)];
  if (sessionSharing(session)) {
    GVUserActionStatistics::accumulate("I_TA_L_S");
    // Must come before enterLocationShareVC(), which reads the current session back from the
    // manager.
    manager_->changeCurrSession(session);
    enterLocationShareVC();
    return;
  }
  GVUserActionStatistics::accumulate("I_TA_L_W");
  nFocusIndex_ = nFocusIndex_ == row ? -1 : row;
  // The reload waits for a later turn of the run loop, so the table is not rebuilt inside its own
  // selection callback. The row is checked again there because the list can change in between.
  delayed_.push_back(RunLoop::main().performAfterDelay(this, 0.01, [this, row] {
    reload();
    if (!tableView_ || !tableView_->scrollsToTop() || row >= tableView_->numberOfRowsInSection(0)) return;
    tableView_->scrollToRowAtIndexPath(IndexPath{0, row}, TableViewScrollPositionMiddle, false);
  }));
}

// The choice is stored first, so loadView() builds no banner the next time.
void LocationShareViewController::closeBanner() {
  UserDefaults::standard().setBool(KKeyLocationShareBanner24Canceled, true);
  if (labelView24Info_) labelView24Info_->removeFromSuperview();
  labelView24Info_.reset();
  if (tableView_) tableView_->setContentInset(EdgeInsets());
}

// Tears down before dismissing, so pending steps cannot put up a toast or the composer during the
// animation. The dismissal is asked of whoever presented the navigation controller, or this screen
// if it has none.
void LocationShareViewController::back() {
  GVUserActionStatistics::accumulate("I_TA_B");
  tearDown();
  ViewController* host = navigationController() ? static_cast<ViewController*>(navigationController()) : this;
  if (ViewController* presenter = host->presentingViewController()) GVCompatibility::dismissViewControllerAnimatedGVCompatibly(*presenter, true);
}

// ---- Inviting.

void LocationShareViewController::handleFindFriendButton() {
  if (toastView_) return;
  GVUserActionStatistics::accumulate("I_TA_C");
  peoplePicker_ = std::make_shared<PeoplePickerViewController>();
  peoplePicker_->setPeoplePickerDelegate(std::static_pointer_cast<LocationShareViewController>(shared_from_this()));
  ViewController* host = navigationController() ? static_cast<ViewController*>(navigationController()) : this;
  GVCompatibility::presentViewControllerGVCompatibly(*host, peoplePicker_, true);
}

// Does nothing without a picker, so the many ends of the invitation flow can call it freely.
void LocationShareViewController::closePicker() {
  if (!peoplePicker_) return;
  if (ViewController* presenter = peoplePicker_->presentingViewController()) GVCompatibility::dismissViewControllerAnimatedGVCompatibly(*presenter, true);
  peoplePicker_.reset();
}

void LocationShareViewController::peoplePickerNavigationControllerDidCancel(PeoplePickerViewController&) { closePicker(); }

bool LocationShareViewController::peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(
    PeoplePickerViewController&, const AddressBookPerson& person) {
  // The contact is handled here, and returning false tells the picker not to go on to the person's
  // details.
  contactChosen(person);
  return false;
}

// Needs a usable position of the user before inviting: a fix with positive accuracy and valid
// coordinates, passed longitude first. One phone number goes straight to the create request; with
// several the user picks from a sheet, and the waiting toast stays up meanwhile to hold back other
// taps.
void LocationShareViewController::contactChosen(const AddressBookPerson& person) {
  GVUserActionStatistics::accumulate("I_TA_C_C");
  const auto fix = manager_->userFix();
  if (!fix || fix->accuracy <= 0 || !LocationShareDataManager::isValidLocation(fix->longitude, fix->latitude)) {
    alert("暂时无法确定您的位置，请稍后重试");
    closePicker();
    return;
  }
  showWaitingToast();
  if (person.phones.empty()) {
    hideToast();
    alert("没有获取到联系人的手机号码");
    closePicker();
    return;
  }
  if (person.phones.size() == 1) {
    sendCreateShare(person.compositeName, person.phones.front());
    return;
  }
  sheetName_ = person.compositeName;
  numberSheet_ = std::make_shared<ActionSheet>(person.compositeName,
                                               std::static_pointer_cast<LocationShareViewController>(shared_from_this()),
                                               std::nullopt, std::nullopt, std::vector<std::string>{"返回"});
  // The back button was given to the constructor and takes index 0, so the numbers follow from 1:
  // with two numbers, index 2 is the second.
  for (const auto& phone : person.phones) numberSheet_->addButtonWithTitle(phone);
  numberSheet_->showInView(hostView());
}

void LocationShareViewController::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int buttonIndex) {
  // Read before numberSheet_ is reset, since that may release the last reference to the sheet.
  const std::string title = sheet.buttonTitleAtIndex(buttonIndex);
  numberSheet_.reset();
  // Index 0 is the back button, and a negative index is treated as a dismissal too; both abandon
  // the invitation.
  if (buttonIndex <= 0 || title.empty()) {
    hideToast();
    closePicker();
    return;
  }
  sendCreateShare(sheetName_, title);
}

void LocationShareViewController::sendCreateShare(const std::string& name, const std::string& phone) {
  // The number is normalized first, and that form is what gets checked, looked up and sent.
  const std::string number = simplePhoneNum(phone);
  if (!isInvitablePhoneNum(number) || name.empty()) {
    hideToast();
    closePicker();
    // The text about the empty name appears only if the number is good; when both are wrong, the
    // number is reported.
    alert(name.empty() && isInvitablePhoneNum(number) ? "该联系人的名称为空，无法发送邀请" : "该联系人的手机号码有误，无法发送邀请");
    return;
  }
  // A number the manager already finds among its friends gets no second share.
  if (manager_->findFriendByPhoneNum(number)) return;
  manager_->createShare(name, number);
}

// The session is recorded at once, not when the composer opens, so leaving the screen during the
// wait withdraws the invitation. The composer follows about 0.7 s after the notification: 0.5 s
// here and 0.2 s in the next step.
void LocationShareViewController::handleSendSMS(const LocationShareSession& session) {
  sessionOfSms_ = session;
  delayed_.push_back(RunLoop::main().performAfterDelay(this, 0.5, [this, session] { showInvitationToastThenCompose(session); }));
}

void LocationShareViewController::showInvitationToastThenCompose(const LocationShareSession& session) {
  // The toast bridges the composer's first start in a run, which is the slowest.
  const double seconds = manager_->bNOFirstSendSms() ? 2 : 4;
  manager_->setBNOFirstSendSms(true);
  showWaitingToast();
  // The weak pointer ties the timer to this one toast. composeSMS() normally hides it after 0.2 s,
  // and a different waiting toast may be up when the 2 or 4 s have passed; that one must stay.
  std::weak_ptr<GVToastView> shown = toastView_;
  delayed_.push_back(RunLoop::main().performAfterDelay(this, seconds, [this, shown] {
    if (toastView_ && toastView_ == shown.lock()) hideToast();
  }));
  delayed_.push_back(RunLoop::main().performAfterDelay(this, 0.2, [this, session] { composeSMS(session); }));
}

// Puts the invitation text into the system composer. On a device that cannot send texts it stops
// at the alert and leaves sessionOfSms_ as it was, so a new invitation recorded by handleSendSMS()
// is still withdrawn at teardown.
void LocationShareViewController::composeSMS(const LocationShareSession& session) {
  hideToast();
  if (!SMSComposerViewController::canSendText()) {
    alert("此设备不能发送短信");
    return;
  }
  const auto [recipients, body] = manager_->invitationSMS(session);
  composer_ = std::make_shared<SMSComposerViewController>();
  composer_->setRecipients(recipients);
  composer_->setBody(body);
  composer_->setMessageComposeDelegate(std::static_pointer_cast<LocationShareViewController>(shared_from_this()));
  // From here until the composer reports its result, tearDown() leaves the invitation alone. The
  // session is set again because a re-invitation from a row arrives without passing through
  // handleSendSMS().
  composerPending_ = true;
  sessionOfSms_ = session;
  // Over the picker while it is open, else over this screen (its navigation controller presents).
  ViewController* over = peoplePicker_ && peoplePicker_->presentingViewController()
                             ? static_cast<ViewController*>(peoplePicker_.get())
                             : navigationController() ? static_cast<ViewController*>(navigationController())
                                                      : static_cast<ViewController*>(this);
  GVCompatibility::presentViewControllerGVCompatibly(*over, composer_, true);
}

void LocationShareViewController::messageComposeViewControllerDidFinishWithResult(SMSComposerViewController& controller,
                                                                                 MessageComposeResult result) {
  // Closes the composer, then the picker beneath it, and acts on the result 0.2 s later. Anything
  // but a sent message, a failure included, counts as a cancelled invitation.
  composerPending_ = false;
  const bool sent = result == MessageComposeResultSent;
  GVUserActionStatistics::accumulate(sent ? "I_TA_C_C_S" : "I_TA_C_C_C");
  if (ViewController* presenter = controller.presentingViewController()) presenter->dismissViewControllerAnimated(false);
  // controller may be owned by composer_ alone, so it must not be used after this reset.
  composer_.reset();
  closePicker();
  delayed_.push_back(RunLoop::main().performAfterDelay(this, 0.2, [this, sent] {
    if (sent) {
      // Clearing the session marks the invitation as delivered, so teardown no longer withdraws
      // it.
      sessionOfSms_.reset();
      showToast("邀请已发送", 1);
    } else {
      // This screen observes the notification itself and shows the waiting toast, which goes once
      // the server's reply reaches handleSourceChanged().
      NotificationCenter::defaultCenter().post(GVLocationShareShowWaitingDlg, Value("取消邀请中..."));
      cancelPendingInvitation();
    }
  }));
}

// Marks the session closed (-2) locally, then asks the server to cancel. The member is emptied
// before the manager is called, so a second call finds nothing to withdraw.
void LocationShareViewController::cancelPendingInvitation() {
  if (!sessionOfSms_) return;
  const LocationShareSession session = std::move(sessionOfSms_);
  sessionOfSms_.reset();
  manager_->setNewStatusAll(-2, session);
  manager_->cancelInviteShare(session);
}

// ---- Row buttons.

void LocationShareViewController::clickInvite(int row) {
  if (toastView_) return;
  const auto& sessions = manager_->arrSessions();
  if (row < 0 || row >= static_cast<int>(sessions.size())) return;
  const LocationShareSession session = sessions[static_cast<size_t>(row)];
  if (statusOf(session) == -2) {
    showWaitingToast();
    GVUserActionStatistics::accumulate("I_TA_L_Q_R");
    manager_->activeShare(session);
    return;
  }
  GVUserActionStatistics::accumulate("I_TA_L_W_R");
  if (!(*session)["url"].asString().empty()) showInvitationToastThenCompose(session);
}

// A closed session is deleted from the server and the list; another one is only closed, by status
// -2 and a cancel request. The row then stays in the list with the buttons of a closed session, so
// removing a live share takes two steps.
void LocationShareViewController::clickStopOrDeleteShare(int row) {
  if (toastView_) return;
  const auto& sessions = manager_->arrSessions();
  if (row < 0 || row >= static_cast<int>(sessions.size())) return;
  // A copy of the handle, because the branches below go on to remove the session from the list it
  // was read from.
  const LocationShareSession session = sessions[static_cast<size_t>(row)];
  showWaitingToast();
  if (statusOf(session) == -2) {
    GVUserActionStatistics::accumulate("I_TA_L_Q_D");
    // The unfolded row is about to vanish; keeping its number would unfold the session that moves
    // up into its place.
    nFocusIndex_ = -1;
    manager_->deleteShare(session);
    manager_->removeSession(session);
    manager_->clearMyPhoneNum();
  } else {
    GVUserActionStatistics::accumulate("I_TA_L_W_Q");
    manager_->setNewStatusAll(-2, session);
    manager_->cancelInviteShare(session);
  }
  manager_->saveJsonDataChange();
  reload();
}

// ---- The map and the server's word.

void LocationShareViewController::enterLocationShareVC() {
  const LocationShareSession session = manager_->currSession();
  manager_->startUpdateLocationInfo();
  if (session) manager_->updateLocationData(session, manager_->calCurrDistance(session), false);
  closePicker();
  hideToast();
  // The share map is the main screen's: whatever was pushed over it goes too.
  if (Window* window = Application::sharedApplication().keyWindow()) {
    if (auto* root = dynamic_cast<NavigationController*>(window->rootViewController())) root->popToRootViewControllerAnimated(false);
  }
  ViewController* host = navigationController() ? static_cast<ViewController*>(navigationController()) : this;
  if (ViewController* presenter = host->presentingViewController()) GVCompatibility::dismissViewControllerAnimatedGVCompatibly(*presenter, true);
  NotificationCenter::defaultCenter().post(GVLocationShareShowMapNotification, Value(true));
}

// The report holds the result code at 0 and the command at 1. Position uploads run in the
// background, so they leave the waiting toast of another request alone and stay silent on general
// errors. Codes -6 to -4 and a failed request raise their alert for an upload as well.
void LocationShareViewController::handleSourceChanged(const Value& report) {
  const int64_t code = report[0].asInt();
  const int64_t command = report[1].asInt();
  if (command != LocationShareCommandUpload) hideToast();
  if (code == 0) {
    // The position upload answers every few seconds; reloading rows it left as they were would drop
    // a tap under way on one of them (a reload ends the touch on its row).
    if (command != LocationShareCommandUpload || rowsShown() != rowsLoaded_) reload();
  } else if (code == -6 || code == -5 || code == -4) {
    alert("链接已失效，请重新邀请");
  } else if (code == kLocationShareRequestFailed) {
    alert("网络故障，请稍后重试");
  } else if (command != LocationShareCommandUpload) {
    alert("网络繁忙，稍后重试");
  }
}
