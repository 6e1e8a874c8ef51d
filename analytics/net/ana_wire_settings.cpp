#include "analytics/net/ana_wire_settings.hpp"

#include "platform/foundation/settings.hpp"

std::string analyticsUploadURL() { return platform::Settings::shared().string(kAnalyticsUploadURLSetting); }
std::string analyticsDefaultBodyKey() { return platform::Settings::shared().string(kAnalyticsBodyKeySetting); }
std::string analyticsDefaultReplyKey() { return platform::Settings::shared().string(kAnalyticsReplyKeySetting); }
