// The taxi screen's states and the user's actions in them.
#include "taxi/screens/gv_taxi_ui.hpp"

#include <algorithm>
#include <random>

#include "core/gv_connection_pool.hpp"
#include "map/view/gv_map_view.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "taxi/forms/taxi_settings_manager.hpp"
#include "taxi/screens/taxi_cancel_order_view_controller.hpp"
#include "taxi/screens/taxi_notifications.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

// The generator is static, so it is seeded once and shared by all instances. Holding it behind
// random_ lets another source of numbers take its place.
GVTaxiUI::GVTaxiUI() {
  random_ = [] {
    static std::mt19937 generator{std::random_device{}()};
    return static_cast<uint32_t>(generator());
  };
}

// Takes this object out of the connection pool first, since the pool knows it by its raw address.
// The views are removed explicitly because the host's view tree would otherwise go on showing them
// after their owner is gone.
GVTaxiUI::~GVTaxiUI() {
  GVConnectionPool::defaultConnectionPool().removeTask(this);
  if (taxiToastView_) {
    taxiToastView_->setOperationHandler(nullptr);
    taxiToastView_->setIsShowToast(false);
  }
  stopAllTimers();
  if (titleBar_) titleBar_->removeFromSuperview();
  if (curView_) curView_->removeFromSuperview();
  if (taxiManView_) taxiManView_->removeFromSuperview();
  if (toastContainerView_) toastContainerView_->removeFromSuperview();
}

// The host is a plain pointer that this class does not own. It must be set before any state
// change: setTaxiUIType does nothing without it and relies on the title bar built here.
void GVTaxiUI::setBaseViewController(TaxiHostScreen* host) {
  host_ = host;
  if (host_) buildTitleBar();
}

void GVTaxiUI::stopAllTimers() {
  setIsCountDown(false);
  setIsAutoRequestTaxiOrderReply(false);
  setIsRealTimeTaxi(false);
}

void GVTaxiUI::stopRecordingPanel() {
  if (taxiToastView_) taxiToastView_->setIsShowToast(false);
}

