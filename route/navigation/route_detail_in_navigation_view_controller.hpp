#pragma once
// RouteDetailInNavigationViewController: the route being driven as a car route card with its step
// list, over the whole main screen during navigation. The main screen keeps one and reopens it;
// "返回" removes its view. Main thread only.
#include <memory>

#include "platform/ui/view_controller.hpp"
#include "route/cards/car_route_detail_header_view_controller.hpp"
#include "route/model/json_route.hpp"
#include "widgets/gv_navigation_bar.hpp"

class RouteDetailInNavigationViewController : public platform::ViewController {
 public:
  void loadView() override;
  void viewDidLoad() override;

  const std::shared_ptr<JsonRoute>& route() const { return route_; }
  // Passed on to the card once the view is loaded.
  void setRoute(std::shared_ptr<JsonRoute> route);
  void changeCurrentCardViewController();
  void handleBackButton();

  GVNavigationBar* navigationBar() const { return navigationBar_.get(); }
  CarRouteDetailHeaderViewController* carRouteDetailInNavigation() const { return card_.get(); }

 private:
  std::shared_ptr<JsonRoute> route_;
  std::shared_ptr<GVNavigationBar> navigationBar_;
  std::shared_ptr<CarRouteDetailHeaderViewController> card_;
};
