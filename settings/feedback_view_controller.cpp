/*
 * Collects an opinion and a contact, joins them with device facts into one text line and posts it.
 * loadView builds the two input cells, and viewDidLoad connects them and may prefill the contact.
 * The send button runs buildFeedback, wraps the line in a connection item and hands it to the
 * pool; the outcome comes back later through one of the two connectionItem callbacks. Success
 * leads to the thank-you alert, whose button leaves the page, while failure leads to an alert that
 * changes nothing. isBlankComment_ carries one fact from the moment of sending to the moment of
 * thanking.
 */
#include "settings/feedback_view_controller.hpp"

#include <cmath>
#include <cstdio>

#include "core/gv_connection_pool.hpp"
#include "core/gv_device.hpp"
#include "core/net_state.hpp"
#include "core/server_addresses.hpp"
#include "core/ui/orientation_policy.hpp"
#include "map/view/gv_map_view.hpp"
#include "platform/foundation/bundle.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/graphics/font.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "settings/settings_cells.hpp"
#include "widgets/gv_table_view.hpp"

using namespace platform;

namespace {

// One holder for the whole process, written by setSignedInAccount and read in viewDidLoad. It is
// created on first use and never destroyed, so the order of destruction at exit doesn't matter.
// Until it is set, the function inside is empty.
std::function<uint64_t()>& signedInAccount() {
  static platform::NeverDestroyed<std::function<uint64_t()>> account;
  return *account;
}

// True for an empty text as well, since nothing is found in it. Only these six ASCII characters
// count as blank; a full-width space counts as text.
bool isBlank(std::string_view text) {
  return text.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

}  // namespace

// Inverse of the spherical Mercator projection, with x growing eastwards and y southwards from the
// top left corner. The middle of the world, x = y = 134217728, gives 0,0; x = 0 gives longitude
// -180, and y = 0 gives latitude about 85.05.
std::pair<double, double> FeedbackViewController::latitudeLongitudeOfMapPoint(int32_t x, int32_t y) {
  constexpr double kWorld = 268435456.0;  // 2^28
  const double longitude = x * 360.0 / kWorld - 180.0;
  // The inner term is the Mercator ordinate in radians, running from π at y = 0 to -π at y = 2^28.
  // Multiplying the arctangent by 360/π doubles it and turns it into degrees in one step.
  const double latitude = std::atan(std::exp((180.0 - y * 360.0 / kWorld) * M_PI / 180.0)) * 360.0 / M_PI - 90.0;
  return {latitude, longitude};
}

std::string FeedbackViewController::feedbackLine(const Facts& facts, const std::string& contact,
                                                 const std::string& comment) {
  // An unknown position is written as 0.000000,0.000000, so the field is never left out.
  const auto [latitude, longitude] = facts.latitudeLongitude.value_or(std::pair<double, double>{0.0, 0.0});
  // Ample room: a long pair such as -85.051129,-180.000000 takes 22 characters.
  char position[64];
  std::snprintf(position, sizeof position, "%.6lf,%.6lf", latitude, longitude);
  // Fields are told apart by position only, so the empty one between device and contact has to
  // stay. The network field is 4 for cellular and 6 for anything else, which includes having no
  // connection.
  return "VURNMap_Feedback|iPhone_v" + facts.bundleVersion + "|Apple|" + facts.model + "|" + facts.systemVersion + "|" +
         std::to_string(facts.cellular ? 4 : 6) + "|" + facts.deviceIdentifier + "||" + contact + "|" + position + "|" +
         comment + "|";
}

FeedbackViewController::~FeedbackViewController() {
  // Withdraws the page from the pool before its members go, so that a send still under way does
  // not report to a destroyed page.
  GVConnectionPool::defaultConnectionPool().removeTask(this);
  // Only the thank-you alert needs this; the failure alert is created without a delegate.
  if (alertView_) alertView_->setDelegate({});
}

void FeedbackViewController::loadView() {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 480));
  root->setBackgroundColor(settingsui::pageColour());
  root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  setView(root);
  commentCell_ = std::make_shared<TableViewCell>(TableViewCellStyleDefault);
  commentCell_->setSelectionStyle(TableViewCellSelectionStyleNone);
  // 4 points above and 52 of height leave 4 below in the 60-point row that
  // tableViewHeightForRowAtIndexPath returns.
  commentView_ = std::make_shared<TextView>(Rect(6, 4, 288, 52));
  commentView_->setFont(Font::systemFont(15));
  commentView_->setBackgroundColor(std::nullopt);
  commentCell_->contentView().addSubview(commentView_);
  contactCell_ = std::make_shared<TableViewCell>(TableViewCellStyleDefault);
  contactCell_->setSelectionStyle(TableViewCellSelectionStyleNone);
  contactField_ = std::make_shared<TextField>(Rect(10, 11, 280, 22));
  contactField_->setFont(Font::systemFont(15));
  contactField_->setPlaceholder("QQ号、手机号或电子邮箱");
  contactCell_->contentView().addSubview(contactField_);
  const double top = settingsui::contentTop();
  tableView_ = std::make_shared<GVTableView>(Rect(0, top, 320, root->bounds().height() - top), TableViewStyle::Grouped);
  tableView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  tableView_->setBackgroundColor(std::nullopt);
  root->addSubview(tableView_);
}

