/*
 * Supplies the taxi screen with the forms' views and pages, and the forms with the taxi screen's
 * order data, so that each side sees the other through an interface. Factories stored in the
 * shared TaxiFormScreens are called when the taxi screen wants a view or page. Results travel back
 * through callbacks: an operation number from the input panel, a committed order from the text
 * form, a phone number from the login page. The order adapter holds no order of its own and
 * forwards to the shared GVTaxiDataMgr.
 */
#include "app/launcher/taxi/taxi_form_plugs.hpp"

#include "platform/foundation/never_destroyed.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "taxi/forms/gv_taxi_provisions_view.hpp"
#include "taxi/forms/gv_taxi_segment.hpp"
#include "taxi/forms/gv_taxi_toast_view.hpp"
#include "taxi/forms/taxi_form_pages.hpp"
#include "taxi/forms/taxi_forms_order.hpp"
#include "taxi/forms/taxi_login_view_controller.hpp"
#include "taxi/forms/taxi_order_view_controller.hpp"
#include "taxi/forms/taxi_settings2_view_controller.hpp"
#include "taxi/forms/taxi_settings_manager.hpp"
#include "taxi/order/gv_taxi_data_mgr.hpp"
#include "taxi/screens/taxi_form_screens.hpp"
#include "taxi/screens/taxi_notifications.hpp"

using namespace platform;

namespace {

// The input panel inside the taxi screen's panel slot: the panel fills it, its touches pass
// through where it has nothing, and its operations reach the taxi screen.
class InputPanel final : public TaxiInputPanel, public GVTaxiToastViewDelegate {
 public:
  // Starts without a size; layoutSubviews later hands whatever bounds the owner gives it on to the
  // panel.
  InputPanel() : TaxiInputPanel(Rect()) {}
  // Separate from the constructor because shared_from_this() needs a shared_ptr that already owns
  // the object. Must run once before the panel is handed out: layout, touch tests and
  // setIsShowToast use panel_ without a null test.
  void attach() {
    panel_ = TaxiFormPages::makeInputPanel(std::static_pointer_cast<InputPanel>(shared_from_this()));
    panel_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    panel_->setFrame(bounds());
    addSubview(panel_);
  }
  void setIsShowToast(bool show) override { panel_->setIsShowToast(show); }
  void setOperationHandler(OperationHandler handler) override { handler_ = std::move(handler); }
  void taxiToastViewOperationType(GVTaxiToastView&, int operation) override {
    // Operations that arrive before a handler is set are dropped.
    if (handler_) handler_(operation);
  }
  void layoutSubviews() override { panel_->setFrame(bounds()); }
  bool pointInside(Point point, const Event* event) const override {
    // The point arrives in this view's coordinates and must be converted, since the panel tests it
    // against its own.
    return panel_->pointInside(convertPointToView(point, panel_.get()), event);
  }
  GVTaxiToastView* panel() const { return panel_.get(); }

 private:
  std::shared_ptr<GVTaxiToastView> panel_;
  OperationHandler handler_;
};

// The forms' tip selector in the confirm panel.
class TipSelector final : public TaxiTipSelector {
 public:
  TipSelector() : TaxiTipSelector(Rect()) {
    // Made at its own width, so that no segment is squeezed or cut.
    segment_ = std::make_shared<GVTaxiSegment>(Rect(0, 0, GVTaxiSegment::naturalWidth(), TaxiTipSelector::kHeight));
    segment_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    addSubview(segment_);
  }
  // The segment alone holds the selection; with no copy here, a tap on it and a call from the taxi
  // screen cannot leave two different values.
  int selectedIndex() const override { return segment_->selectedIndex(); }
  void setSelectedIndex(int index, bool animated) override { segment_->setSelectedIndex(index, animated); }
  void layoutSubviews() override { segment_->setFrame(bounds()); }
  Size sizeThatFits(Size size) const override { return segment_->sizeThatFits(size); }

