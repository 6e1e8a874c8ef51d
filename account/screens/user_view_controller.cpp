/*
 * Builds the me page's table and keeps it in step with two sign-in sources, the KX manager and the
 * Dunami one. Features first register builders and hooks in process-wide holders, which the page
 * reads when a row is drawn or tapped. Notifications, delegate calls and each appearance lead to
 * updateUI(), which refills the long-lived labels and images and reloads the table. Taps run from
 * the table through rowAtPath() to selectRow(), which pushes a screen, asks the shuttle hooks or
 * raises the action sheet whose answer signs in or out.
 */
#include "account/screens/user_view_controller.hpp"

#include <map>

#include "account/screens/kx_login_view_controller.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "widgets/gv_table_view.hpp"
#include "widgets/gv_toast_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

// The static is built at first use, so a feature can register a builder before any page exists,
// and all pages share one map.
std::map<UserViewController::Row, UserViewController::ScreenBuilder>& builders() {
  static NeverDestroyed<std::map<UserViewController::Row, UserViewController::ScreenBuilder>> map;
  return *map;
}

constexpr double kAccountRowHeight = 80, kRowHeight = 44;
constexpr uint32_t kStaffKxType = 1;

std::function<void()>& locationShareOpener() {
  static NeverDestroyed<std::function<void()>> opener;
  return *opener;
}

// Any hook may be empty, so test each one before calling it. companyScreen also serves as the sign
// that the feature is there at all.
UserViewController::ShuttleHooks& shuttleHooks() {
  static NeverDestroyed<UserViewController::ShuttleHooks> hooks;
  return *hooks;
}

}  // namespace

// Replaces the whole set: a hook left out of the new one becomes empty. A page already on screen
// shows the difference only at its next updateUI().
void UserViewController::setShuttleHooks(ShuttleHooks hooks) { shuttleHooks() = std::move(hooks); }

void UserViewController::setLocationShareOpener(std::function<void()> opener) { locationShareOpener() = std::move(opener); }

// A second builder for the same row replaces the first. The builder runs at each push, not here.
void UserViewController::setScreenBuilder(Row row, ScreenBuilder builder) { builders()[row] = std::move(builder); }

UserViewController::RootNavigation& UserViewController::rootNavigation() {
  static NeverDestroyed<RootNavigation> provider;
  return *provider;
}

// The provider is asked at every lookup, so it may be set before the root navigation controller
// exists and may answer null until then.
void UserViewController::setRootNavigation(RootNavigation provider) { rootNavigation() = std::move(provider); }

// Prefers the controller this page sits in and falls back to the provider. Null when neither gives
// one, so callers must check. The const_cast lets this const method call the lookup on a non-const
// page.
NavigationController* UserViewController::hostNavigation() const {
  if (NavigationController* own = const_cast<UserViewController*>(this)->navigationController()) return own;
  return rootNavigation() ? rootNavigation()() : nullptr;
}

// Null arguments select the shared managers. The observers start here, before viewDidLoad() has
// made any view, so their handlers must cope with null views. They capture a bare this, which is
// why the tokens are kept as members.
UserViewController::UserViewController(std::shared_ptr<KXLoginManager> manager, std::shared_ptr<DunamiSDKManager> dunami)
    : ViewController("UserViewLayout"),
      manager_(manager ? std::move(manager) : KXLoginManager::defaultLoginManager()),
      dunami_(dunami ? std::move(dunami) : DunamiSDKManager::sharedManager()) {
  setTitle("我");
  loginFinished_ = NotificationCenter::defaultCenter().addMainThreadObserver(
      GVKXLoginFinishedNotification, [this](const Notification&) { updateUI(); });
  shuttleChanged_ = NotificationCenter::defaultCenter().addMainThreadObserver(
      KUpdateZGShuttleNotification, [this](const Notification&) {
        // Sets the switch even while the shuttle section is hidden, a case in which updateUI()
        // leaves it alone.
        if (zgshowRealTimeShuttleSwitch_ && shuttleHooks().showRealTime) {
          zgshowRealTimeShuttleSwitch_->setOn(shuttleHooks().showRealTime());
        }
        updateUI();
      });
  badgesChanged_ = NotificationCenter::defaultCenter().addMainThreadObserver(
      GVBadgeChainVisibilityDidUpdateNotification, [this](const Notification&) { updateBadges(); });
}

