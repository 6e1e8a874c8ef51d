#pragma once
// The wire's built-in values as settings of this installation (defaults in
// resources/settings.json): the upload URL, the default key of request bodies and the default
// key of reply bodies. Never logged. Any thread.
#include <string>
#include <string_view>

inline constexpr std::string_view kAnalyticsUploadURLSetting = "AnalyticsUploadURL";
inline constexpr std::string_view kAnalyticsBodyKeySetting = "AnalyticsBodyKey";
inline constexpr std::string_view kAnalyticsReplyKeySetting = "AnalyticsReplyKey";

std::string analyticsUploadURL();
std::string analyticsDefaultBodyKey();
std::string analyticsDefaultReplyKey();