// Switches the screen to another state: takes down the old panel, prepares the new one, then puts
// it under the title bar. The old state must be compared before taxiUIType_ is overwritten, since
// the driver's card is removed only on leaving Accepted. Closed returns early and skips the shared
// layout at the end; so does an unknown type, though by then the old panel is gone and the type is
// stored.
void GVTaxiUI::setTaxiUIType(int type) {
  if (!host_) return;
  GVTaxiDataMgr& order = GVTaxiDataMgr::sharedTaxiDataMgr();
  View& host = host_->hostView();
  if (curView_) curView_->removeFromSuperview();
  if (taxiUIType_ == Accepted && taxiManView_) taxiManView_->removeFromSuperview();
  curView_.reset();
  taxiUIType_ = type;
  // Full zoom alpha is the default for a state; Confirm and Retry set it to 0 further down.
  postZoomAlpha(1.0);
  // Handlers kept by views hold only this weak pointer, so they neither keep the screen alive nor
  // call it after its end. The object must be owned by a shared_ptr for this to work.
  std::weak_ptr<GVTaxiUI> weak = weak_from_this();
  // Keeps the panel's height and takes the host's width: in a host 480 high, a panel of 120 is
  // placed at y 360.
  auto dockAtBottom = [&host](View& panel) {
    const Rect bounds = host.bounds();
    panel.setFrame(Rect(0, bounds.size.height - panel.frame().size.height, bounds.size.width, panel.frame().size.height));
  };
  switch (type) {
    // The timers are left as they are, so an order still waiting for a driver can be followed
    // while the screen is closed. Callers that end an order stop its tracking themselves.
    case Closed:
      if (titleBar_) titleBar_->removeFromSuperview();
      order.setIsInTaxiModule(false);
      clearCallout();
      setMyLocationType(GVUserLocation::UserLocationTypeNormal);
      if (taxiOverlay_) taxiOverlay_->setHidden(true);
      hideNotificationPanel();
      return;
    case Entrance:
      setTitleBarItems("打车", "返回", &GVTaxiUI::taxiOrderInitBackEvent, "个人设置", &GVTaxiUI::taxiOrderSettings);
      order.setIsInTaxiModule(true);
      stopAllTimers();
      submitRoundTaxiInfoNetRequest();
      // The panel is made once and reused on later visits. If no maker is registered, the state
      // still opens, with just its title bar.
      if (!taxiToastView_) {
        if (TaxiFormScreens::shared().inputPanel) {
          taxiToastView_ = TaxiFormScreens::shared().inputPanel();
          taxiToastView_->setOperationHandler([weak](int operation) {
            if (auto self = weak.lock()) self->taxiToastViewOperationType(operation);
          });
          taxiToastView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleTopMargin);
        } else {
          TaxiFormScreens::logMissing("the hold-to-talk panel");
        }
      }
      if (taxiToastView_) {
        taxiToastView_->setFrame(host.bounds());
        curView_ = taxiToastView_;
      }
      clearCallout();
      setMyLocationType(GVUserLocation::UserLocationTypeQuerying);
      centreOnUser();
      selectMyLocation(true);
      break;
    // Both states share one view and differ in title, button action and preselected tip. The state
    // is captured by the button's handler, which is why the handler is replaced on each entry.
    case Confirm:
    case Retry: {
      if (type == Retry) hideNotificationPanel();
      postZoomAlpha(0.0);
      if (type == Confirm) {
        setTitleBarItems("确认叫车", "返回", &GVTaxiUI::taxiOrderConfirmBackEvent, nullptr, nullptr);
      } else {
        setTitleBarItems("重发订单", "返回", &GVTaxiUI::taxiOrderRetryBackEvent, nullptr, nullptr);
      }
      loadConfirmView();
      order.setIsInTaxiModule(true);
      auto* submit = dynamic_cast<Button*>(confirmView_->viewWithTag(kTagSubmitButton));
      const char* title = type == Confirm ? "提交订单" : "重新发送";
      submit->setTitle(title, ControlStateNormal);
      submit->setTitle(title, ControlStateHighlighted);
      // One action at a time: a press sends one order.
      submit->removeTarget(nullptr, ControlEventTouchUpInside);
      submit->addTarget(this, ControlEventTouchUpInside, [weak, type](Control&, const Event*) {
        if (auto self = weak.lock()) type == Confirm ? self->buttonTaxiConfirmEvent() : self->buttonTaxiRetryEvent();
      });
      if (auto* tips = dynamic_cast<TaxiTipSelector*>(confirmView_->viewWithTag(kTagTipSelector))) {
        int index = 0;
        // Reverses the mapping in submitOrder, so a retry starts with the tip chosen before: a
        // price of 10 selects index 2, and a price outside 5, 10 and 20 selects 0. Confirm starts
        // at 0.
        if (type == Retry) index = order.price() == 20 ? 3 : order.price() == 10 ? 2 : order.price() == 5 ? 1 : 0;
        tips->setSelectedIndex(index, false);
      }
      clearCallout();
      if (order.taxiOrderType() == GVTaxiDataMgr::OrderTypeVoice) {
        setMyLocationType(GVUserLocation::UserLocationTypeReplay);
        if (type == Confirm) selectMyLocation(true);
      }
      if (type == Confirm) hideNotificationPanel();
      dockAtBottom(*confirmView_);
      curView_ = confirmView_;
      break;
    }
    case Ordering:
      setTitleBarItems("正在叫车", "返回", &GVTaxiUI::taxiOrderringBackEvent, nullptr, nullptr);
      hideNotificationPanel();
      loadOrderringView();
      order.setIsInTaxiModule(true);
      // Brings the number into range: 250 becomes 100, and 0 is replaced by a random number. A
      // value from 1 to 100 is kept, so entering the state again does not change it.
      if (order.infoTaximanMaxNum() > 100) order.setInfoTaximanMaxNum(100);
      if (order.infoTaximanMaxNum() < 1) order.setInfoTaximanMaxNum(randomDrivers());
      totalTaxiNumLabel_->setText(std::to_string(order.infoTaximanNum()));
      // A countdown already running is left alone; otherwise coming back to this state would start
      // the wait again from kCountDownStart.
      if (!isCountDown()) {
        countDownLabel_->setText(std::to_string(kCountDownStart));
        setIsCountDown(true);
      }
      // Asking for a reply needs an order, so polling starts only once there is one.
      if (order.hasOrder()) setIsAutoRequestTaxiOrderReply(true);
      dockAtBottom(*orderringView_);
      curView_ = orderringView_;
      break;
    case Accepted:
      setTitleBarItems("正在叫车", "返回", &GVTaxiUI::taxiOrderOKBackEvent, "取消订单", &GVTaxiUI::taxiOrderOKExitEvent);
      hideNotificationPanel();
      loadOrderOKView();
      orderOKView_->viewWithTag(kTagDistanceKnown)->setHidden(false);
      orderOKView_->viewWithTag(kTagDistanceUnknown)->setHidden(true);
      // The card is shown in addition to the docked panel and is not held in curView_, hence its
      // separate removal at the top of this method.
      if (View* card = taxiManView(); !card->superview()) {
        Rect frame = card->frame();
        frame.size.width = host.bounds().size.width;
        card->setFrame(frame);
        host.addSubview(taxiManView_);
      }
      order.setIsInTaxiModule(true);
      clearCallout();
      setMyLocationType(GVUserLocation::UserLocationTypeQuerying);
      centreOnUser();
      // The user's marker is not selected here: its bubble, asking for the position's name, widens
      // when the name comes, which is while the map fits the accepting driver and the user, and its
      // pan into sight cuts that fit short, leaving the driver off the map.
      dockAtBottom(*orderOKView_);
      curView_ = orderOKView_;
      break;
    default:
      return;
  }
  // The width is taken again on each change of state because the host may have been resized since
  // the last one.
  Rect frame = titleBar_->frame();
  frame.size.width = host.bounds().size.width;
  titleBar_->setFrame(frame);
  // The title bar must be in the host before the next step, which places the panel relative to it.
  if (!titleBar_->superview()) host.addSubview(titleBar_);
  if (curView_) host.insertSubviewBelow(curView_, titleBar_.get());
  // Told last, because dockedPanelHeight() counts a panel only once it has a superview.
  host_->dockedPanelDidChange();
}

