/*
 * Holds the one shared set of application hooks that the place cards call, with small helpers for
 * logging, cache placeholders, button colours and route search. The route helper reads the hooks
 * afresh at each call, so one plugged in later takes effect at the next tap.
 */
#include "search/cards/place_card_services.hpp"

#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "search/point_info_from_json_poi_info.hpp"

PlaceCardServices& PlaceCardServices::shared() {
  static platform::NeverDestroyed<PlaceCardServices> services;
  return *services;
}

// Assigns an empty value over the shared object, so references already taken from shared() stay
// valid.
void PlaceCardServices::resetForTesting() { shared() = PlaceCardServices(); }

void logFeatureMissing(const char* what) {
  platform::logf(platform::LogLevel::Info, "PlaceCards", "%s is not in this build", what);
}

bool isPlaceCardPending(const std::any& value) { return value.type() == typeid(PlaceCardPending); }

platform::ImageRef createImageWithColor(const platform::Color& color) { return platform::Image::withColor(color); }

void openRouteSearchTo(const std::shared_ptr<JsonPOIInfo>& place) {
  if (!place) return;
  const PlaceCardServices& services = PlaceCardServices::shared();
  if (!services.routeSearchScreen) {
    logFeatureMissing("the route search screen");
    return;
  }
  auto screen = services.routeSearchScreen(pointInfoFromJsonPOIInfo(place));
  platform::NavigationController* navigation = services.presentingContext ? services.presentingContext() : nullptr;
  if (screen && navigation) navigation->pushViewController(screen, true);
}