// Takes effect for pages whose viewDidLoad runs afterwards; a page already loaded keeps its
// contact text.
void FeedbackViewController::setSignedInAccount(std::function<uint64_t()> account) {
  signedInAccount() = std::move(account);
}

void FeedbackViewController::viewDidLoad() {
  navigationBar_ = GVNavigationBar::navigationBarWithView(*view());
  navigationBar_->setBackBarButtonItem("设置", this, [this](Control&, const Event*) { handleBackButton(); });
  navigationBar_->setRightBarButtonItem("提交", this, [this](Control&, const Event*) { handleSendButton(); });
  navigationBar_->setTitle("意见反馈");
  // Two checks: the function may not have been set, and calling an empty std::function would
  // throw; a number of 0 leaves the field empty so that its placeholder shows.
  if (const auto& account = signedInAccount()) {
    if (const uint64_t number = account(); number != 0) contactField_->setText(std::to_string(number));
  }
  // On iOS 7 the table is inset by 10 points on each side of a 320-point page.
  // tableViewViewForHeaderInSection makes up for it with a label x of 0 instead of 10, so captions
  // start 10 points from the page's edge either way.
  if (GVDevice::currentDevice()->isIOS7()) {
    Rect frame = tableView_->frame();
    frame.origin.x = 10;
    frame.size.width = 300;
    tableView_->setFrame(frame);
  }
  const auto self = std::static_pointer_cast<FeedbackViewController>(shared_from_this());
  tableView_->setDataSource(std::weak_ptr<TableViewDataSource>(self));
  tableView_->setDelegate(std::weak_ptr<TableViewDelegate>(self));
  // Both inputs report here too, which is how the length limits get asked about each edit.
  commentView_->setDelegate(std::weak_ptr<TextViewDelegate>(self));
  contactField_->setDelegate(std::weak_ptr<TextFieldDelegate>(self));
}

bool FeedbackViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
  return isInterfaceOrientationAllowed(static_cast<int>(orientation));
}

std::shared_ptr<TableViewCell> FeedbackViewController::tableViewCellForRowAtIndexPath(TableView&,
                                                                                      const IndexPath& indexPath) {
  return indexPath.section == 0 ? commentCell_ : contactCell_;
}

std::optional<double> FeedbackViewController::tableViewHeightForRowAtIndexPath(TableView& tableView,
                                                                               const IndexPath& indexPath) {
  // The contact row takes the table's own default height.
  return indexPath.section == 0 ? 60.0 : tableView.rowHeight();
}

std::shared_ptr<View> FeedbackViewController::tableViewViewForHeaderInSection(TableView&, int section) {
  auto header = std::make_shared<View>(Rect(0, 0, 320, 30));
  header->setBackgroundColor(std::nullopt);
  const double x = GVDevice::currentDevice()->isIOS7() ? 0 : 10;
  auto label = std::make_shared<Label>(Rect(x, 8, 320, 20));
  label->setBackgroundColor(std::nullopt);
  label->setTextColor(Color::white(0.5));
  label->setShadowColor(Color::whiteColor());
  label->setShadowOffset(Size{-1, 1});
  label->setFont(Font::boldSystemFont(16));
  label->setText(section == 0 ? "您的意见或建议" : "您的联系方式");
  header->addSubview(label);
  return header;
}

