/*
 * Collects a start, an end and a tip, copies them into the shared TaxiFormsOrder and posts the
 * order through the connection pool. Submitting either sends at once or pushes the verification
 * page, whose phoneNumberVerified callback resumes the same send, so the shared order must be
 * filled before that page opens. A reverse geocoder started while the view loads runs alongside
 * and leaves a place name that replaces the my-location name at send time. Replies arrive in the
 * connection delegate methods, which drop the waiting toast first and then choose the next screen
 * by whether the order carries a route context.
 */
#include "taxi/forms/taxi_order_view_controller.hpp"

#include <algorithm>
#include <cstdlib>
#include <random>

#include "core/gv_connection_pool.hpp"
#include "core/place/gv_point_info.hpp"
#include "core/place/json_poi_info.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "route/search/route_search_history_manager.hpp"
#include "taxi/forms/gv_taxi_segment.hpp"
#include "taxi/forms/taxi_forms_environment.hpp"
#include "taxi/forms/taxi_forms_order.hpp"
#include "taxi/forms/taxi_login_view_controller.hpp"
#include "taxi/forms/taxi_settings_manager.hpp"
#include "taxi/protocol/taxi_protocol_engine.hpp"
#include "widgets/gv_navigation_bar.hpp"
#include "widgets/gv_toast_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

// This name doubles as a marker: a point counts as the user's own position exactly when its name
// equals it, so renaming a point ends that role.
constexpr const char* kMyLocation = GVPointInfo::kCurrentLocationName;

// 1 to 10 drivers to count up to when the server named none.
int someTaximen() {
  // Static, so it is seeded on the first call and continues its sequence afterwards. A raw value
  // of 27 leaves 7 and yields 8.
  static std::mt19937 generator{std::random_device{}()};
  return static_cast<int>(generator() % 10) + 1;
}

// Builds one tappable place row, returning the value label and handing the button back through the
// reference. On a page 320 wide the button is 300 wide and the label runs from 64 to 288, which
// leaves 12 free at its right edge.
std::shared_ptr<Label> placeRow(View& root, double y, const char* caption, std::shared_ptr<Button>& button) {
  const double width = root.bounds().width();
  button = std::make_shared<Button>(Rect(10, y, width - 20, 48));
  button->setBackgroundColor(Color::whiteColor());
  button->layer().setCornerRadius(4);
  button->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  auto title = std::make_shared<Label>(Rect(12, 0, 48, 48));
  title->setText(caption);
  title->setFont(Font::systemFont(16));
  title->setTextColor(Color::white(0.4));
  title->setBackgroundColor(Color::clear());
  // Caption and value lie on top of the button, so both give up touches; otherwise a tap on the
  // text would not reach the button.
  title->setUserInteractionEnabled(false);
  button->addSubview(title);
  auto label = std::make_shared<Label>(Rect(64, 0, width - 96, 48));
  label->setFont(Font::systemFont(16));
  label->setTextColor(Color::white(0.2));
  label->setBackgroundColor(Color::clear());
  label->setUserInteractionEnabled(false);
  label->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  button->addSubview(label);
  root.addSubview(button);
  return label;
}

}  // namespace

TaxiOrderViewController::TaxiOrderViewController() : ViewController("TaxiOrderViewController") {}

TaxiOrderViewController::~TaxiOrderViewController() {
  // The delegate goes first, so the cancelled query has no way to call back into a page that is
  // being destroyed.
  if (reverseGeoCoder_) {
    reverseGeoCoder_->setDelegate(nullptr);
    reverseGeoCoder_->cancel();
  }
}

