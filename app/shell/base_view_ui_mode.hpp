#pragma once
// The eight UI modes of the main map screen, the setting that records the current one, and the
// notifications a mode change posts. Constants only.
#include <string_view>

#include "markers/gv_mini_callout_view.hpp"
#include "search/main_screen_notifications.hpp"
#include "taxi/screens/taxi_notifications.hpp"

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

// What the mode posts, under names declared with the lowest folder that posts or observes each:
// after every change GVHandleBaseViewUIUpdateNotification (no object: the bars are laid out on the
// next frame) and GVShowPopSettingButtonInMainNotification (no object: the pop-up settings button
// is shown or hidden); entering a route result kGVRouteOverlayNotification (a boolean, NO when it
// was entered from navigation; leaving it: no object); a return to a saved mode
// kGVResetPOIMiniDetailNotification (no object); GVHandleSetZoomViewAlphaNotification (a real
// number: the zoom buttons' panel alpha); GVWipeUpAllAnnotationsNotification (no object: every
// result, label and selection leaves the map); GVHandleBackFromCircumMapNotification (no object:
// the search-around map was left by its back button for a screen other than the result list).
inline constexpr std::string_view GVHideRouteMiniDetailNotification = "GVHideRouteMiniDetailNotification";