 private:
  std::shared_ptr<GVTaxiSegment> segment_;
};

// A text order form that tells the taxi screen once its order went out.
class ScreenOrderForm final : public TaxiOrderViewController, public TaxiOrderViewControllerDelegate {
 public:
  // The form serves as its own delegate, so the commit notice comes back to this object and is
  // passed on through committed_. An empty callback is allowed.
  explicit ScreenOrderForm(std::function<void()> committed) : committed_(std::move(committed)) {}
  void notifyTaxiOrderCommitOK() override {
    if (committed_) committed_();
  }

 private:
  std::function<void()> committed_;
};

// The verification page's delegate while the taxi screen waits for a number.
class VerifiedRelay final : public GVTaxiLoginDelegate {
 public:
  std::function<void(const std::string&)> verified;
  void phoneNumberVerified(const std::string& phone) override {
    // The callback stays set after the call, so a second verification would report to the same
    // receiver again.
    if (verified) verified(phone);
  }
};
std::shared_ptr<VerifiedRelay>& verifiedRelay() {
  // One relay serves all login pages and is not destroyed at exit, so it outlives each page it is
  // given to.
  static NeverDestroyed<std::shared_ptr<VerifiedRelay>> relay(std::make_shared<VerifiedRelay>());
  return *relay;
}

// The forms' view of the order: the taxi screen's order data.
class ScreenOrder final : public TaxiFormsOrder {
 public:
  // Fetched anew for each call, so the adapter holds no pointer or copy that could go stale.
  static GVTaxiDataMgr& data() { return GVTaxiDataMgr::sharedTaxiDataMgr(); }
  int taxiOrderType() const override { return data().taxiOrderType(); }
  void setTaxiOrderType(int type) override { data().setTaxiOrderType(type); }
  std::shared_ptr<GVPointInfo> start() const override { return data().start(); }
  void setStart(std::shared_ptr<GVPointInfo> point) override { data().setStart(std::move(point)); }
  std::shared_ptr<GVPointInfo> end() const override { return data().end(); }
  void setEnd(std::shared_ptr<GVPointInfo> point) override { data().setEnd(std::move(point)); }
  int price() const override { return data().price(); }
  void setPrice(int tip) override { data().setPrice(tip); }
  // The forms have no notion of an unset number, so a missing one reads as an empty string. The
  // setter does the reverse: setPhoneNum("") stores nullopt, and phoneNum() then returns "" again.
  std::string phoneNum() const override { return data().phoneNum().value_or(""); }
  void setPhoneNum(std::string phone) override {
    // The condition is evaluated before either branch, so the emptiness test sees the text before
    // it is moved.
    data().setPhoneNum(phone.empty() ? std::nullopt : std::optional<std::string>(std::move(phone)));
  }
  std::string taxiOrderID() const override { return data().taxiOrderID().value_or(""); }
  void setTaxiOrderID(std::string id) override {
    // Same mapping as for the phone number: an empty id clears the order's id instead of storing
    // an empty string.
    data().setTaxiOrderID(id.empty() ? std::nullopt : std::optional<std::string>(std::move(id)));
  }
  int infoTaximanNum() const override { return data().infoTaximanNum(); }
  void setInfoTaximanNum(int count) override { data().setInfoTaximanNum(count); }
  int infoTaximanMaxNum() const override { return data().infoTaximanMaxNum(); }
  void setInfoTaximanMaxNum(int count) override { data().setInfoTaximanMaxNum(count); }
  bool isInTaxiModule() const override { return data().isInTaxiModule(); }
  void setIsInTaxiModule(bool inside) override { data().setIsInTaxiModule(inside); }
  void setIsPushMapViewController(bool pushed) override { data().setIsPushMapViewController(pushed); }
  bool hasContext() const override { return data().context() != nullptr; }
  void clearContext() override { data().setContext(nullptr); }
  void startRecordVoice() override { data().voiceMgr()->startRecordVoice(); }
  void stopRecordVoice() override { data().voiceMgr()->stopRecordVoice(); }
  void showTaxiScreenAfterRouteOrder(NavigationController* navigation) override;
};

}  // namespace

