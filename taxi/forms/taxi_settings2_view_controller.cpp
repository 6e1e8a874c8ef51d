/*
 * Shows the verified phone number with the taxi order history, and lets the user change the
 * number, call a driver or clear the list. Records live in the shared TaxiHistoryManager, while
 * iCount_ is this page's own copy of their number; shownRecords reconciles the two whenever the
 * table asks. A newly verified number arrives through phoneNumberVerified, which refreshes the
 * list and then asks the server for its history unless that was already done. Fetching and
 * deleting share one send path and one requester, and each cancels what is outstanding before it
 * starts. With no records, a single row shows strHistoryRecNotify_.
 */
#include "taxi/forms/taxi_settings2_view_controller.hpp"

#include <algorithm>

#include "core/gv_connection_pool.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/date_format.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/table_view_cell.hpp"
#include "taxi/forms/taxi_forms_environment.hpp"
#include "taxi/forms/taxi_history_manager.hpp"
#include "taxi/forms/taxi_login_view_controller.hpp"
#include "taxi/forms/taxi_settings_manager.hpp"
#include "taxi/protocol/taxi_protocol_engine.hpp"
#include "widgets/gv_navigation_bar.hpp"

using namespace platform;

namespace {

// Marks the confirmation alert, so that alertViewClickedButtonAtIndex clears the history for that
// alert alone.
constexpr int kClearAlertTag = 1;
constexpr double kTableTop = 136;  // below the title bar, the number and the heading

// Equal channels give a neutral grey, from 0 for black to 1 for white.
Color grey(double white) { return Color::rgba(white, white, white); }

std::shared_ptr<Label> rowLabel(const Rect& frame, const std::string& text, double white, double fontSize) {
  auto label = std::make_shared<Label>(frame);
  label->setText(text);
  label->setTextColor(grey(white));
  label->setFont(Font::systemFont(fontSize));
  label->setTextAlignment(TextAlignment::Left);
  label->setBackgroundColor(Color::clear());
  label->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  return label;
}

// The left cap is half the width, so an image 30 wide keeps its first 15 unstretched. A missing
// image gives null, which the callers pass straight on as the background.
std::shared_ptr<const Image> settingsStretched(std::string_view name) {
  auto image = imageNamed(name);
  return image ? image->stretchableImage(static_cast<int>(image->size().width / 2), 0) : nullptr;
}

}  // namespace

// The count is taken before a view exists, and the notice gets its resting text so that the empty
// row has something to say before any request is made.
TaxiSettings2ViewController::TaxiSettings2ViewController() : ViewController("TaxiSettings2ViewController") {
  loadHistoryRecords();
  strHistoryRecNotify_ = kNoRecordsText;
}