// Relies on the enum keeping the docked states together between Confirm and Accepted. Entrance
// gives 0, although it has a panel, because that panel covers the whole host instead of docking at
// the bottom.
double GVTaxiUI::dockedPanelHeight() const {
  const bool docked = taxiUIType_ >= Confirm && taxiUIType_ <= Accepted && curView_ && curView_->superview();
  return docked ? curView_->frame().size.height : 0;
}

// ---- State 1.

void GVTaxiUI::taxiOrderInitBackEvent() {
  stopRecordingPanel();
  switchAnimation(&GVTaxiUI::backToEntrancePoint);
}

// Only posts the request to hide the taxi screen; it does not change taxiUIType_ itself.
void GVTaxiUI::backToEntrancePoint() { postShowTaxi(Value(false)); }

// Opens the settings for a verified user and the phone verification page for others. The verified
// number is also copied into the order data. Verification ends in phoneNumberVerified, the same
// path an order without a number takes.
void GVTaxiUI::taxiOrderSettings() {
  stopRecordingPanel();
  NavigationController* stack = host_ ? host_->hostNavigationController() : nullptr;
  TaxiFormScreens& forms = TaxiFormScreens::shared();
  const std::optional<std::string> phone = forms.verifiedPhone ? forms.verifiedPhone() : std::nullopt;
  if (phone) {
    GVTaxiDataMgr::sharedTaxiDataMgr().setPhoneNum(phone);
    if (!forms.settingsPage) return TaxiFormScreens::logMissing("the taxi settings page");
    if (stack) stack->pushViewController(forms.settingsPage(), true);
  } else {
    if (!forms.loginPage) return TaxiFormScreens::logMissing("the phone verification page");
    std::weak_ptr<GVTaxiUI> weak = weak_from_this();
    if (stack) stack->pushViewController(forms.loginPage([weak](const std::string& number) {
      if (auto self = weak.lock()) self->phoneNumberVerified(number);
    }), true);
  }
}

