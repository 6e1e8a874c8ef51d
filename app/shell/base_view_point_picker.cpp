// The main map screen's part of picking a route end on the map: the picker lies over the map in
// its UI mode; a cancel returns to the screens it came from, a pick drops the end edit screen from
// them and hands the point to the route search screen underneath.
#include "app/shell/base_view_controller.hpp"
#include "app/shell/base_view_ui_mode.hpp"
#include "core/ui/reverse_animated.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "route/search/gv_route_edit_view_controller.hpp"
#include "route/search/gv_route_search_view_controller.hpp"

using namespace platform;

void BaseViewController::showPointPicker() {
  if (!pointPicker_) {
    pointPicker_ = std::make_shared<GVMapPointPickerViewController>();
    pointPicker_->setDelegate(this);
    pointPicker_->view()->setFrame(view()->bounds());
    pointPicker_->setCentreToMapPoint([this](Point centre) {
      GVMapView* map = mapView();
      if (!map || !pointPicker_) return _ZGMapPoint{};
      return map->devToGeo(pointPicker_->view()->convertPointToView(centre, map));
    });
  }
  pointPicker_->view()->setFrame(view()->bounds());
  view()->addSubview(pointPicker_->view());
  pointPicker_->mapPositionChanged(true);
}

void BaseViewController::removePointPicker() {
  if (pointPicker_) pointPicker_->view()->removeFromSuperview();
}

void BaseViewController::pickerViewControllerDidCancel(GVMapPointPickerViewController&) {
  if (auto* navigation = navigationController()) ReverseAnimated::popMapViewControllerAnimated(*navigation, true);
  restoreUiMode();
}

void BaseViewController::pickerViewControllerDidPickItem(GVMapPointPickerViewController&,
                                                         const std::shared_ptr<GVPointInfo>& point) {
  auto stacked = stackedViewControllers();
  if (!stacked.empty() && std::dynamic_pointer_cast<GVRouteEditViewController>(stacked.back())) stacked.pop_back();
  setStackedViewControllers(stacked);
  std::shared_ptr<GVRouteSearchViewController> routeSearch;
  if (!stacked.empty()) routeSearch = std::dynamic_pointer_cast<GVRouteSearchViewController>(stacked.back());
  // The route tab's page lies in the tab area, not on the stack: it gets the point while it is
  // the page the tab area shows.
  if (!routeSearch) {
    ViewController* tab = existingTabScreen(TablebarIdRoute);
    if (tab && tab->isViewLoaded() && view()->viewWithTag(kTabAreaTag) == tab->view().get()) {
      routeSearch = std::dynamic_pointer_cast<GVRouteSearchViewController>(tab->shared_from_this());
    }
  }
  if (routeSearch) routeSearch->didPickItem(point);
  if (auto* navigation = navigationController()) ReverseAnimated::popMapViewControllerAnimated(*navigation, false);
  restoreUiMode();
}