void FeedbackViewController::tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, true);
}

// Dragging the table puts the keyboard away, whichever input had it.
void FeedbackViewController::scrollViewWillBeginDragging(ScrollView&) {
  commentView_->resignFirstResponder();
  contactField_->resignFirstResponder();
}

bool FeedbackViewController::textFieldShouldChangeCharactersInRange(TextField&, TextRange range, const std::string&) {
  return range.location < kContactLimit;
}

bool FeedbackViewController::textViewShouldChangeTextInRange(TextView&, TextRange range, const std::string&) {
  return range.location < kCommentLimit;
}

std::string FeedbackViewController::buildFeedback() {
  const std::string contact = contactField_->text();
  const std::string comment = commentView_->text();
  // Recorded now because the alert comes after the reply, when the text may have been edited. A
  // blank comment is still sent; it only selects another thank-you message.
  isBlankComment_ = isBlank(comment);
  Facts facts;
  facts.bundleVersion = Bundle::main().objectForInfoDictionaryKey("CFBundleVersion").asString();
  const auto device = GVDevice::currentDevice();
  facts.model = device->model();
  facts.systemVersion = device->systemVersion();
  facts.cellular = NetStateIsCellular();
  facts.deviceIdentifier = device->identifierForVendor();
  // Without a map view or a valid fix the position stays unset, and feedbackLine writes zeros.
  if (GVMapView* map = GVMapView::defaultMapView(); map && map->userLocationValid()) {
    const _ZGMapPoint point = map->userLocation()->mapPoint();
    facts.latitudeLongitude = latitudeLongitudeOfMapPoint(point.x, point.y);
  }
  return feedbackLine(facts, contact, comment);
}

void FeedbackViewController::handleSendButton() {
  const std::string line = buildFeedback();
  const auto self = std::static_pointer_cast<FeedbackViewController>(shared_from_this());
  auto item = GVConnectionItem::itemWithCmd(kFeedbackCommand, serverURL(kFeedbackServerSetting, "stat"), self, {});
  // The body is the bytes of the line alone, without a terminating zero.
  item->setDataHttpPost(Data(line.begin(), line.end()));
  GVConnectionPool::defaultConnectionPool().addTask(item);
}

void FeedbackViewController::handleBackButton() {
  if (NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// Reaching this callback means a reply arrived, not that it was favourable: 204 leads to the
// thanks, 404 or 500 to the failure alert.
void FeedbackViewController::connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) {
  // The server took the line only when it says so; a refusal (a full store, a bad request) is a
  // failed send, and the text stays.
  if (item->statusCode() < 200 || item->statusCode() >= 300) {
    showFailure();
    return;
  }
  // After two quick sends an earlier alert may still be showing. Without its delegate, only the
  // newest alert can close the page.
  if (alertView_) alertView_->setDelegate({});
  const char* message = isBlankComment_
                            ? "感谢您的空意见，我们会努力把手机Corvath地图做得越来越好！"
                            : "非常感谢您的宝贵意见，我们将认真阅读用户的每一条意见，在您的帮助下手机Corvath地图会做得越来越好！";
  alertView_ = std::make_shared<AlertView>(kThanksTitle, message,
                                           std::static_pointer_cast<FeedbackViewController>(shared_from_this()),
                                           std::string("我知道了"));
  alertView_->show();
}

void FeedbackViewController::connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>&, const Error&) {
  showFailure();
}

void FeedbackViewController::showFailure() {
  // The empty delegate means that dismissing this alert calls nothing, so the page stays open with
  // its text.
  failureAlert_ = std::make_shared<AlertView>("反馈提交失败", "请稍后再试", std::weak_ptr<AlertViewDelegate>(),
                                              std::string("我知道了"));
  failureAlert_->show();
}

void FeedbackViewController::alertViewClickedButtonAtIndex(AlertView& alertView, int buttonIndex) {
  // The title check ties leaving the page to the thank-you alert, so kThanksTitle must be the
  // title used in connectionItemDidFinish.
  if (buttonIndex == alertView.cancelButtonIndex() && alertView.title() == kThanksTitle) handleBackButton();
}
