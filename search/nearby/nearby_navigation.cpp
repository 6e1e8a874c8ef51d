/*
 * Finds the navigation controller that a nearby screen works on and the place its searches are
 * centred on.
 */
#include "search/nearby/nearby_navigation.hpp"

#include <algorithm>

#include "core/coordinate_transformer.hpp"
#include "map/view/gv_map_view.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/window.hpp"

using namespace platform;

namespace {
constexpr const char* kMapCentreName = "地图中心点";
}

// The screen's own controller wins. The result is null when there is no key window or its root is
// of another kind, so callers must check it.
NavigationController* nearbyNavigationController(const ViewController& screen) {
  if (NavigationController* own = screen.navigationController()) return own;
  Window* window = Application::sharedApplication().keyWindow();
  return window ? dynamic_cast<NavigationController*>(window->rootViewController()) : nullptr;
}

bool isInNavigationStack(const NavigationController& navigation, const ViewController* screen) {
  const auto& stack = navigation.viewControllers();
  return std::any_of(stack.begin(), stack.end(), [screen](const auto& c) { return c.get() == screen; });
}

std::shared_ptr<JsonPOIInfo> currentNearbyCentre() {
  GVMapView* map = GVMapView::defaultMapView();
  if (!map) return nullptr;
  // The user's place counts only while the map also calls the location valid; otherwise the map's
  // centre is taken.
  if (auto user = map->userLocation(); user && map->userLocationValid()) return user;
  const _ZGMapPoint point = map->centerCoordinate();
  // The map works in client units while the record's pointx and pointy hold server units, hence
  // the conversion.
  auto centre = JsonPOIInfo::initWithContent(Value::dictionary({
      {"name", Value(kMapCentreName)},
      {"pointx", Value(CoordinateTransformer::clientToServerX(point.x))},
      {"pointy", Value(CoordinateTransformer::clientToServerY(point.y))},
  }));
  centre->setName(kMapCentreName);
  return centre;
}