void TaxiSettings2ViewController::viewDidLoad() {
  View& root = *view();
  root.setBackgroundColor(Color::whiteColor());
  const double width = root.bounds().width();
  std::weak_ptr<ViewController> weak = weak_from_this();
  // Handlers capture the page weakly, since it owns the controls that store them; a strong capture
  // would keep both alive for good.
  const auto self = [weak] { return std::static_pointer_cast<TaxiSettings2ViewController>(weak.lock()); };
  navigationBar_ = GVNavigationBar::navigationBarWithView(root);
  navigationBar_->setBackBarButtonItem("返回", this, [self](Control&, const Event*) {
    if (auto s = self()) s->handleBackButton();
  });
  navigationBar_->setTitle("个人设置");

  auto caption = std::make_shared<Label>(Rect(12, 56, 80, 40));
  caption->setText("手机号码");
  caption->setFont(Font::systemFont(16));
  caption->setTextColor(grey(0.2));
  root.addSubview(caption);
  phoneField_ = std::make_shared<TextField>(Rect(92, 56, width - 196, 40));
  phoneField_->setFont(Font::systemFont(16));
  // The field only displays the number. Changing it goes through the verification page, so an
  // unverified number cannot be typed here.
  phoneField_->setEnabled(false);
  phoneField_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  root.addSubview(phoneField_);
  changeButton_ = std::make_shared<Button>(Rect(width - 100, 60, 88, 32));
  changeButton_->setBackgroundImage(settingsStretched("around_button.png"), ControlStateNormal);
  changeButton_->setTitle(std::string("更换号码"), ControlStateNormal);
  changeButton_->setTitleColor(grey(0.4), ControlStateNormal);
  changeButton_->titleLabel().setFont(Font::systemFont(14));
  changeButton_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
  changeButton_->addTarget(this, ControlEventTouchUpInside, [self](Control&, const Event*) {
    if (auto s = self()) s->handleChangePhoneNumButton();
  });
  root.addSubview(changeButton_);

  historyTitle_ = std::make_shared<Label>(Rect(0, 104, width, 32));
  historyTitle_->setText("   历史订单");
  historyTitle_->setFont(Font::systemFont(14));
  historyTitle_->setTextColor(grey(0.4));
  historyTitle_->setBackgroundColor(Color::rgb255(238, 238, 238));
  historyTitle_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  root.addSubview(historyTitle_);

  // The table takes all the height below the heading: on a view 480 high it gets 480 - 136 = 344,
  // the same height the empty row asks for.
  tableView_ = std::make_shared<TableView>(Rect(0, kTableTop, width, root.bounds().height() - kTableTop));
  tableView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  // The table gets weak references because the page owns it.
  auto me = std::static_pointer_cast<TaxiSettings2ViewController>(shared_from_this());
  tableView_->setDataSource(std::weak_ptr<TableViewDataSource>(me));
  tableView_->setDelegate(std::weak_ptr<TableViewDelegate>(me));
  tableView_->setSeparatorInset(EdgeInsets{0, 0, 0, 0});
  tableView_->setScrollIndicatorInsets(EdgeInsets{28, 0, 0, 0});
  root.addSubview(tableView_);

  // Added after the table so that it is drawn above the rows, 40 below the table's top edge.
  indicator_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
  indicator_->setCenter(Point{width / 2, kTableTop + 40});
  indicator_->setHidesWhenStopped(true);
  root.addSubview(indicator_);

  phoneField_->setText(TaxiFormsEnvironment::current().settings().strVerifiedPhoneNum());
  if (iCount_ < 0) iCount_ = 0;
}

// The number may have been changed on the verification page and the history on another screen, so
// both are read again at each appearance.
void TaxiSettings2ViewController::viewWillAppear(bool) {
  phoneField_->setText(TaxiFormsEnvironment::current().settings().strVerifiedPhoneNum());
  reloadTable();
}

void TaxiSettings2ViewController::willAnimateRotationToInterfaceOrientation(InterfaceOrientation orientation, double) {
  layoutViewForOrientation(orientation);
}

// Rows take their width from the view when they are built, so a rotation has to rebuild them. The
// orientation itself does not matter.
void TaxiSettings2ViewController::layoutViewForOrientation(int) { reloadTable(); }

void TaxiSettings2ViewController::reloadTable() {
  // The table exists only after viewDidLoad, while the methods that change the history can be
  // called earlier.
  if (tableView_) tableView_->reloadData();
}