// Receives what the hold-to-talk panel reports. Code 2 is a finished voice order and leads to
// Confirm, 3 is a recording that was too short, and 4 asks for the text form. Any other code
// clears the order type, so a dropped recording does not leave a voice order behind.
void GVTaxiUI::taxiToastViewOperationType(int operation) {
  GVTaxiDataMgr& order = GVTaxiDataMgr::sharedTaxiDataMgr();
  switch (operation) {
    case 4: {
      order.setTaxiOrderType(GVTaxiDataMgr::OrderTypeText);
      TaxiFormScreens& forms = TaxiFormScreens::shared();
      if (!forms.textOrderForm) return TaxiFormScreens::logMissing("the text order form");
      std::weak_ptr<GVTaxiUI> weak = weak_from_this();
      // The form receives the start and end already in the order. After a commit it calls back,
      // and the screen moves on through updateTaxiOrderingUI.
      auto form = forms.textOrderForm(order.start(), order.end(), [weak] {
        if (auto self = weak.lock()) self->notifyTaxiOrderCommitOK();
      });
      if (NavigationController* stack = host_ ? host_->hostNavigationController() : nullptr) {
        stack->pushViewController(form, true);
      }
      break;
    }
    case 2:
      order.setTaxiOrderType(GVTaxiDataMgr::OrderTypeVoice);
      setTaxiUIType(Confirm);
      break;
    case 3:
      order.setTaxiOrderType(GVTaxiDataMgr::OrderTypeNone);
      showToast(kVoiceTooShortText, 0.5);
      break;
    default:
      order.setTaxiOrderType(GVTaxiDataMgr::OrderTypeNone);
      break;
  }
}

void GVTaxiUI::notifyTaxiOrderCommitOK() { updateTaxiOrderingUI(); }

// ---- States 2 and 3.

void GVTaxiUI::taxiOrderConfirmBackEvent() {
  setTaxiUIType(Entrance);
  hideSendingToast();
  GVTaxiDataMgr::sharedTaxiDataMgr().voiceMgr()->stopPlayVoice();
}

void GVTaxiUI::buttonTaxiConfirmEvent() { submitOrder(); }
void GVTaxiUI::buttonTaxiRetryEvent() { submitOrder(); }