// The progress toast may hang in the navigation controller's view, which outlives this page, so it
// has to be taken down explicitly.
UserViewController::~UserViewController() {
  if (peloryLoadingToastView_) peloryLoadingToastView_->hide();
}

// The section count, row counts and path mapping all depend on this answer. When it changes, the
// table must be reloaded, as updateUI() does, or paths would name the wrong rows.
bool UserViewController::showsShuttleSection() const {
  return someoneSignedIn() && manager_->kxType() == kStaffKxType && shuttleHooks().companyScreen;
}

// Sections after the shuttle one move back by one before rowAt() sees them. With the section
// showing, section 2 row 1 becomes section 1 row 1, LocationShare, and section 3 becomes section
// 2, Settings; section 0 stays.
UserViewController::Row UserViewController::rowAtPath(const IndexPath& path) const {
  if (!showsShuttleSection()) return rowAt(path);
  if (path.section == 1) return path.row == 0 ? Row::Shuttle : Row::ShuttleRealTime;
  return rowAt(IndexPath{path.section > 1 ? path.section - 1 : path.section, path.row});
}

// The layout without the shuttle section. There is no range check: in section 1 any row other than
// 0 and 1 is OfflineMaps, and any section other than 0 and 1 is Settings.
UserViewController::Row UserViewController::rowAt(const IndexPath& path) {
  if (path.section == 0) return Row::Account;
  if (path.section == 1) return path.row == 0 ? Row::Favorites : path.row == 1 ? Row::LocationShare : Row::OfflineMaps;
  return Row::Settings;
}

// Makes the views once; later reloads put these same objects into new cells, so text, image and
// switch state survive a reload. The closing updateUI() fills them.
void UserViewController::viewDidLoad() {
  View& root = *view();
  root.setBackgroundColor(Color::rgb255(240, 240, 240));
  auto bar = GVNavigationBar::navigationBarWithView(root);
  navigationBar_ = bar.get();
  bar->setTitle("我");
  const double top = bar->frame().maxY(), width = root.bounds().width();
  auto table = std::make_shared<TableView>(Rect(0, top, width, root.bounds().height() - top), TableViewStyle::Grouped);
  table->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  table->setBackgroundColor(Color::clear());
  table->setContentInset(EdgeInsets{0, 0, 44, 0});
  // Needs the page to be owned by a shared_ptr already, so this wiring cannot move into the
  // constructor.
  auto self = std::static_pointer_cast<UserViewController>(shared_from_this());
  dunami_->setDunamiSDKManagerDelegate(self);
  table->setDataSource(self);
  table->setDelegate(self);
  root.addSubview(table);
  tableView_ = table;

  // Under the head image lies the figure of nobody signed in, so the row's picture is never a
  // blank: the account's own image covers it once there is one.
  facePlaceholderView_ = std::make_shared<ImageView>(imageNamed("icon_me_login.png"));
  facePlaceholderView_->setFrame(Rect(12, 10, 60, 60));
  faceImageView_ = std::make_shared<ImageView>(nullptr);
  faceImageView_->setFrame(Rect(12, 10, 60, 60));
  fullNameLabel_ = std::make_shared<Label>(Rect(84, 28, width - 120, 24));
  fullNameLabel_->setFont(Font::boldSystemFont(17));
  loginLabelUp_ = std::make_shared<Label>(Rect(84, 18, width - 120, 22));
  loginLabelUp_->setText("点击登录");
  loginLabelUp_->setFont(Font::boldSystemFont(17));
  loginLabelDown_ = std::make_shared<Label>(Rect(84, 42, width - 120, 20));
  loginLabelDown_->setText("登录后可同步收藏夹");
  loginLabelDown_->setFont(Font::systemFont(13));
  loginLabelDown_->setTextColor(Color::rgb255(140, 140, 140));
  // The label ends 40 points before the right edge, leaving room for the disclosure arrow: at
  // width 320 it runs from 110 to 280.
  zgshuttleNameLable_ = std::make_shared<Label>(Rect(110, 0, width - 150, kRowHeight));
  zgshuttleNameLable_->setFont(Font::systemFont(15));
  zgshuttleNameLable_->setTextColor(Color::rgb255(140, 140, 140));
  zgshuttleNameLable_->setTextAlignment(TextAlignment::Right);
  zgshowRealTimeShuttleSwitch_ = std::make_shared<Switch>(Rect(width - 90, 7, 51, 31));
  // The page owns the switch, so a strong pointer in its handler would form a cycle and keep both
  // alive.
  std::weak_ptr<UserViewController> weak = self;
  zgshowRealTimeShuttleSwitch_->addTarget(this, ControlEventValueChanged, [weak](Control&, const Event*) {
    if (auto page = weak.lock()) page->switchShowRealTimeZGShuttle();
  });
  updateUI();
}