void TaxiSettings2ViewController::handleBackButton() {
  // Popping may drop the last reference to the page, so one is held until the method returns.
  auto keep = shared_from_this();
  if (NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// Takes only the count, without filtering or reloading, which suits the constructor; later changes
// go through updateHistoryRecords.
void TaxiSettings2ViewController::loadHistoryRecords() {
  iCount_ = static_cast<int>(TaxiFormsEnvironment::current().history().taxiHistoryArray().size());
}

void TaxiSettings2ViewController::updateHistoryRecords() {
  TaxiHistoryManager& history = TaxiFormsEnvironment::current().history();
  // Filtering can shrink the array, so it has to come before the count is taken.
  history.validRecordFilter();
  iCount_ = static_cast<int>(history.taxiHistoryArray().size());
  reloadTable();
}

void TaxiSettings2ViewController::reqHistoryRecFromServer() {
  UserDefaults& defaults = UserDefaults::standard();
  // The flag lives in the user defaults and therefore outlasts the page. Once it is set, further
  // calls return here until something resets it, as a new verification does.
  if (defaults.boolForKey(KKeyTaxiSettingsIsHistoryRecRequested)) return;
  requestHistoryRecords();
  if (indicator_) indicator_->startAnimating();
  defaults.setBool(KKeyTaxiSettingsIsHistoryRecRequested, true);
}

void TaxiSettings2ViewController::send(int command, std::optional<Data> body) {
  // shared_from_this yields the view controller base, which is unrelated to the connection
  // delegate base, so a dynamic cast is needed to cross between them.
  auto self = std::dynamic_pointer_cast<GVConnectionItemDelegate>(shared_from_this());
  auto item = GVConnectionItem::itemWithCmd(command, TaxiFormsEnvironment::current().taxiServiceURL(), self, {});
  item->setDataHttpPost(std::move(body));
  GVConnectionPool::defaultConnectionPool().addTask(item);
}

void TaxiSettings2ViewController::requestHistoryRecords() {
  // Drops an earlier request, so that its late answer cannot compete with the one asked for now.
  requester_.cancelAll();
  // Whole seconds are scaled to milliseconds: a wall time of 1700000000.9 becomes 1700000000 and
  // then 1700000000000. That no longer fits 32 bits, hence the int64_t.
  const auto seconds = static_cast<int64_t>(Clock::current()->wallTime());
  const int64_t time = seconds * 1000;
  const std::string& number = TaxiFormsEnvironment::current().settings().strVerifiedPhoneNum();
  auto body = TaxiProtocolEngine::getTaxiGetHistoryInfoRequest(number, 1, std::string(), time, std::string(), time,
                                                               kHistoryRecordsAsked);
  if (!body) {
    if (indicator_) indicator_->stopAnimating();
    return;
  }
  send(kGetHistoryCommand, std::move(body));
  // The notice is drawn only by the empty row, so with records on screen this text stays unseen.
  strHistoryRecNotify_ = kFetchingText;
  reloadTable();
}

void TaxiSettings2ViewController::sendDelHistoryRecRequest() {
  // Also stops a history fetch still under way, whose answer could otherwise refill the list that
  // the user has just cleared.
  requester_.cancelAll();
  auto body = TaxiProtocolEngine::getTaxiDeleteHistoryRecRequest(TaxiFormsEnvironment::current().settings().strVerifiedPhoneNum());
  if (body) send(kDeleteHistoryCommand, std::move(body));
}

void TaxiSettings2ViewController::connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) {
  if (indicator_) indicator_->stopAnimating();
  // Reset before the reply is looked at, so an answer without usable records leaves the no-records
  // text. A usable one reloads the table a second time through updateHistoryRecords.
  strHistoryRecNotify_ = kNoRecordsText;
  reloadTable();
  if (item->cmd() == kGetHistoryCommand) handleGetHistoryRecords(item->responseData());
  // The deletion's answer changes nothing here: the local history is already empty.
}

// Serves both commands, so a failed deletion raises the same alert as a failed fetch. The wording
// depends on whether the network can be reached at that moment.
void TaxiSettings2ViewController::connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>&,
                                                                 const platform::Error&) {
  if (indicator_) indicator_->stopAnimating();
  strHistoryRecNotify_ = kNoRecordsText;
  reloadTable();
  alert_ = std::make_shared<AlertView>("", TaxiNetworkAlert::message(TaxiFormsEnvironment::current().isNetworkUnreachable()),
                                       std::weak_ptr<AlertViewDelegate>(), std::string("我知道了"));
  alert_->show();
}

void TaxiSettings2ViewController::handleGetHistoryRecords(ByteView reply) {
  const TaxiResult result = TaxiProtocolEngine::parseTaxiGetHistoryInfoResponse(reply);
  // A reply whose iErrNo is absent or not a number counts as a failure, just like one with a value
  // other than 0.
  if (!result["iErrNo"].isNumber() || result.iErrNo() != 0) return;
  // An empty answer leaves the local records as they are instead of wiping them.
  if (!result.vHistoryInfoList || result.vHistoryInfoList->empty()) return;
  TaxiHistoryManager& history = TaxiFormsEnvironment::current().history();
  // The server's list replaces the local one; without the clear, older records would remain among
  // the new ones. The rows shown can be fewer than those received, because updateHistoryRecords
  // filters before counting.
  history.clear();
  history.addRecords(*result.vHistoryInfoList);
  updateHistoryRecords();
}

// Nothing is deleted yet. The page is passed as the delegate, and the work happens in
// alertViewClickedButtonAtIndex once the user confirms.
void TaxiSettings2ViewController::handleClearHistoryRecord() {
  alert_ = std::make_shared<AlertView>("", "是否清空全部历史记录",
                                       std::static_pointer_cast<TaxiSettings2ViewController>(shared_from_this()),
                                       std::string("取消"), std::vector<std::string>{"确定"});
  alert_->setTag(kClearAlertTag);
  alert_->show();
}

