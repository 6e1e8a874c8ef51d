/*
 * Builds the page of cancel reasons and runs its one request. A reason button goes through
 * sendCancelOrderRequest to the connection pool, which answers on connectionItemDidFinish or
 * connectionItemDidFailWithError. An answer ends in finish, which pops the page and reports the
 * code; a failure only raises an alert, so the page stays and a reason can be pressed again. The
 * order id has to be set before that, and the page has to be owned by a shared_ptr, since its
 * closures and its request both start from one.
 */
#include "taxi/screens/taxi_cancel_order_view_controller.hpp"

#include "core/gv_connection_pool.hpp"
#include "core/server_addresses.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "taxi/protocol/taxi_protocol_engine.hpp"
#include "taxi/screens/taxi_form_screens.hpp"

using namespace platform;

TaxiCancelOrderViewController::~TaxiCancelOrderViewController() {
  // A task still in the pool has this page as its delegate, so it is taken out before the page is
  // gone.
  GVConnectionPool::defaultConnectionPool().removeTask(this);
}

void TaxiCancelOrderViewController::loadView() {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 480));
  root->setBackgroundColor(Color::rgb255(240, 240, 240));
  setView(root);
}

void TaxiCancelOrderViewController::viewDidLoad() {
  auto root = view();
  navigationBar_ = GVNavigationBar::navigationBarWithView(*root);
  navigationBar_->setTitle("取消订单");
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The page owns the buttons and the buttons own their closures, so a strong pointer in a closure
  // would keep the page alive for good. Locking gives null once the page is gone and otherwise
  // holds it until the handler returns.
  auto self = [weak] { return std::static_pointer_cast<TaxiCancelOrderViewController>(weak.lock()); };
  navigationBar_->setBackBarButtonItem("返回", this, [self](Control&, const Event*) {
    if (auto page = self()) page->handleBackButton();
  });
  const double width = root->bounds().size.width;
  const auto background = imageNamedIfPresent("title_bg.png");
  // Makes one reason button at height y. The helper's own captures are by reference and serve only
  // during viewDidLoad; the tap closure outlives it and therefore copies self and action.
  auto reason = [&](const char* title, double y, void (TaxiCancelOrderViewController::*action)()) {
    auto made = std::make_shared<Button>(Rect(10, y, width - 20, 44));
    made->setTitle(title, ControlStateNormal);
    made->setTitleColor(Color::rgb255(40, 40, 40), ControlStateNormal);
    // The left cap is half the image's width cut to a whole number, 10 for a width of 21. Without
    // the image the button is plain white.
    if (background) made->setBackgroundImage(background->stretchableImage(static_cast<int>(background->size().width / 2), 0), ControlStateNormal);
    else made->setBackgroundColor(Color::rgb255(255, 255, 255));
    made->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    made->addTarget(this, ControlEventTouchUpInside, [self, action](Control&, const Event*) {
      if (auto page = self()) ((*page).*action)();
    });
    root->addSubview(made);
    return made;
  };
  // The buttons are 44 high and 54 apart, which leaves gaps of 10. The third ends at top + 152, so
  // the terms link at top + 170 stands 18 below it.
  const double top = GVNavigationBar::kHeight + 20;
  btnNoNeed_ = reason("不需要了", top, &TaxiCancelOrderViewController::handleCancelNoNeedButton);
  btnComplaintDriver_ = reason("投诉司机", top + 54, &TaxiCancelOrderViewController::handleCancelComplainDriverButton);
  btnConfirmWithDriver_ =
      reason("已和司机协商取消", top + 108, &TaxiCancelOrderViewController::handleCancelConfirmWithDriverButton);
  auto terms = std::make_shared<Button>(Rect(10, top + 170, width - 20, 30));
  terms->setTitle("打车服务条款", ControlStateNormal);
  terms->setTitleColor(Color::rgb255(30, 100, 200), ControlStateNormal);
  terms->addTarget(this, ControlEventTouchUpInside, [self](Control&, const Event*) {
    if (auto page = self()) page->handleProvisionsButton();
  });
  root->addSubview(terms);
}

