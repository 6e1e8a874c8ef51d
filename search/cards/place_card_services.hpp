#pragma once
// What the place cards need from the application above them, plugged in at launch (each empty
// member does nothing): the common query parameters the detail requests end with, the root
// navigation controller onto which the cards push their screens, and the screens of features that
// may not be in the build (route search to a place, car navigation, favourites, the share picker).
// A feature that is missing is logged when the user asks for it, never faked; the share button
// stays hidden until a share picker is plugged in.
//
// Main thread only.
#include <any>
#include <functional>
#include <memory>
#include <string>

#include "core/place/gv_point_info.hpp"
#include "core/place/json_poi_info.hpp"
#include "platform/graphics/image.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/view_controller.hpp"

struct PlaceCardServices {
  std::function<std::string()> commonQueryParameters;
  std::function<platform::NavigationController*()> presentingContext;
  // The route search screen with the place as its end point.
  std::function<std::shared_ptr<platform::ViewController>(std::shared_ptr<GVPointInfo> end)> routeSearchScreen;
  // Car navigation from the user's position to the place.
  std::function<void(std::shared_ptr<GVPointInfo> end)> startNavigating;
  // Favourites: whether the place is one; the add screen, which calls `finished` when the user is
  // done with it (saved or left) and leaves the popping to the card; the removal (the card asks first).
  std::function<bool(const JsonPOIInfo& place)> isFavorite;
  std::function<void(std::shared_ptr<JsonPOIInfo> place, std::function<void()> finished)> addFavorite;
  std::function<void(const JsonPOIInfo& place)> removeFavorite;
  // Starts the share picker for the place; the share button shows only when this is set.
  std::function<void(std::shared_ptr<JsonPOIInfo> place)> sharePlace;

  static PlaceCardServices& shared();
  // Every member back to empty (tests).
  static void resetForTesting();
};

// Logs that a feature the card offers is not in this build.
void logFeatureMissing(const char* what);

// The placeholder the cards keep in the shared GVCache under a key while its request runs (the
// product's NSNull): a key is asked for at most once at a time.
struct PlaceCardPending {};
bool isPlaceCardPending(const std::any& value);

// A 1 × 1 image of one colour (the highlighted background of the cards' buttons).
platform::ImageRef createImageWithColor(const platform::Color& color);
// Opens the route search screen to the place, or logs that it is not in this build.
void openRouteSearchTo(const std::shared_ptr<JsonPOIInfo>& place);
