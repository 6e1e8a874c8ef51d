#pragma once
// RouteNavigationViewController: the turn-by-turn screen over the top of the map during car
// navigation. The navigation manager's one delegate: it shows the next manoeuvre (icon, distance,
// road), the road driven, the distance left, the camera, toll and service-area signs, the junction
// picture near junctions that have one, the calculating, ready and arrival panels, and speaks the
// engine's prompts and its own notices. Its view lets touches through where it shows nothing, so
// the map below stays usable. Main thread only.
#include <memory>
#include <string>

#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/view_controller.hpp"
#include "route/navigation/route_navigation_data_manager.hpp"
#include "widgets/gv_toast_view.hpp"

inline constexpr const char* kGVRouteReCalculateFinishedNotification = "GVRouteReCalculateFinishedNotification";

class RouteNavigationViewController : public platform::ViewController,
                                      public RouteNavigationDelegate,
                                      public platform::AlertViewDelegate {
 public:
  // The manoeuvre panel and the current-road strip below it end above the main screen's traffic
  // button, which navigation puts 110 points down.
  static constexpr double kPanelHeight = 80;
  static constexpr double kRoadPanelHeight = 26;
  static constexpr int kArrivalAlertTag = 2;
  static constexpr int kRecalculationAttempts = 5;

  explicit RouteNavigationViewController(
      std::shared_ptr<RouteNavigationDataManager> manager = RouteNavigationDataManager::defaultManager());
  ~RouteNavigationViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  void layoutViewForOrientation(platform::InterfaceOrientation orientation);

  // RouteNavigationDelegate.
  void didUpdateEvent(const _RouteGuidanceEventPoint& event, const _RouteGuidanceAccessoryPoint& accessory) override;
  int32_t didCallback(int32_t code, void* param) override;
  void routeCalculateStart() override;
  void routeCalculateFinished() override;
  void routeCalculateFailed() override;
  void routeReCalculateStart() override;
  void routeReCalculateFinished() override;
  void routeReCalculateFailed() override;
  void routeCalculateCanceled() override;
  void routeCalculateNoResult() override;

  bool playTTSWithText(const std::string& text);
  bool playTTSWithData(const RGChar* text);
  // "text,what to do": check the network when it is down, else try again later.
  static std::string netErrorText(const std::string& text);
  void playNetErrorAlertWithText(const std::string& text);
  static std::string distanceToProString(int32_t metres);
  void adjustLabelFont();
  void hideAllViews();
  void updateSimilarView();
  void showEnlargementViewAnimated(bool animated);
  void hideEnlargementViewAnimated(bool animated);
  void alertViewDidDismissWithButtonIndex(platform::AlertView& alertView, int buttonIndex) override;

  // The manoeuvre icon of an engine action; empty for actions without one.
  static std::string intersectionImageName(int32_t action);
  // The sign of a roadside item, falling back to the camera sign when the image is not shipped.
  static std::string accessoryImageName(const _RouteGuidanceAccessoryPoint& accessory);
  // Failed recalculations since launch (every fifth gives up).
  static int failedRecalculations();
  static void resetFailedRecalculationsForTesting();

  platform::ImageView* intersectionImageView() const { return intersectionImageView_.get(); }
  platform::Label* nextRoadLabel() const { return nextRoadLabel_.get(); }
  platform::Label* distanceLabel() const { return distanceLabel_.get(); }
  platform::Label* currentRoadLabel() const { return currentRoadLabel_.get(); }
  platform::Label* totalDistanceLabel() const { return totalDistanceLabel_.get(); }
  platform::ImageView* accessoryImageView() const { return accessoryImageView_.get(); }
  platform::View* rightView() const { return rightView_.get(); }
  platform::View* startView() const { return startView_.get(); }
  platform::View* trafficView() const { return trafficView_.get(); }
  platform::View* completionView() const { return completionView_.get(); }
  platform::View* destinationView() const { return destinationView_.get(); }
  platform::View* containerView() const { return containerView_.get(); }
  platform::View* enlargementView() const { return enlargementView_.get(); }
  platform::View* smallTrafficView() const { return smallTrafficView_.get(); }
  platform::View* currentRoadPanel() const { return currentRoadPanel_.get(); }
  GVToastView* currentToastView() const { return currentToastView_.get(); }
  platform::AlertView* arrivalAlert() const { return arrivalAlert_.get(); }

 private:
  std::string destinationName() const;
  void setScale(int level);
  void dropToast();

  std::shared_ptr<RouteNavigationDataManager> manager_;
  std::shared_ptr<platform::ImageView> intersectionImageView_;
  std::shared_ptr<platform::Label> nextRoadLabel_;
  std::shared_ptr<platform::Label> distanceLabel_;
  std::shared_ptr<platform::Label> currentRoadLabel_;
  std::shared_ptr<platform::Label> totalDistanceLabel_;
  std::shared_ptr<platform::ImageView> accessoryImageView_;
  std::shared_ptr<platform::View> rightView_;
  std::shared_ptr<platform::View> currentRoadPanel_;
  std::shared_ptr<platform::View> startView_;
  std::shared_ptr<platform::View> trafficView_;
  std::shared_ptr<platform::View> completionView_;
  std::shared_ptr<platform::View> destinationView_;
  std::shared_ptr<platform::View> smallTrafficView_;
  std::shared_ptr<platform::View> containerView_;
  std::shared_ptr<platform::View> enlargementView_;
  std::shared_ptr<GVToastView> currentToastView_;
  std::shared_ptr<platform::AlertView> arrivalAlert_;
};
