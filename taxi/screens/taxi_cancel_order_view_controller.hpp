#pragma once
// The page on which the user cancels an accepted order and says why. Each reason sends the
// order's result state (4 no longer needed, 5 a complaint about the driver, 6 agreed with the
// driver) and hands back to the taxi screen with the reply's code, which ends the order
// whatever it is. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/gv_connection_item.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/view_controller.hpp"
#include "taxi/screens/taxi_form_screens.hpp"
#include "widgets/gv_navigation_bar.hpp"
#include "widgets/gv_toast_view.hpp"

class TaxiCancelOrderViewController : public platform::ViewController, public GVConnectionItemDelegate {
 public:
  static constexpr int kCodeSetResult = 250;
  static constexpr int kStateNoNeed = 4, kStateComplaintDriver = 5, kStateConfirmWithDriver = 6;

  ~TaxiCancelOrderViewController() override;

  const std::optional<std::string>& strOrderId() const { return strOrderId_; }
  void setStrOrderId(std::optional<std::string> id) { strOrderId_ = std::move(id); }
  // Told the result code: the reply's "iErrNo", or -1 when there was no order to cancel.
  using CancelDelegate = std::function<void(int result)>;
  void setTaxiCancelOrderDelegate(CancelDelegate delegate) { delegate_ = std::move(delegate); }

  void loadView() override;
  void viewDidLoad() override;
  void handleBackButton();
  void handleCancelNoNeedButton() { sendCancelOrderRequest(kStateNoNeed); }
  void handleCancelComplainDriverButton() { sendCancelOrderRequest(kStateComplaintDriver); }
  void handleCancelConfirmWithDriverButton() { sendCancelOrderRequest(kStateConfirmWithDriver); }
  void handleProvisionsButton();
  void sendCancelOrderRequest(int state);

  void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) override;
  void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item,
                                      const platform::Error& error) override;

  platform::Button* btnNoNeed() const { return btnNoNeed_.get(); }
  platform::Button* btnComplaintDriver() const { return btnComplaintDriver_.get(); }
  platform::Button* btnConfirmWithDriver() const { return btnConfirmWithDriver_.get(); }
  const std::shared_ptr<platform::AlertView>& lastAlert() const { return lastAlert_; }
  // The page's own toast of a cancel the server confirmed; null before one.
  const std::shared_ptr<GVToastView>& lastToast() const { return toast_; }

 private:
  void finish(int result, bool animated);

  std::optional<std::string> strOrderId_;
  CancelDelegate delegate_;
  std::shared_ptr<GVNavigationBar> navigationBar_;
  std::shared_ptr<platform::Button> btnComplaintDriver_, btnConfirmWithDriver_, btnNoNeed_;
  TaxiTermsPage provisionsView_;
  std::shared_ptr<platform::AlertView> lastAlert_;
  std::shared_ptr<GVToastView> toast_;
};
