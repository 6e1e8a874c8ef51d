#pragma once
// The names of the notifications that the search screens, the features above them and the main
// screen send one another. Each is declared here, in the lowest folder that posts or observes it,
// so that every poster and observer names it by this one constant. Any thread may read them.
#include <string_view>

// A number: the main screen's mode to enter (its BaseViewUIMode).
inline constexpr std::string_view GVSetBaseViewModeNotification = "GVSetBaseViewModeNotification";
// No object: the main screen lays its bars out on the next frame (after a search answer, a route
// result or any mode change).
inline constexpr std::string_view GVHandleBaseViewUIUpdateNotification = "GVHandleBaseViewUIUpdateNotification";
// No object: the main screen shows or hides its pop-up settings button.
inline constexpr std::string_view GVShowPopSettingButtonInMainNotification = "GVShowPopSettingButtonInMainNotification";
// No object: the place card's slide to the map begins, and ends.
inline constexpr std::string_view GVTransitionToMapCustomAnimationDidBeginNotification =
    "GVTransitionToMapCustomAnimationDidBeginNotification";
inline constexpr std::string_view GVTransitionToMapCustomAnimationDidFinishNotification =
    "GVTransitionToMapCustomAnimationDidFinishNotification";
// No object: every result, label and selection leaves the map.
inline constexpr std::string_view GVWipeUpAllAnnotationsNotification = "GVWipeUpAllAnnotationsNotification";
// No object: the search bar asks the main screen to show the user's position.
inline constexpr std::string_view GVShowMyLocationNotification = "GVShowMyLocationNotification";
// No object: the main screen is about to appear, and has appeared (the search bar follows it).
inline constexpr std::string_view GVBaseViewWillAppearNotification = "GVBaseViewWillAppearNotification";
inline constexpr std::string_view GVBaseViewDidAppearNotification = "GVBaseViewDidAppearNotification";
