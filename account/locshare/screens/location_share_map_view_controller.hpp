#pragma once
// LocationShareMapViewController: the banner over the map while a share is shown there: a bar with
// "返回" (leave the share map), the title "实时位置共享" and "断开共享" (asks, then closes the
// session), and below it the distance to the friend on seven rolling digit wheels
// (rolling_distance_digits.hpp), or the notice that the friend follows without the app.
//
// A wheel is a window one digit high over two labels, the digit shown and the one under it: a
// step puts the next digit under, slides both up by one digit's height in kStepSeconds (a view
// animation, so it runs on the application's clock), then puts them back with the new digit on
// top, and takes the next step. A new distance first settles every wheel on the one it was
// rolling to.
//
// Made by the main map screen; main thread only.
#include <array>
#include <memory>
#include <vector>

#include "account/locshare/location_share_data_manager.hpp"
#include "account/locshare/rolling_distance_digits.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/view_controller.hpp"
#include "widgets/gv_navigation_bar.hpp"

class LocationShareMapViewController : public platform::ViewController, public platform::AlertViewDelegate {
 public:
  static constexpr double kHeight = 84;
  static constexpr double kBannerHeight = 52;
  static constexpr double kBannerHeightWithoutClient = 82;
  static constexpr double kStepSeconds = 0.5;
  static constexpr double kDigitHeight = 24;
  static constexpr double kDigitWidth = 20;

  explicit LocationShareMapViewController(std::shared_ptr<LocationShareDataManager> manager = nullptr);

  void loadView() override;
  void viewDidLoad() override;

  void back();
  void stop();
  void setWapUI(bool friendWithoutClient);
  // GVUpdateDistanceLocationShareNotification: rolls the wheels to the new distance.
  void updateDistance(double meters);

  // The digits the seven wheels show now, units first (-1: blank).
  std::array<int, DistanceRollPlan::kWheels> shownDigits() const { return digits_; }
  // The text of the wheels as read from the highest shown digit ("21"; "" when blank).
  std::string distanceText() const;
  int nOldDistance() const { return nOldDistance_; }
  // The wheels' labels: the digit shown and the one under it (units first).
  platform::ImageView* imgNum(int wheel) const { return wheels_[wheel].get(); }
  platform::ImageView* imgNumBelow(int wheel) const { return below_[wheel].get(); }
  // The digit a wheel shows (-1: none) and the one sliding in under it (-1: at rest).
  int shownDigit(int wheel) const { return digits_[wheel]; }
  int comingDigit(int wheel) const { return comingDigits_[wheel]; }
  // Whether a wheel is sliding now.
  bool isRolling(int wheel) const { return rolling_[wheel]; }
  platform::Label* wapNotice() const { return labWapClient_.get(); }
  platform::View* bgView() const { return bgView_.get(); }
  GVNavigationBar* navigationBar() const { return navigationBar_.get(); }
  const std::shared_ptr<platform::AlertView>& stopAlert() const { return stopAlert_; }
  void alertViewClickedButtonAtIndex(platform::AlertView& alertView, int buttonIndex) override;

 private:
  void showDigit(int wheel, int digit);
  // Slides the wheel to steps[index], then on to the next.
  void runSteps(int wheel, std::vector<int> steps, size_t index);
  // Back to rest: the digit label in the window, the one under it below.
  void restWheel(int wheel);

  std::shared_ptr<LocationShareDataManager> manager_;
  std::shared_ptr<GVNavigationBar> navigationBar_;
  std::shared_ptr<platform::View> bgView_;
  std::shared_ptr<platform::Label> labWapClient_;
  std::array<std::shared_ptr<platform::ImageView>, DistanceRollPlan::kWheels> wheels_, below_;
  std::array<int, DistanceRollPlan::kWheels> digits_{-1, -1, -1, -1, -1, -1, -1};
  std::array<int, DistanceRollPlan::kWheels> comingDigits_{-1, -1, -1, -1, -1, -1, -1};
  // A roll's generation per wheel: a slide that ends after a newer roll began does nothing.
  std::array<uint64_t, DistanceRollPlan::kWheels> generation_{};
  std::array<bool, DistanceRollPlan::kWheels> rolling_{};
  std::shared_ptr<platform::AlertView> stopAlert_;
  int nOldDistance_ = -1;
  platform::ObserverToken distance_;
};
