#pragma once
// The taxi forms as the taxi screen opens them: one verification page and one settings page per
// process (pushed again and again; their fields and list stay), a fresh text order form per
// order, and the input panel of the entrance state. `openSettings` is the "个人设置" button: the
// settings page with the history asked from the server when the number is verified, the
// verification page otherwise.
//
// Main thread only.
#include <memory>

#include "taxi/forms/gv_taxi_login_delegate.hpp"
#include "taxi/forms/gv_taxi_toast_view.hpp"
#include "taxi/forms/taxi_order_view_controller.hpp"

namespace platform {
class NavigationController;
}
class TaxiLoginViewController;
class TaxiSettings2ViewController;
class GVPointInfo;

class TaxiFormPages {
 public:
  static std::shared_ptr<TaxiLoginViewController> loginViewController();
  static std::shared_ptr<TaxiSettings2ViewController> settingsViewController();

  // Pushes the settings page (and asks the history) or, without a verified number, the
  // verification page with `loginDelegate`.
  static void openSettings(platform::NavigationController& navigation, std::weak_ptr<GVTaxiLoginDelegate> loginDelegate);
  // Pushes the verification page for `loginDelegate` (an order waits for the number).
  static void openVerification(platform::NavigationController& navigation, std::weak_ptr<GVTaxiLoginDelegate> loginDelegate);
  // A text order form; start and end may be nil ("我的位置" and empty).
  static std::shared_ptr<TaxiOrderViewController> makeOrderForm(std::weak_ptr<TaxiOrderViewControllerDelegate> delegate,
                                                                 std::shared_ptr<GVPointInfo> start = nullptr,
                                                                 std::shared_ptr<GVPointInfo> end = nullptr);
  // The input panel, sized for the screen.
  static std::shared_ptr<GVTaxiToastView> makeInputPanel(std::weak_ptr<GVTaxiToastViewDelegate> delegate);
};
