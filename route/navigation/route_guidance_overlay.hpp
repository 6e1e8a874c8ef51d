#pragma once
// RouteGuidanceOverlay: the start and end markers of the navigation route ("起点", "终点"),
// following the navigation manager's result: set when a route is loaded, cleared on cancel (both
// announced by GVRouteGuidanceResultChangedNotification). Main thread only.
#include "markers/gv_overlay.hpp"
#include "platform/foundation/notification_center.hpp"
#include "route/navigation/route_navigation_data_manager.hpp"

class RouteGuidanceOverlay : public GVOverlay {
 public:
  static constexpr int kType = kRouteNavigationRouteType;

  explicit RouteGuidanceOverlay(
      std::shared_ptr<RouteNavigationDataManager> manager = RouteNavigationDataManager::defaultManager());

  int type() const override { return kType; }
  void doLoad() override;
  std::shared_ptr<GVAnnotationView> viewForAnnotation(const std::shared_ptr<GVAnnotation>& annotation,
                                                      std::shared_ptr<GVAnnotationView> reusingView) override;

 private:
  std::shared_ptr<RouteNavigationDataManager> manager_;
  platform::ObserverToken resultObserver_;
};
