#pragma once
// The names of the application's life-cycle notifications. The application object (platform/ui)
// posts them on the default centre; they live here so that code below the UI toolkit (caches,
// managers) can observe them without linking it.
#include <string_view>

namespace platform {

inline constexpr std::string_view ApplicationDidFinishLaunchingNotification = "ApplicationDidFinishLaunchingNotification";
inline constexpr std::string_view ApplicationWillResignActiveNotification = "ApplicationWillResignActiveNotification";
inline constexpr std::string_view ApplicationDidEnterBackgroundNotification = "ApplicationDidEnterBackgroundNotification";
inline constexpr std::string_view ApplicationWillEnterForegroundNotification = "ApplicationWillEnterForegroundNotification";
inline constexpr std::string_view ApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";
inline constexpr std::string_view ApplicationWillTerminateNotification = "ApplicationWillTerminateNotification";
inline constexpr std::string_view ApplicationDidReceiveMemoryWarningNotification = "ApplicationDidReceiveMemoryWarningNotification";

}  // namespace platform
