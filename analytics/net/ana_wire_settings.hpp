#pragma once
// The wire's built-in values as settings of this installation (defaults in
// resources/settings.json): the analytics server (a base URL; uploads go to its path
// "/analytics/upload"), the default key of request bodies and the default key of reply bodies.
// Never logged. Any thread.
#include <string>
#include <string_view>

inline constexpr std::string_view kAnalyticsServerSetting = "AnalyticsServer";
inline constexpr std::string_view kAnalyticsUploadPath = "/analytics/upload";
inline constexpr std::string_view kAnalyticsBodyKeySetting = "AnalyticsBodyKey";
inline constexpr std::string_view kAnalyticsReplyKeySetting = "AnalyticsReplyKey";

std::string analyticsUploadURL();
std::string analyticsDefaultBodyKey();
std::string analyticsDefaultReplyKey();
