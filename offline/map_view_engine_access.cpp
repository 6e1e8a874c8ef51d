/*
 * Forwards the offline manager's requests to the default map view, which is looked up at each
 * call, so no pointer to a view is kept between calls.
 */
#include "offline/map_view_engine_access.hpp"

#include "map/view/gv_map_view.hpp"
#include "platform/foundation/run_loop.hpp"

void MapViewEngineAccess::lockEngine() {
  if (GVMapView* view = GVMapView::defaultMapView()) view->lockEngine();
}

void MapViewEngineAccess::unlockEngine() {
  if (GVMapView* view = GVMapView::defaultMapView()) view->unlockEngine();
}

void MapViewEngineAccess::clearCache() {
  if (GVMapView* view = GVMapView::defaultMapView()) view->clearCache();
}

std::optional<std::string> MapViewEngineAccess::currentCity() {
  std::optional<std::string> city;
  // The block writes to a local by reference, so the call has to wait until it has run; the final
  // true asks for that.
  platform::performOnMainThread(
      [this, &city] {
        // A plugged-in query decides alone: when it returns nothing, the map view's name is not
        // tried.
        if (cityName_) {
          city = cityName_();
          return;
        }
        GVMapView* view = GVMapView::defaultMapView();
        if (!view) return;
        std::string name = view->currentCity();
        if (!name.empty()) city = std::move(name);
      },
      true);
  return city;
}
