#pragma once
// The settings keys the user switches on the settings screen: booleans in the standard user
// defaults, NO when absent. Their other readers include the headers that own them
// ("KKeyUseLeftHand" in the main screen, "SupportsLandscape" in the orientation policy); the
// rest are named here once.
//
// Any thread (constants only).
#include <string_view>

inline constexpr std::string_view kSettingAutoTrackingLocation = "AutoTrackingLocation";
inline constexpr std::string_view kSettingKeepScreenAlive = "KeepScreenAlive";
inline constexpr std::string_view kSettingUseLeftHand = "KKeyUseLeftHand";
inline constexpr std::string_view kSettingMapZoomToolHidden = "MapZoomToolHidden";
inline constexpr std::string_view kSettingSupportsLandscape = "SupportsLandscape";
// Read when a car navigation starts: simulated fixes along the route, and a track file of the fixes.
inline constexpr std::string_view kSettingSimulateNavigation = "SimulateNavigation";
inline constexpr std::string_view kSettingRecordGPSTrack = "RecordGPSTrack";

