// Taxi ordering over the main map: the taxi screen this screen owns, its overlay, and the
// answers to GVShowTaxiNotification.
#include "app/shell/base_view_controller.hpp"
#include "app/shell/base_view_ui_mode.hpp"
#include "app/shell/main_screen_reset.hpp"
#include "core/ui/reverse_animated.hpp"
#include "platform/foundation/notification_center.hpp"
#include "taxi/order/gv_taxi_data_mgr.hpp"
#include "taxi/screens/gv_taxi_ui.hpp"
#include "taxi/screens/taxi_notifications.hpp"

using namespace platform;

namespace {

// This screen as the taxi screen reaches it.
class MainScreenTaxiHost final : public TaxiHostScreen {
 public:
  explicit MainScreenTaxiHost(BaseViewController& screen) : screen_(screen) {}
  View& hostView() override { return *screen_.view(); }
  NavigationController* hostNavigationController() override { return screen_.navigationController(); }
  void closeOtherUI() override { ::closeOtherUI(screen_); }
  void setUiMode(int mode) override { screen_.setUiMode(mode); }
  void popMapViewControllerAnimated(bool animated) override {
    if (NavigationController* navigation = screen_.navigationController()) {
      ReverseAnimated::popMapViewControllerAnimated(*navigation, animated);
    }
  }
  void dockedPanelDidChange() override {
    NotificationCenter::defaultCenter().post(GVHandleBaseViewUIUpdateNotification);
  }

 private:
  // Not owning: the screen keeps this host in taxiHost_, so the reference is good for the host's
  // whole life.
  BaseViewController& screen_;
};

}  // namespace

void BaseViewController::observeTaxiNotifications() {
  observers_.push_back(NotificationCenter::defaultCenter().addObserver(
      GVShowTaxiNotification, [this](const Notification& n) { handleShowTaxiNotification(n.object); }));
}

// Makes the taxi screen on first use. The host comes first because the taxi screen gets only a raw
// pointer to it, which taxiHost_ keeps valid. After releaseTaxiUI() the next call makes a fresh
// pair.
const std::shared_ptr<GVTaxiUI>& BaseViewController::taxiUI() {
  if (!taxiUI_) {
    taxiHost_ = std::make_unique<MainScreenTaxiHost>(*this);
    taxiUI_ = std::make_shared<GVTaxiUI>();
    taxiUI_->setBaseViewController(taxiHost_.get());
    taxiUI_->setTaxiOverlay(taxiOverlay_);
  }
  return taxiUI_;
}

// The three flags are cleared before the reference is dropped, since another shared owner could
// keep the taxi screen alive. The host goes last because the taxi screen was given its raw
// address.
void BaseViewController::releaseTaxiUI() {
  if (!taxiUI_) return;
  taxiUI_->setIsCountDown(false);
  taxiUI_->setIsAutoRequestTaxiOrderReply(false);
  taxiUI_->setIsRealTimeTaxi(false);
  taxiUI_.reset();
  taxiHost_.reset();
}

// The first value is true if the response flag is set or a phone number is present; either is
// enough. The second tells only whether there is an order.
UIModeTaxiOrderState BaseViewController::taxiOrderState() {
  GVTaxiDataMgr& order = GVTaxiDataMgr::sharedTaxiDataMgr();
  return {order.isTaximanResponseOutTaxiModule() || order.taxiManInfo()->phoneNum().has_value(), order.hasOrder()};
}

void BaseViewController::setTaxiUIType(int type) {
  // Closing a taxi screen that was never made makes none.
  if (type == 0 && !taxiUI_) return;
  // Any type but 0 may make the taxi screen here. Before the view has loaded the call is dropped,
  // not kept for later.
  if (isViewLoaded()) taxiUI()->setTaxiUIType(type);
}

void BaseViewController::submitTaxiServiceCheckNetRequest() {
  if (isViewLoaded()) taxiUI()->submitTaxiServiceCheckNetRequest();
}

void BaseViewController::setTaxiOverlayHidden(bool hidden) {
  if (taxiOverlay_) taxiOverlay_->setHidden(hidden);
}

// Takes two kinds of object: a number, where true opens taxi mode and false leaves it, or a shared
// GVShowTaxiRequest. std::any_cast matches the exact type only, so any other object is ignored, as
// is a null request.
void BaseViewController::handleShowTaxiNotification(const std::any& object) {
  GVTaxiDataMgr& order = GVTaxiDataMgr::sharedTaxiDataMgr();
  if (const auto* number = std::any_cast<Value>(&object); number && number->isNumber()) {
    if (number->asBool()) return setUiMode(BaseViewUIModeTaxi);
    if (order.isTaximanResponseOutTaxiModule()) {
      setTaxiUIType(0);
      setTaxiOverlayHidden(true);
      setClickAnnotationEnabled(true);
      closeOtherUI(*this);
      setUiMode(BaseViewUIModeMain);
      // Cleared last, after the mode change, because taxiOrderState() reads this flag.
      order.setIsTaximanResponseOutTaxiModule(false);
    } else {
      if (NavigationController* navigation = navigationController()) {
        ReverseAnimated::popMapViewControllerAnimated(*navigation, true);
      }
      restoreUiMode();
    }
    return;
  }
  const auto* request = std::any_cast<std::shared_ptr<GVShowTaxiRequest>>(&object);
  if (!request || !*request) return;
  if (!(*request)->showtaxi) return restoreUiMode();
  // An existing order wins: taxi mode opens and the new request is not stored. The map is pushed
  // only when two or more controllers are stacked, so a lone root gets no push and the flag stays
  // untouched.
  if (order.hasOrder()) {
    setUiMode(BaseViewUIModeTaxi);
    NavigationController* navigation = navigationController();
    if (navigation && navigation->viewControllers().size() >= 2) {
      ReverseAnimated::pushMapViewControllerAnimated(*navigation, true);
      order.setIsPushMapViewController(true);
    }
    return;
  }
  order.setContext(*request);
  const std::shared_ptr<GVTaxiUI>& taxi = taxiUI();
  TaxiFormScreens& forms = TaxiFormScreens::shared();
  if (forms.textOrderForm) {
    // Weak, so an open form does not keep the taxi screen alive; a commit after that screen is
    // gone does nothing.
    std::weak_ptr<GVTaxiUI> weak = taxi;
    auto form = forms.textOrderForm((*request)->startpoint, (*request)->endpoint, [weak] {
      if (auto ui = weak.lock()) ui->notifyTaxiOrderCommitOK();
    });
    if (NavigationController* navigation = navigationController()) navigation->pushViewController(form, true);
  } else {
    TaxiFormScreens::logMissing("the text order form");
  }
  taxi->setIsAutoRequestTaxiOrderReply(false);
  taxi->setIsCountDown(false);
  taxi->setIsRealTimeTaxi(false);
}