void TaxiOrderViewController::viewDidLoad() {
  View& root = *view();
  root.setBackgroundColor(Color::rgb255(240, 240, 240));
  const double width = root.bounds().width();
  // The handlers hold the page weakly, because the page owns the controls that own the handlers
  // and a strong capture would form a cycle. Each tap locks the pointer and does nothing once the
  // page is gone.
  std::weak_ptr<ViewController> weak = weak_from_this();
  const auto self = [weak] { return std::static_pointer_cast<TaxiOrderViewController>(weak.lock()); };
  titleBar_ = GVNavigationBar::navigationBarWithView(root);
  titleBar_->setBackBarButtonItem("返回", this, [self](Control&, const Event*) {
    if (auto s = self()) s->buttonBackEvent();
  });
  titleBar_->setTitle("确认叫车");

  startLabel_ = placeRow(root, 62, "起点", startButton_);
  endLabel_ = placeRow(root, 116, "终点", endButton_);
  startButton_->addTarget(this, ControlEventTouchUpInside, [self](Control&, const Event*) {
    if (auto s = self()) s->buttonStartNameEvent();
  });
  endButton_->addTarget(this, ControlEventTouchUpInside, [self](Control&, const Event*) {
    if (auto s = self()) s->buttonEndNameEvent();
  });
  auto tipCaption = std::make_shared<Label>(Rect(14, 176, width - 28, 20));
  tipCaption->setText("加小费，更快打到车");
  tipCaption->setFont(Font::systemFont(13));
  tipCaption->setTextColor(Color::white(0.4));
  tipCaption->setBackgroundColor(Color::clear());
  root.addSubview(tipCaption);
  segment_ = std::make_shared<GVTaxiSegment>(Rect(14, 200, width - 28, 52));
  root.addSubview(segment_);

  submitButton_ = std::make_shared<Button>(Rect(6, 272, width - 12, 48));
  // The cap is half the image's width, so an image 20 wide keeps its left 10 unstretched. Without
  // the image the button simply has no background.
  if (auto image = imageNamed("taxi_settings_button.png")) {
    submitButton_->setBackgroundImage(image->stretchableImage(static_cast<int>(image->size().width / 2), 0),
                                      ControlStateNormal);
  }
  if (auto image = imageNamed("taxi_settings_button_press.png")) {
    submitButton_->setBackgroundImage(image->stretchableImage(static_cast<int>(image->size().width / 2), 0),
                                      ControlStateHighlighted);
  }
  submitButton_->setTitle(std::string("叫车"), ControlStateNormal);
  submitButton_->setTitleColor(Color::whiteColor(), ControlStateNormal);
  submitButton_->titleLabel().setFont(Font::systemFont(18));
  submitButton_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  submitButton_->addTarget(this, ControlEventTouchUpInside, [self](Control&, const Event*) {
    if (auto s = self()) s->buttonSubmitOrderEvent();
  });
  root.addSubview(submitButton_);

  // Added last so that, once shown, it lies over the form while an order is being sent. It starts
  // at y 48 and leaves the strip above uncovered.
  toastBackground_ = std::make_shared<View>(Rect(0, 48, width, root.bounds().height() - 48));
  toastBackground_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  toastBackground_->setHidden(true);
  root.addSubview(toastBackground_);

  startLabel_->setText(kMyLocation);
  endLabel_->setText("");
  // A start set before loading is kept. This must come before the name check below, which
  // dereferences startPoint_ without a test.
  if (!startPoint_) startPoint_ = GVPointInfo::currentLocation();
  updateUI();
  // Asked for early, so that the place name has a chance to arrive before the user submits.
  if (startPoint_->name() == kMyLocation || (endPoint_ && endPoint_->name() == kMyLocation)) mylocationReverseGeocoder();
}

// The point setters do not refresh the labels, so a point set after loading shows up only after
// this call. A missing point gives an empty label, which is what buttonSubmitOrderEvent tests to
// refuse the order.
void TaxiOrderViewController::updateUI() {
  if (!isViewLoaded()) return;
  startLabel_->setText(startPoint_ ? startPoint_->name() : std::string());
  endLabel_->setText(endPoint_ ? endPoint_->name() : std::string());
}

void TaxiOrderViewController::toast(const std::string& text, double seconds) {
  lastToast_ = text;
  GVToastView::toastViewWithText(text)->showInView(*view(), seconds);
}