// With the order's id set, the main screen's answer to {"showtaxi": YES} is the taxi mode with the
// map brought forward over the stack (and the order data told so).
void ScreenOrder::showTaxiScreenAfterRouteOrder(NavigationController*) {
  // The navigation argument is not used: the request goes out as a notification, and its observers
  // do the switching. The order's id must therefore be set before this is called.
  auto request = std::make_shared<GVShowTaxiRequest>();
  request->showtaxi = true;
  NotificationCenter::defaultCenter().post(GVShowTaxiNotification, request);
}

void plugTaxiFormPages() {
  TaxiFormsOrder::setShared(std::make_shared<ScreenOrder>());
  TaxiFormScreens& hooks = TaxiFormScreens::shared();
  hooks.inputPanel = [] {
    auto panel = std::make_shared<InputPanel>();
    panel->attach();
    return std::static_pointer_cast<TaxiInputPanel>(panel);
  };
  hooks.tipSelector = [] { return std::static_pointer_cast<TaxiTipSelector>(std::make_shared<TipSelector>()); };
  hooks.textOrderForm = [](std::shared_ptr<GVPointInfo> start, std::shared_ptr<GVPointInfo> end,
                           std::function<void()> committed) {
    auto form = std::make_shared<ScreenOrderForm>(std::move(committed));
    // The form is its own delegate, so a strong reference stored in it would be a cycle that keeps
    // it alive for good.
    form->setDelegate(std::weak_ptr<ScreenOrderForm>(form));
    form->setStartPoint(std::move(start));
    form->setEndPoint(std::move(end));
    return std::static_pointer_cast<ViewController>(form);
  };
  hooks.loginPage = [](std::function<void(const std::string&)> verified) {
    // With a single relay the latest caller wins: opening a second login page replaces the first
    // one's callback, and a page still open would then report to the new receiver.
    verifiedRelay()->verified = std::move(verified);
    auto page = TaxiFormPages::loginViewController();
    page->setTaxiLoginDelegate(verifiedRelay());
    return std::static_pointer_cast<ViewController>(page);
  };
  hooks.settingsPage = [] {
    auto page = TaxiFormPages::settingsViewController();
    // The view is asked for before the history request goes out, and the result is dropped: the
    // call is made for its effect alone.
    page->view();
    page->reqHistoryRecFromServer();
    return std::static_pointer_cast<ViewController>(page);
  };
  hooks.provisionsView = [](const Rect& bounds, const void* observer) {
    auto terms = std::make_shared<GVTaxiProvisionsView>(bounds, observer);
    std::weak_ptr<GVTaxiProvisionsView> weak = terms;
    // The reset callback travels with the view. A strong capture would keep the view alive as long
    // as the callback; with the weak one, a reset after the view is gone does nothing.
    return TaxiTermsPage{terms, [weak] {
                           if (auto made = weak.lock()) made->resetContentViewOffset();
                         }};
  };
  hooks.verifiedPhone = []() -> std::optional<std::string> {
    const TaxiSettingsManager& settings = TaxiSettingsManager::getInstance();
    // Both conditions count: a number whose verified flag is off gives nullopt, and so does a set
    // flag with an empty number. A caller that gets a value can rely on it not being empty.
    if (!settings.bIsVerified() || settings.strVerifiedPhoneNum().empty()) return std::nullopt;
    return settings.strVerifiedPhoneNum();
  };
}

void unplugTaxiFormPages() {
  TaxiFormsOrder::setShared(nullptr);
  TaxiFormScreens& hooks = TaxiFormScreens::shared();
  // Clearing the hooks below stops new views and pages from being made; those already handed out
  // stay with their holders.
  hooks.inputPanel = nullptr;
  hooks.tipSelector = nullptr;
  hooks.textOrderForm = nullptr;
  hooks.loginPage = nullptr;
  hooks.settingsPage = nullptr;
  hooks.provisionsView = nullptr;
}
