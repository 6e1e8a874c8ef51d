#pragma once
// The eight UI modes of the main map screen, the setting that records the current one, and the
// notifications a mode change posts. Constants only.
#include <string_view>

#include "markers/gv_mini_callout_view.hpp"
#include "route/route_search_data_manager.hpp"

enum BaseViewUIMode : int {
  BaseViewUIModeMain = 1,            // the map with search bar, tool bar and tab bar
  BaseViewUIModeRouteResult = 2,     // a route result: route title bar and route card
  BaseViewUIModeLocationShare = 3,   // the map of a location-share session
  BaseViewUIModeNavigation = 4,      // turn-by-turn guidance
  BaseViewUIModePointPicker = 5,     // picking a point on the map for a route end
  BaseViewUIModeRoutePreview = 6,    // step preview of a car route
  BaseViewUIModeSearchAround = 7,    // results around a point, under the search-around bar
  BaseViewUIModeTaxi = 8,            // taxi ordering
};
// Before the first change the screen shows no mode; it has no entry or exit effects.
inline constexpr int kBaseViewUIModeNone = 0;

// Receives the new mode at the end of every change; nothing reads it back.
inline constexpr std::string_view kBaseViewUIModeKey = "kBaseViewUIMode";
// Whole seconds spent in navigation, counted when it is left.
inline constexpr std::string_view kStatNavigationDuration = "I_N_DURATION";

// Header heights of the map under the bars of the modes.
inline constexpr double kHeaderHeightDefault = 53;
inline constexpr double kHeaderHeightLocationShare = 89;
inline constexpr double kHeaderHeightLocationShareWithoutClient = 119;

// Posted after every change (no object): the bars are laid out on the next frame. The route
// search posts it too, so it is the route's name.
inline constexpr std::string_view GVHandleBaseViewUIUpdateNotification = kGVHandleBaseViewUIUpdateNotification;
// Posted after every change (no object): the pop-up settings button is shown or hidden.
inline constexpr std::string_view GVShowPopSettingButtonInMainNotification = "GVShowPopSettingButtonInMainNotification";
// Entering a route result: a boolean, NO when it was entered from navigation; leaving it: no object.
inline constexpr std::string_view GVRouteOverlayNotification = "GVRouteOverlayNotification";
inline constexpr std::string_view GVHideRouteMiniDetailNotification = "GVHideRouteMiniDetailNotification";
// Posted by a return to a saved mode (no object).
inline constexpr std::string_view GVResetPOIMiniDetailNotification = kGVResetPOIMiniDetailNotification;
// A real number: the zoom buttons' panel alpha.
inline constexpr std::string_view GVHandleSetZoomViewAlphaNotification = "GVHandleSetZoomViewAlphaNotification";
// No object: every result, label and selection leaves the map.
inline constexpr std::string_view GVWipeUpAllAnnotationsNotification = "GVWipeUpAllAnnotationsNotification";
// No object: the search-around map was left by its back button for a screen other than the
// result list (the discover page observes it).
inline constexpr std::string_view GVHandleBackFromCircumMapNotification = "GVHandleBackFromCircumMapNotification";