void TaxiOrderViewController::showWaitingToast(bool show) {
  // Recorded before the view check, so the flag follows the request even when there is no view to
  // draw on.
  isShowWaitingToastView_ = show;
  if (!isViewLoaded()) return;
  if (!show) {
    if (waitingToast_) waitingToast_->hide();
    toastBackground_->setHidden(true);
    return;
  }
  if (!waitingToast_) waitingToast_ = GVToastView::toastViewWithIndicatorAndText("订单发送中，请稍候");
  toastBackground_->setHidden(false);
  waitingToast_->showInView(*toastBackground_);
}

void TaxiOrderViewController::buttonBackEvent() {
  // The navigation stack may hold the last reference to the page, so this one keeps it alive until
  // the method ends.
  auto keep = shared_from_this();
  showWaitingToast(false);
  if (NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
  auto order = TaxiFormsOrder::shared();
  if (order->hasContext()) {
    // The flow came from the route screen: leaving the form leaves taxi ordering.
    order->clearContext();
    order->setIsInTaxiModule(false);
  }
}

// Keeps at most one side's editor: the opposite one is detached and dropped, and an earlier one
// for the same side is replaced by the assignment below.
void TaxiOrderViewController::openEditor(bool forStart) {
  auto& other = forStart ? endEditViewController_ : startEditViewController_;
  if (other) {
    other->setDelegate(nullptr);
    other.reset();
  }
  auto editor = std::make_shared<GVRouteEditViewController>();
  editor->setIsFromTaxi(true);
  editor->setDelegate(std::static_pointer_cast<TaxiOrderViewController>(shared_from_this()));
  editor->setButtonsVisible(false);
  editor->setIsFromStartPoint(forStart);
  (forStart ? startEditViewController_ : endEditViewController_) = editor;
  editor->doEnterAnimation(*this);
}

void TaxiOrderViewController::buttonStartNameEvent() { openEditor(true); }
void TaxiOrderViewController::buttonEndNameEvent() { openEditor(false); }

// The editor stays in its member here, so the page reference remains valid while the editor's own
// callback is still running. The shared history manager's taxi flag is switched off after a finish
// and a cancel alike.
void TaxiOrderViewController::closeEditor(GVRouteEditViewController& page) {
  auto keep = shared_from_this();
  page.doExitAnimation(*this);
  RouteSearchHistoryManager::defaultManager().setIsUseTaxiHistory(false);
}

void TaxiOrderViewController::editViewControllerDidFinishedEdit(GVRouteEditViewController& page,
                                                                const std::shared_ptr<GVPointInfo>& point, bool) {
  // The side is told by the editor's identity; a page that is not the current start editor sets
  // the end.
  if (&page == startEditViewController_.get()) {
    startPoint_ = point;
  } else {
    endPoint_ = point;
  }
  updateUI();
  closeEditor(page);
}

void TaxiOrderViewController::editViewControllerDidCancel(GVRouteEditViewController& page) { closeEditor(page); }

// Both callers run this after submitTaxiOrderNetRequest, so a my-location point that was renamed
// there is recorded under its place name.
void TaxiOrderViewController::addAddressHistory() {
  auto& history = RouteSearchHistoryManager::defaultManager();
  if (startPoint_) history.addTaxiRecord(*startPoint_);
  if (endPoint_) history.addTaxiRecord(*endPoint_);
}

void TaxiOrderViewController::buttonSubmitOrderEvent() {
  GVUserActionStatistics::accumulate("I_T_S_K_O");
  if (startLabel_->text().empty()) {
    toast("起点不能为空!", kToastSeconds);
    return;
  }
  if (endLabel_->text().empty()) {
    toast("终点不能为空!", kToastSeconds);
    return;
  }
  TaxiFormsEnvironment& env = TaxiFormsEnvironment::current();
  // The user may have moved since the point was made, so its coordinates are refreshed on each
  // submission that still carries the marker name.
  if (startPoint_ && startPoint_->name() == kMyLocation) {
    if (const auto position = env.userPosition()) startPoint_->setMapPoint(*position);
  }
  // Filled before the branch on verification, because phoneNumberVerified sends later without
  // reading the tip control again.
  auto order = TaxiFormsOrder::shared();
  order->setStart(startPoint_);
  order->setEnd(endPoint_);
  order->setPrice(segment_->selectedTip());
  TaxiSettingsManager& settings = env.settings();
  if (settings.bIsVerified()) {
    order->setPhoneNum(settings.strVerifiedPhoneNum());
    submitTaxiOrderNetRequest();
    addAddressHistory();
    return;
  }
  // The verification page is created once and reused, so its fields survive between visits; the
  // delegate is set again before every push.
  if (!loginViewController_) loginViewController_ = std::make_shared<TaxiLoginViewController>();
  loginViewController_->setTaxiLoginDelegate(std::static_pointer_cast<TaxiOrderViewController>(shared_from_this()));
  if (NavigationController* navigation = navigationController()) navigation->pushViewController(loginViewController_, true);
}

void TaxiOrderViewController::phoneNumberVerified(const std::string&) {
  // The order waited for the number: it goes out now, with it.
  auto order = TaxiFormsOrder::shared();
  if (order->phoneNum().empty()) order->setPhoneNum(TaxiFormsEnvironment::current().settings().strVerifiedPhoneNum());
  submitTaxiOrderNetRequest();
  addAddressHistory();
}

// Each refusal returns before a task is queued, so false means that nothing was sent and no
// waiting toast is showing.
bool TaxiOrderViewController::submitTaxiOrderNetRequest() {
  TaxiFormsEnvironment& env = TaxiFormsEnvironment::current();
  const auto position = env.userPosition();
  if (!position) {
    toast("定位服务异常，打车功能暂时无法使用", kToastSeconds);
    return false;
  }
  // The position is held in map units while the request takes degrees, longitude first.
  const _ZGLocationCoordinate2D degrees = taxiDegreesOfMapPoint(*position);
  // Without a geocoder answer the my-location name itself is sent. With one, the name is written
  // into the point object, not just into the request.
  const bool hasPlaceName = myLocationPoiInfo_ && !myLocationPoiInfo_->name().empty();
  if (startPoint_ && startPoint_->name() == kMyLocation) {
    if (hasPlaceName) startPoint_->setName(myLocationPoiInfo_->name());
  } else if (endPoint_ && endPoint_->name() == kMyLocation) {
    if (hasPlaceName) endPoint_->setName(myLocationPoiInfo_->name());
  }
  auto order = TaxiFormsOrder::shared();
  order->setTaxiOrderType(1);
  // This method is public, so it fills in the number itself when its caller has not done so.
  if (order->phoneNum().empty()) order->setPhoneNum(env.settings().strVerifiedPhoneNum());
  auto body = TaxiProtocolEngine::getTaxiSubmitTextOrderRequestData(
      static_cast<float>(degrees.longitude), static_cast<float>(degrees.latitude),
      startPoint_ ? std::optional<std::string>(startPoint_->name()) : std::nullopt,
      endPoint_ ? std::optional<std::string>(endPoint_->name()) : std::nullopt, order->phoneNum(), order->price());
  if (!body) {
    showActionSheet(stringWithFormat("%@ nil", {"submitTaxiOrderNetRequest"}));
    return false;
  }
  auto self = std::static_pointer_cast<TaxiOrderViewController>(shared_from_this());
  auto item = GVConnectionItem::itemWithCmd(kSubmitCommand, env.taxiServiceURL(), self, {});
  item->setDataHttpPost(std::move(body));
  GVConnectionPool::defaultConnectionPool().addTask(item);
  // Both connection callbacks begin by hiding this toast, so either outcome uncovers the form
  // again.
  showWaitingToast(true);
  return true;
}

void TaxiOrderViewController::showActionSheet(const std::string& title) {
  // The sheet has no delegate, so nothing here reacts to its button; the member keeps it alive
  // while it is shown.
  actionSheet_ = std::make_shared<ActionSheet>(title, std::weak_ptr<ActionSheetDelegate>(), std::string("确定"), std::nullopt);
  actionSheet_->showInView(*view());
}

void TaxiOrderViewController::connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) {
  showWaitingToast(false);
  if (item->cmd() != kSubmitCommand) return;
  // The pops below can release the page, yet delegate_ is still read after them.
  auto keep = shared_from_this();
  const TaxiResult result = TaxiProtocolEngine::parseTaxiSubmitOrderResponse(item->responseData());
  const int error = result.iErrNo();
  // A barred number leaves the form open with its contents, and its longer message stays for three
  // seconds instead of one.
  if (error == kBarredNumberError) {
    toast("该手机号已被禁用,请更换号码后重试", kBarredToastSeconds);
    return;
  }
  if (error != 0) {
    alert_ = std::make_shared<AlertView>("", "网络异常，请稍后重试!", std::weak_ptr<AlertViewDelegate>(), std::string("我知道了"));
    alert_->show();
    return;
  }
  auto order = TaxiFormsOrder::shared();
  order->setTaxiOrderID(result["strOrderId"].asString());
  // Caps the count at 100 and replaces anything below 1: 250 becomes 100, 40 stays 40, and 0
  // becomes a random number from 1 to 10.
  int maximum = std::min(static_cast<int>(result["iPushNum"].asInt()), kMaximumTaximen);
  if (maximum < 1) maximum = someTaximen();
  order->setInfoTaximanMaxNum(maximum);
  order->setInfoTaximanNum(0);
  // Fetched before any pop, since a popped page may no longer have a navigation controller.
  NavigationController* navigation = navigationController();
  if (!order->hasContext()) {
    if (auto delegate = delegate_.lock()) delegate->notifyTaxiOrderCommitOK();
    if (navigation) navigation->popViewControllerAnimated(true);
    return;
  }
  // From the route screen: the taxi screen opens over the map page.
  if (navigation && navigation->viewControllers().size() > 1) {
    // The size check ensures that a page remains below the form. The pop is not animated because
    // another screen is opened on the same controller straight away.
    navigation->popViewControllerAnimated(false);
    order->showTaxiScreenAfterRouteOrder(navigation);
    order->setIsPushMapViewController(true);
  }
  order->setIsInTaxiModule(true);
  if (auto delegate = delegate_.lock()) delegate->notifyTaxiOrderCommitOK();
}