void UserViewController::viewWillAppear(bool) { updateUI(); }

// There is no separate flag: any display name other than the placeholder counts as signed in. The
// Dunami account is not considered here.
bool UserViewController::someoneSignedIn() const { return manager_->displayName() != kNotSignedInName; }

// Does nothing until viewDidLoad() has made the views, since a login or shuttle notification can
// arrive earlier. The KX account wins when both are signed in: its picture and name show, and the
// Dunami ones appear only when it is alone.
void UserViewController::updateUI() {
  if (!faceImageView_) return;
  dunami_->forceUpdatePeloryInfo();
  const bool kxSignedIn = someoneSignedIn();
  const bool peloryOnly = !kxSignedIn && dunami_->isPeloryLogined();
  const bool signedIn = kxSignedIn || peloryOnly;
  const auto& pelory = *dunami_->peloryUserInfo();
  faceImageView_->setImage(kxSignedIn ? manager_->faceImage() : peloryOnly ? pelory.headImage : nullptr);
  fullNameLabel_->setText(kxSignedIn ? manager_->displayName() : peloryOnly ? pelory.nickName : std::string());
  fullNameLabel_->setHidden(!signedIn);
  loginLabelUp_->setHidden(signedIn);
  loginLabelDown_->setHidden(signedIn);
  const ShuttleHooks& hooks = shuttleHooks();
  if (showsShuttleSection()) {
    // An empty name, or no hook to ask, shows the "not chosen" text instead.
    const std::string name = hooks.chosenLineName ? hooks.chosenLineName() : std::string();
    zgshuttleNameLable_->setText(name.empty() ? std::string("未选择") : name);
    if (hooks.showRealTime) zgshowRealTimeShuttleSwitch_->setOn(hooks.showRealTime());
  }
  // Sections and rows may have come or gone with the account or the chosen line, so the whole
  // table is reloaded.
  if (tableView_) tableView_->reloadData();
  // Must follow the label changes above: the account row's mark is hidden whenever loginLabelUp_
  // is.
  updateBadges();
}

int UserViewController::numberOfSectionsInTableView(TableView&) { return showsShuttleSection() ? 4 : 3; }

// Must agree with rowAtPath(). With the shuttle section showing, section 1 has two rows once a
// line is chosen, otherwise one; section 2 counts as 1 and has three rows, section 3 counts as 2
// and has one.
int UserViewController::tableViewNumberOfRowsInSection(TableView&, int section) {
  if (showsShuttleSection()) {
    if (section == 1) {
      const auto& name = shuttleHooks().chosenLineName;
      return name && !name().empty() ? 2 : 1;
    }
    if (section > 1) --section;
  }
  return section == 1 ? 3 : 1;
}

// The shuttle section goes in after section 0, so the account row can be told by its section
// without rowAtPath().
std::optional<double> UserViewController::tableViewHeightForRowAtIndexPath(TableView&, const IndexPath& path) {
  return path.section == 0 ? kAccountRowHeight : kRowHeight;
}

// Makes a new cell each time and attaches the page's own views to it. Only the plain title label
// is created per cell.
std::shared_ptr<TableViewCell> UserViewController::tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& path) {
  const Row row = rowAtPath(path);
  auto cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, "");
  cell->setFrame(Rect(0, 0, table.bounds().width(), row == Row::Account ? kAccountRowHeight : kRowHeight));
  cell->setAccessoryType(TableViewCellAccessoryDisclosureIndicator);
  if (row == Row::Account) {
    // The order matters: the placeholder goes in before the face image, so the image lies on top
    // of it.
    for (const auto& view : std::initializer_list<std::shared_ptr<View>>{facePlaceholderView_, faceImageView_, fullNameLabel_,
                                                                        loginLabelUp_, loginLabelDown_}) {
      if (view) cell->contentView().addSubview(view);
    }
    addBadge(row, *cell);
    return cell;
  }
  auto label = std::make_shared<Label>(Rect(16, 0, table.bounds().width() - 60, kRowHeight));
  label->setFont(Font::systemFont(17));
  label->setText(row == Row::Favorites     ? "收藏夹"
                 : row == Row::LocationShare ? "位置共享"
                 : row == Row::OfflineMaps ? "离线地图"
                 : row == Row::Shuttle     ? "班车线路"
                 : row == Row::ShuttleRealTime ? "显示班车实时位置"
                                              : "设置");
  cell->contentView().addSubview(label);
  addBadge(row, *cell);
  if (row == Row::Shuttle) cell->contentView().addSubview(zgshuttleNameLable_);
  // This row is worked by its switch, so it gets no arrow or highlight, and selectRow() ignores a
  // tap on it.
  if (row == Row::ShuttleRealTime) {
    cell->setAccessoryType(TableViewCellAccessoryNone);
    cell->setSelectionStyle(TableViewCellSelectionStyleNone);
    cell->contentView().addSubview(zgshowRealTimeShuttleSwitch_);
  }
  return cell;
}