void TaxiSettings2ViewController::alertViewClickedButtonAtIndex(AlertView& alertView, int buttonIndex) {
  if (alertView.tag() != kClearAlertTag || buttonIndex == alertView.cancelButtonIndex()) return;
  // The local history is emptied without waiting for the server's answer, so the list turns into
  // the empty row at once.
  sendDelHistoryRecRequest();
  TaxiFormsEnvironment::current().history().clear();
  updateHistoryRecords();
}

void TaxiSettings2ViewController::handleCallDriverButton(int row) {
  const auto& records = TaxiFormsEnvironment::current().history().taxiHistoryArray();
  // The row was stored in the button when its cell was built, and the history may have shrunk
  // since: row 3 with three records left is refused. The negative test comes first because the
  // cast would turn -1 into a huge index.
  if (row < 0 || static_cast<size_t>(row) >= records.size()) return;
  const std::string& phone = records[row]->strPhoneNum;
  if (phone.empty()) return;
  TaxiFormsEnvironment::current().openURL(stringWithFormat("tel://%@", {phone}));
}

void TaxiSettings2ViewController::handleChangePhoneNumButton() {
  // One verification page is kept for this screen. The number to be replaced and the delegate are
  // set again before each push, as either may be out of date.
  if (!loginViewController_) loginViewController_ = std::make_shared<TaxiLoginViewController>();
  loginViewController_->setOriginPhoneNum(phoneField_ ? phoneField_->text() : std::string());
  loginViewController_->setTaxiLoginDelegate(std::static_pointer_cast<TaxiSettings2ViewController>(shared_from_this()));
  if (NavigationController* navigation = navigationController()) navigation->pushViewController(loginViewController_, true);
}

void TaxiSettings2ViewController::phoneNumberVerified(const std::string& phoneNumber) {
  if (phoneField_) phoneField_->setText(phoneNumber);
  // The list is refreshed first, so records of the former number that are gone from the history
  // leave the screen before the server is asked. The request reads its number from the settings,
  // not from the argument.
  updateHistoryRecords();
  reqHistoryRecFromServer();
}

// The count refreshed after this page's own changes, but never past what the history holds now:
// another screen may have emptied it meanwhile.
int TaxiSettings2ViewController::shownRecords() const {
  // With iCount_ at 5 and two records held the result is 2; with iCount_ at 2 and five held it is
  // also 2. Rows below the result can therefore be indexed in the history.
  const int held = static_cast<int>(TaxiFormsEnvironment::current().history().taxiHistoryArray().size());
  return std::clamp(iCount_, 0, held);
}

// Three orders give four rows, the last being the clear button; no orders give one row, the
// notice.
int TaxiSettings2ViewController::tableViewNumberOfRowsInSection(TableView&, int) { return shownRecords() + 1; }

std::optional<double> TaxiSettings2ViewController::tableViewHeightForRowAtIndexPath(TableView& table,
                                                                                    const IndexPath& indexPath) {
  // The cases here must match those in tableViewCellForRowAtIndexPath, or a cell would be given
  // the height of another kind.
  const int records = shownRecords();
  if (records == 0) return view()->bounds().height() - 136;
  return indexPath.row < records ? kOrderRowHeight : kClearRowHeight;
}

std::optional<IndexPath> TaxiSettings2ViewController::tableViewWillSelectRowAtIndexPath(TableView&, const IndexPath&) {
  // Returning no path refuses the selection; the buttons inside the rows have their own handlers.
  return std::nullopt;
}

std::shared_ptr<TableViewCell> TaxiSettings2ViewController::tableViewCellForRowAtIndexPath(TableView& table,
                                                                                          const IndexPath& indexPath) {
  const double width = view()->bounds().width();
  const int records = shownRecords();
  if (records == 0) {
    table.setAllowsSelection(false);
    return emptyCell(width);
  }
  // Rows 0 to records - 1 are orders, and the row equal to records is the clear button.
  return indexPath.row < records ? orderCell(indexPath.row, width) : clearCell(width);
}

// One place is enough for a row: the start is preferred, the end stands in when the start is
// empty, and the fixed text appears only when both are.
std::string TaxiSettings2ViewController::placeText(const GVTaxiHistoryItem& item) {
  if (!item.strRouteStart.empty()) return item.strRouteStart;
  if (!item.strRouteEnd.empty()) return item.strRouteEnd;
  return "未知地点";
}