// Sends the order from Confirm and Retry alike. The tip is stored before the phone check, so it is
// not lost when the user is sent to verify a number first. Without a verified number nothing is
// sent from here.
void GVTaxiUI::submitOrder() {
  GVUserActionStatistics::accumulate("I_T_S_V_O");
  GVTaxiDataMgr& order = GVTaxiDataMgr::sharedTaxiDataMgr();
  int index = 0;
  if (confirmView_) {
    if (auto* tips = dynamic_cast<TaxiTipSelector*>(confirmView_->viewWithTag(kTagTipSelector))) index = tips->selectedIndex();
  }
  // Indexes 0, 1 and 2 give 0, 5 and 10 yuan. Index 3 is set apart because the formula would give
  // 15 instead of 20. With no selector the index stays 0 and the order carries no tip.
  order.setPrice(index == 3 ? 20 : index * 5);
  TaxiFormScreens& forms = TaxiFormScreens::shared();
  const std::optional<std::string> phone = forms.verifiedPhone ? forms.verifiedPhone() : std::nullopt;
  if (!phone) {
    if (!forms.loginPage) return TaxiFormScreens::logMissing("the phone verification page");
    std::weak_ptr<GVTaxiUI> weak = weak_from_this();
    if (NavigationController* stack = host_ ? host_->hostNavigationController() : nullptr) {
      stack->pushViewController(forms.loginPage([weak](const std::string& number) {
        if (auto self = weak.lock()) self->phoneNumberVerified(number);
      }), true);
    }
    return;
  }
  order.setPhoneNum(phone);
  // A false result means no request went out, and the user is told that the location is missing.
  if (submitTaxiOrderNetRequest()) {
    showSendingToast();
  } else {
    showToast(kNoLocationText, 1);
  }
}

void GVTaxiUI::taxiOrderRetryBackEvent() { leaveOrderingStates(true); }
void GVTaxiUI::taxiOrderringBackEvent() { leaveOrderingStates(false); }

void GVTaxiUI::taxiOrderringBackEventAnimation() {
  setTaxiUIType(Closed);
  GVTaxiDataMgr::sharedTaxiDataMgr().setIsInTaxiModule(false);
  postShowTaxi(GVShowTaxiRequest::leaving());
}

// Leaves Retry or the waiting state by one of four ways, depending on whether the order has a
// context and whether the map page was pushed. A pushed page is popped, a context alone leaves
// with an animation, and with neither the taxi screen is simply asked to hide.
void GVTaxiUI::leaveOrderingStates(bool fromRetry) {
  GVTaxiDataMgr& order = GVTaxiDataMgr::sharedTaxiDataMgr();
  // Both facts are read up front because the branches below clear them in the order data.
  const bool context = order.context() != nullptr;
  const bool pushed = order.isPushMapViewController();
  if (context && pushed) {
    setTaxiUIType(Closed);
    order.setIsInTaxiModule(false);
    if (fromRetry) {
      postShowTaxi(GVShowTaxiRequest::leaving());
      if (host_) host_->popMapViewControllerAnimated(true);
    } else {
      if (host_) host_->popMapViewControllerAnimated(true);
      postShowTaxi(GVShowTaxiRequest::leaving());
    }
    order.setIsPushMapViewController(false);
    order.setContext(nullptr);
    if (fromRetry) setTaxiUIType(Closed);
  } else if (context) {
    switchAnimation(&GVTaxiUI::taxiOrderringBackEventAnimation);
    order.setContext(nullptr);
    if (fromRetry) setTaxiUIType(Closed);
  } else {
    setTaxiUIType(Closed);
    if (pushed) {
      order.setIsInTaxiModule(false);
      if (host_) host_->popMapViewControllerAnimated(true);
      postShowTaxi(GVShowTaxiRequest::leaving());
      order.setIsPushMapViewController(false);
    } else {
      backToEntrancePoint();
    }
  }
  // From the waiting state the order keeps running in the background.
  if (fromRetry) order.reset();
}

// ---- State 5.

void GVTaxiUI::popMapPageIfPushed() {
  GVTaxiDataMgr& order = GVTaxiDataMgr::sharedTaxiDataMgr();
  if (order.isPushMapViewController()) {
    if (host_) host_->popMapViewControllerAnimated(true);
    order.setIsPushMapViewController(false);
  }
}

// Hides the taxi screen but keeps the accepted order: unlike cancelling, it neither resets the
// order data nor stops the position tracking.
void GVTaxiUI::taxiOrderOKBackEvent() {
  popMapPageIfPushed();
  if (host_) {
    host_->closeOtherUI();
    host_->setUiMode(1);
  }
  setTaxiUIType(Closed);
}