void UserViewController::tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& path) {
  table.deselectRowAtIndexPath(path, true);
  selectRow(rowAtPath(path));
}

// Rows with a new-item mark report the tap to the badge hooks before their screen or sheet opens.
// Favorites, OfflineMaps and Settings go through push(); the others have paths of their own.
void UserViewController::selectRow(Row row) {
  switch (row) {
    case Row::Account:
      tapOnBadge(row);
      handleLoginEvent();
      break;
    case Row::Favorites:
      GVUserActionStatistics::accumulate("I_FM_CNT");
      push(row, "the favourites");
      break;
    case Row::LocationShare:
      if (locationShareOpener()) {
        locationShareOpener()();
      } else {
        logf(LogLevel::Info, "UserViewController", "location sharing is not available in this build");
      }
      break;
    case Row::OfflineMaps:
      GVUserActionStatistics::accumulate("I_M_DOWN");
      tapOnBadge(row);
      push(row, "the offline maps");
      break;
    case Row::Settings:
      GVUserActionStatistics::accumulate("I_M_MORE_SET");
      tapOnBadge(row);
      push(row, "the settings");
      break;
    case Row::Shuttle:
      if (shuttleHooks().requestCompanies) {
        // The answer may come after the page is gone, so the callback holds it weakly and then
        // does nothing. Without the hook the tap has no effect.
        std::weak_ptr<UserViewController> weak = std::static_pointer_cast<UserViewController>(shared_from_this());
        shuttleHooks().requestCompanies([weak](bool arrived) {
          if (auto page = weak.lock()) page->shuttleCityCallBack(arrived);
        });
      }
      break;
    case Row::ShuttleRealTime: break;
  }
}

// No builder, an empty builder, a builder that returns null and a missing navigation controller
// all end in the same log line. The text in what serves that line only.
void UserViewController::push(Row row, const char* what) {
  const auto found = builders().find(row);
  auto screen = found != builders().end() && found->second ? found->second() : nullptr;
  NavigationController* navigation = hostNavigation();
  if (!screen || !navigation) {
    logf(LogLevel::Info, "UserViewController", "%s is not available in this build", what);
    return;
  }
  navigation->pushViewController(std::move(screen), true);
}

// Either account being signed in is enough to offer sign-out alone. The titles are more than
// labels: gvActionSheetClickedButtonAtIndex() compares them to tell the sheets apart, so change
// them in both places.
void UserViewController::handleLoginEvent() {
  std::vector<std::string> buttons;
  if (someoneSignedIn() || dunami_->isPeloryLogined()) {
    buttons = {"退出登录"};
  } else if (HJApi::isHJAppInstalled()) {
    buttons = {"Dunami登录", "KX登录"};
  } else {
    buttons = {"KX登录"};
  }
  actionSheet_ = std::make_shared<GVActionSheet>(std::move(buttons));
  actionSheet_->setDelegate(std::static_pointer_cast<UserViewController>(shared_from_this()));
  // Over everything, the tab bar too.
  View* host = GVToastView::topView() ? GVToastView::topView() : view().get();
  if (host) actionSheet_->showInView(*host);
}