std::string TaxiSettings2ViewController::dateText(const GVTaxiHistoryItem& item) {
  // The creation time is in milliseconds and the integer division drops the fraction:
  // 1700000061999 becomes 1700000061. The format stops at minutes, so nothing visible is lost.
  return formatDate(Date(static_cast<double>(item.lCreateTime / 1000)), "yyyy/MM/dd HH:mm");
}

std::shared_ptr<TableViewCell> TaxiSettings2ViewController::emptyCell(double width) {
  auto cell = std::make_shared<TableViewCell>();
  const double height = view()->bounds().height() - 136;
  // The label keeps the height of a cell as it is made (44), moved towards the middle of the row.
  cell->setFrame(Rect(0, 0, width, height));
  // For a row 344 high the label starts at 344 / 2 - 40 = 132 and ends at 176, so its centre at
  // 154 sits a little above the middle of the row at 172.
  auto label = std::make_shared<Label>(Rect(0, height / 2 - 40, width, 44));
  label->setText(strHistoryRecNotify_);
  label->setTextColor(grey(0.6));
  label->setTextAlignment(TextAlignment::Center);
  label->setBackgroundColor(Color::clear());
  label->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  cell->contentView().addSubview(label);
  return cell;
}

// The row must be below shownRecords, as the array is indexed without a check. Each call makes a
// new cell, so no text or tag from another order can linger.
std::shared_ptr<TableViewCell> TaxiSettings2ViewController::orderCell(int row, double width) {
  const auto& item = *TaxiFormsEnvironment::current().history().taxiHistoryArray()[row];
  auto cell = std::make_shared<TableViewCell>();
  cell->setFrame(Rect(0, 0, width, kOrderRowHeight));
  cell->setSelectionStyle(TableViewCellSelectionStyleNone);
  View& content = cell->contentView();
  content.addSubview(rowLabel(Rect(12, 16, (width - 24) / 2, 12), dateText(item), 0.6, 12));
  content.addSubview(rowLabel(Rect(12, 40, width - 24, 16), placeText(item), 0.2, 16));
  content.addSubview(rowLabel(Rect(12, 72, width - 124, 14),
                              stringWithFormat("%@ %@ %@", {item.strDriverName, item.strTaxiCompany, item.strTaxiNo}), 0.6,
                              14));
  auto call = std::make_shared<Button>(Rect(width - 114, 62, 100, 32));
  call->setBackgroundImage(settingsStretched("around_button.png"), ControlStateNormal);
  call->setTitle(std::string("联系司机"), ControlStateNormal);
  call->setTitleColor(grey(0.4), ControlStateNormal);
  call->titleLabel().setFont(Font::systemFont(14));
  // The tag carries the row to handleCallDriverButton. It is a position, not an order's identity,
  // so the table needs a reload whenever the history changes.
  call->setTag(row);
  std::weak_ptr<ViewController> weak = weak_from_this();
  call->addTarget(this, ControlEventTouchUpInside, [weak](Control& sender, const Event*) {
    if (auto s = std::static_pointer_cast<TaxiSettings2ViewController>(weak.lock())) s->handleCallDriverButton(sender.tag());
  });
  content.addSubview(call);
  return cell;
}

std::shared_ptr<TableViewCell> TaxiSettings2ViewController::clearCell(double width) {
  auto cell = std::make_shared<TableViewCell>();
  // The frame is set first because the button takes its size from the cell's bounds.
  cell->setFrame(Rect(0, 0, width, kClearRowHeight));
  auto button = std::make_shared<Button>(cell->bounds());
  button->setTitle(std::string("清空历史记录"), ControlStateNormal);
  button->setTitleColor(grey(0.4), ControlStateNormal);
  button->setTitleColor(Color::whiteColor(), ControlStateHighlighted);
  button->titleLabel().setFont(Font::systemFont(16));
  if (auto image = imageNamed("title_button_press.png")) {
    button->setBackgroundImage(image->stretchableImage(13, 2), ControlStateHighlighted);
  }
  button->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin |
                              ViewAutoresizingFlexibleWidth);
  // A weak capture again: the page owns the table and, through it, this cell and its button.
  std::weak_ptr<ViewController> weak = weak_from_this();
  button->addTarget(this, ControlEventTouchUpInside, [weak](Control&, const Event*) {
    if (auto s = std::static_pointer_cast<TaxiSettings2ViewController>(weak.lock())) s->handleClearHistoryRecord();
  });
  cell->contentView().addSubview(button);
  return cell;
}