// The form and the shared order are left as they were, so the user can press submit again. The
// text differs from the one for an error number in a reply.
void TaxiOrderViewController::connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item,
                                                             const platform::Error&) {
  showWaitingToast(false);
  if (item->cmd() != kSubmitCommand) return;
  alert_ = std::make_shared<AlertView>("", "网络故障，请稍后重试!", std::weak_ptr<AlertViewDelegate>(), std::string("我知道了"));
  alert_->show();
}

// Skips the query while one is running, without a position, or when the user has hardly moved.
// After a query at (1000, 2000), a position of (1009, 1995) keeps the earlier answer, while x 1010
// differs by 10 and starts a new one.
void TaxiOrderViewController::mylocationReverseGeocoder() {
  if (reverseGeoCoder_ && reverseGeoCoder_->isQuerying()) return;
  const auto position = TaxiFormsEnvironment::current().userPosition();
  if (!position) return;
  if (reverseGeoCoder_) {
    const _ZGMapPoint last = reverseGeoCoder_->coordinate();
    if (std::abs(last.x - position->x) < kNearbyMapUnits && std::abs(last.y - position->y) < kNearbyMapUnits) return;
    reverseGeoCoder_->setDelegate(nullptr);
    reverseGeoCoder_->cancel();
  }
  // Cleared before the new query starts, so an order sent meanwhile cannot carry the name of the
  // previous place.
  myLocationPoiInfo_.reset();
  reverseGeoCoder_ = GVReverseGeoCoder::initWithCoordinate(*position);
  reverseGeoCoder_->setDelegate(std::static_pointer_cast<TaxiOrderViewController>(shared_from_this()));
  reverseGeoCoder_->start();
}

// Only stores the answer; the start label is not touched, and the name is used when the order is
// sent.
void TaxiOrderViewController::reverseGeocoderDidFindPOI(GVReverseGeoCoder&, const std::shared_ptr<JsonPOIInfo>& poi) {
  myLocationPoiInfo_ = poi;
}

void TaxiOrderViewController::reverseGeocoderDidFailWithError(GVReverseGeoCoder&, const std::optional<platform::Error>&) {
  myLocationPoiInfo_.reset();
}