void TaxiCancelOrderViewController::handleBackButton() {
  if (navigationController()) navigationController()->popViewControllerAnimated(true);
}

void TaxiCancelOrderViewController::handleProvisionsButton() {
  const Rect bounds = view()->bounds();
  // The terms are built at the first opening and kept. Later openings reuse the view, so its frame
  // is set to the current bounds and its text scrolled back to the top each time.
  if (!provisionsView_.view) {
    if (!TaxiFormScreens::shared().provisionsView) return TaxiFormScreens::logMissing("the terms page");
    provisionsView_ = TaxiFormScreens::shared().provisionsView(bounds, this);
  }
  provisionsView_.view->setFrame(bounds);
  if (provisionsView_.resetContentViewOffset) provisionsView_.resetContentViewOffset();
  view()->addSubview(provisionsView_.view);
  // Whatever had the keyboard gives it up under the terms.
  auto* first = dynamic_cast<View*>(Responder::currentFirstResponder());
  // The cast gives null when nothing has the focus or its holder is no View; a responder outside
  // this page keeps the focus.
  if (first && first->isDescendantOfView(view().get())) first->resignFirstResponder();
}

void TaxiCancelOrderViewController::finish(int result, bool animated) {
  // Keep the page alive while the stack lets go of it.
  auto keep = shared_from_this();
  if (navigationController()) navigationController()->popViewControllerAnimated(animated);
  // Told after the pop, so the receiver can work on the navigation stack without popping this page
  // itself.
  if (delegate_) delegate_(result);
}

void TaxiCancelOrderViewController::sendCancelOrderRequest(int state) {
  // Without an order nothing is sent: the page closes and the delegate gets -1.
  if (!strOrderId_ || strOrderId_->empty()) return finish(-1, true);
  // A second press replaces the request of the first, so at most one answer is awaited.
  GVConnectionPool::defaultConnectionPool().removeTask(this);
  std::optional<Data> body = TaxiProtocolEngine::getTaxiSetOrderResultRequest(strOrderId_, state);
  if (!body) return;
  // The delegate interface is no base of ViewController, so getting to it from shared_from_this
  // takes a dynamic cast.
  auto item = GVConnectionItem::itemWithCmd(kCodeSetResult, serverURL(kPacketServiceServerSetting, ""),
                                            std::dynamic_pointer_cast<GVConnectionItemDelegate>(shared_from_this()), {});
  item->setDataHttpPost(std::move(body));
  GVConnectionPool::defaultConnectionPool().addTask(item);
}

void TaxiCancelOrderViewController::connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) {
  const TaxiResult reply = TaxiProtocolEngine::parseTaxiSetOrderResultResponse(
      ByteView(item->responseData().data(), item->responseData().size()));
  const Value& code = reply["iErrNo"];
  // A code of 0 thanks the user and reports 0; a code of 3 reports 3 without the toast. A reply
  // with no number there also reports 0, but shows no toast.
  const int result = code.isNumber() ? static_cast<int>(code.asInt()) : 0;
  if (code.isNumber() && result == 0) {
    toast_ = GVToastView::toastViewWithText("订单已取消，感谢您的使用");
    toast_->showInView(*view(), 1);
  }
  // Once the server answered, whatever its code, the page goes at once.
  finish(result, false);
}

void TaxiCancelOrderViewController::connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>&,
                                                                   const Error&) {
  // The order is left as it was: finish is not called, so the delegate hears nothing. The alert
  // has no delegate, and closing it starts nothing here.
  const bool unreachable = OfflineMapDataManager::defaultManager()->isNotReachable();
  lastAlert_ = std::make_shared<AlertView>("", unreachable ? "您的网络不可用，请检查网络设置!" : "网络故障，请稍后重试！",
                                           std::weak_ptr<AlertViewDelegate>(), std::string("我知道了"));
  lastAlert_->show();
}
