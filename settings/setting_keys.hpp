#pragma once
// The settings keys the user switches on the settings screen, and the notifications its switches
// post for the main screen above: booleans in the standard user defaults, NO when absent. The keys that a lower folder reads as well live in its header and are
// named from there ("SupportsLandscape" in the orientation policy, "SimulateNavigation" and
// "RecordGPSTrack" in the route navigation); the rest are named here once, and the shell above
// reads them from here.
//
// Any thread (constants only).
#include <string_view>

inline constexpr std::string_view kSettingAutoTrackingLocation = "AutoTrackingLocation";
inline constexpr std::string_view kSettingKeepScreenAlive = "KeepScreenAlive";
// The left-hand layout of the main screen (location button and zoom slider on the left); the
// launch sets it on when absent.
inline constexpr std::string_view kSettingUseLeftHand = "KKeyUseLeftHand";
inline constexpr std::string_view kSettingMapZoomToolHidden = "MapZoomToolHidden";

// The settings changed the left-hand layout, or hid or showed the zoom tool (the object: the
// switch's new value).
inline constexpr std::string_view GVMapUseLeftHandChangeNotification = "GVMapUseLeftHandChangeNotification";
inline constexpr std::string_view GVMapZoomToolDidChangeNotification = "GVMapZoomToolDidChangeNotification";
