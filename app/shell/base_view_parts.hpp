#pragma once
// Small pieces the main screen's files share (internal to app/shell).
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/button.hpp"
#include "search/cards/poi_detail_card_controller.hpp"

namespace base_view_parts {

// What setFavoriteArchiveSaver registered (base_view_overlays.cpp).
std::function<void()>& favoriteArchiveSaver();

// The map view's tracking modes: none, following the user, following with the heading.
inline constexpr int kTrackingNone = 0;
inline constexpr int kTrackingFollow = 1;
inline constexpr int kTrackingFollowWithHeading = 2;
// The traffic button's y during navigation (lower in portrait, under the guidance's panels) and
// in the other modes that show it.
inline constexpr double kTrafficButtonYInNavigation = 110;
inline constexpr double kTrafficButtonYInLandscapeNavigation = 60;
inline constexpr double kTrafficButtonY = 60;

// Set while a navigation started from a place's detail (the card sets it); every exit from
// navigation clears it.
using ::kRouteNavigationFromPoiDetail;

// A number carried by a notification: an int or a Value.
std::optional<int64_t> numberIn(const std::any& object);
// YES, NO or nothing, as a notification carries it: a bool, or a number or Value read as one.
std::optional<bool> flagIn(const std::any& object);

// The plain button of the main screen's controls: dark title, blue when selected, light backing.
std::shared_ptr<platform::Button> makeButton(const platform::Rect& frame, const std::string& title, int tag);

}  // namespace base_view_parts