// Positions count from the first other button. With both sign-in titles, 0 is Dunami and 1 is KX;
// with KX alone, 0 is KX.
void UserViewController::gvActionSheetClickedButtonAtIndex(GVActionSheet& sheet, int32_t buttonIndex) {
  // The sheet's first title says which sheet it was (it was built for the state of that moment).
  const int32_t index = buttonIndex - sheet.firstOtherButtonIndex();
  const std::string first = sheet.titles().empty() ? std::string() : sheet.titles().front();
  const bool signOut = first == "退出登录";
  const bool withMessagingApp = first == "Dunami登录";
  // This may release the last owner of the sheet, so its titles and index are read above and sheet
  // is not used below.
  actionSheet_.reset();
  if (index < 0 || buttonIndex == GVActionSheet::kNotFoundIndex) return;
  if (signOut) {
    if (index != 0) return;
    // Read before logout(), while the manager still describes the account that is leaving; the
    // exit hook further down depends on it.
    const bool staff = manager_->kxType() == kStaffKxType;
    manager_->logout();
    dunami_->logoutPelory();
    GVUserActionStatistics::accumulate("I_LO_CNT");
    if (staff && shuttleHooks().exit) shuttleHooks().exit();
    updateUI();
  } else if (withMessagingApp && index == 0) {
    loginPelory();
  } else if (index == (withMessagingApp ? 1 : 0)) {
    doKXLogin();
  }
}

// Makes this page the delegate again before starting, so the progress arrives in
// notifyPeloryLoginState().
void UserViewController::loginPelory() {
  dunami_->setDunamiSDKManagerDelegate(std::static_pointer_cast<UserViewController>(shared_from_this()));
  dunami_->loginPelory();
}

// The received code raises the progress toast. User info and head image each redraw the page and
// take it down, in whichever order they come; a failure replaces it with a message. States without
// a case change nothing.
void UserViewController::notifyPeloryLoginState(DunamiSDKManager&, int state) {
  switch (state) {
    case PeloryLoginStateCodeReceived: {
      NavigationController* navigation = hostNavigation();
      View* host = navigation ? navigation->view().get() : view().get();
      // Without this, a second code would overwrite the pointer to a toast still showing, and
      // nothing could hide that one any more.
      canclePeloryLoading();
      peloryLoadingToastView_ = GVToastView::toastViewWithIndicatorAndText("正在登录...");
      if (host) peloryLoadingToastView_->showInView(*host);
      break;
    }
    case PeloryLoginStateUserInfoReceived:
    case PeloryLoginStateHeadImageReceived:
      updateUI();
      canclePeloryLoading();
      break;
    case 6: canclePeloryLoading(); break;
    case PeloryLoginStateFailed: {
      canclePeloryLoading();
      View* host = view().get();
      if (NavigationController* navigation = hostNavigation()) host = navigation->view().get();
      if (host) GVToastView::toastViewWithText("登录出错,请稍后重试")->showInView(*host, 2.0);
      break;
    }
    default: break;
  }
}

// May be called with no toast up, which happens when user info and head image both arrive.
void UserViewController::canclePeloryLoading() {
  if (peloryLoadingToastView_) peloryLoadingToastView_->hide();
  peloryLoadingToastView_.reset();
}

// The form works on this page's manager, so a sign-in there is what updateUI() reads later, and
// reports back through KXLoginDidFinish(). Without a navigation controller the form is simply
// dropped, but stopMicroBlogLogining() still runs.
void UserViewController::doKXLogin() {
  auto form = std::make_shared<KXLoginViewController>(manager_);
  form->setDelegate(std::static_pointer_cast<UserViewController>(shared_from_this()));
  form->setBackButtonText(navigationBar_ && navigationBar_->title() ? *navigationBar_->title() : "我");
  if (NavigationController* navigation = hostNavigation()) navigation->pushViewController(form, true);
  manager_->stopMicroBlogLogining();
}

void UserViewController::KXLoginDidFinish() {
  const ShuttleHooks& hooks = shuttleHooks();
  // The checks run left to right, so chosenLineName is tested before it is called. Resuming needs
  // a staff account with a line already chosen.
  if (showsShuttleSection() && hooks.chosenLineName && !hooks.chosenLineName().empty() && hooks.resume) hooks.resume();
  updateUI();
}

void UserViewController::switchShowRealTimeZGShuttle() {
  if (shuttleHooks().setShowRealTime) shuttleHooks().setShowRealTime(zgshowRealTimeShuttleSwitch_->isOn());
}

// A failed request leaves the page as it is, without a message. companyScreen is tested again
// because the hooks can be replaced between the request and its answer.
void UserViewController::shuttleCityCallBack(bool arrived) {
  if (!arrived || !shuttleHooks().companyScreen) return;
  if (NavigationController* navigation = hostNavigation()) navigation->pushViewController(shuttleHooks().companyScreen(), true);
}