void GVTaxiUI::taxiOrderOKExitEvent() {
  auto page = std::make_shared<TaxiCancelOrderViewController>();
  page->setStrOrderId(GVTaxiDataMgr::sharedTaxiDataMgr().taxiOrderID());
  std::weak_ptr<GVTaxiUI> weak = weak_from_this();
  page->setTaxiCancelOrderDelegate([weak](int result) {
    if (auto self = weak.lock()) self->onTaxiCancelOrderResult(result);
  });
  if (NavigationController* stack = host_ ? host_->hostNavigationController() : nullptr) {
    stack->pushViewController(page, true);
  }
}

// Runs when the cancel page reports back, whatever the result value. The map page is handled first
// because its flag lives in the order data, which is reset further down.
void GVTaxiUI::onTaxiCancelOrderResult(int) {
  popMapPageIfPushed();
  showToast(kCancelledText, 1);
  if (host_) {
    host_->closeOtherUI();
    host_->setUiMode(1);
  }
  GVTaxiDataMgr::sharedTaxiDataMgr().reset();
  setIsRealTimeTaxi(false);
  setTaxiUIType(Closed);
}

// Reports state 4 for the order and stops tracking the taxi. The order data stays until the user
// dismisses the alert, which then calls endAcceptedOrder.
void GVTaxiUI::buttonOnTaxiEvent() {
  submitTaxiOrderStateNetRequest(4);
  setIsRealTimeTaxi(false);
  UserDefaults::standard().setBool(KKeyTaxiSettingsIsHistoryRecRequested, false);
  lastAlert_ = std::make_shared<AlertView>("", kThanksText, weak_from_this(), std::string("返回地图"));
  // The tag tells the shared alert handler which alert was answered.
  lastAlert_->setTag(kAlertOrderEnded);
  lastAlert_->show();
}

void GVTaxiUI::buttonPhoneTaxiManEvent() {
  // Does nothing when the driver has no number or the number holds other characters. The telprompt
  // scheme asks the user before dialling.
  const auto& phone = GVTaxiDataMgr::sharedTaxiDataMgr().taxiManInfo()->phoneNum();
  if (!phone || !isDialablePhoneNumber(*phone)) return;
  Application::sharedApplication().openURL("telprompt://" + *phone);
}

// The number comes from the server and goes into a URL the application opens: digits and the
// dialling signs only, so it cannot change what the URL does.
bool GVTaxiUI::isDialablePhoneNumber(std::string_view phone) {
  // The empty check is needed because all_of is true for an empty range. "010-1234" passes, while
  // "12,34", a number with spaces or one longer than 32 characters does not.
  return !phone.empty() && phone.size() <= 32 && std::all_of(phone.begin(), phone.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-';
  });
}

void GVTaxiUI::endAcceptedOrder() {
  if (host_) {
    host_->closeOtherUI();
    host_->setUiMode(1);
  }
  GVTaxiDataMgr::sharedTaxiDataMgr().reset();
  setTaxiUIType(Closed);
  setIsRealTimeTaxi(false);
}

// The alert for an ended order closes it whichever button is pressed. The one for a driver who
// answered while the user was elsewhere acts only on button 1, and any other button leaves things
// as they are.
void GVTaxiUI::alertViewClickedButtonAtIndex(AlertView& alert, int buttonIndex) {
  if (alert.tag() == kAlertOrderEnded) {
    endAcceptedOrder();
  } else if (alert.tag() == kAlertDriverAnsweredOutside && buttonIndex == 1) {
    GVTaxiDataMgr& order = GVTaxiDataMgr::sharedTaxiDataMgr();
    // Both flags are set before the request is posted, so whoever handles it already finds them in
    // place.
    order.setIsTaximanResponseOutTaxiModule(true);
    order.setIsInTaxiModule(false);
    auto request = std::make_shared<GVShowTaxiRequest>();
    request->showtaxi = true;
    postShowTaxi(request);
  }
}
