/*
 * Reads the upload address and default keys from the settings at each call.
 */
#include "analytics/net/ana_wire_settings.hpp"

#include "platform/foundation/settings.hpp"

std::string analyticsUploadURL() {
  // Trailing slashes are stripped, so "host//" gives "host/analytics/upload".
  std::string base = platform::Settings::shared().string(kAnalyticsServerSetting);
  while (base.ends_with('/')) base.pop_back();
  return base + std::string(kAnalyticsUploadPath);
}
std::string analyticsDefaultBodyKey() { return platform::Settings::shared().string(kAnalyticsBodyKeySetting); }
std::string analyticsDefaultReplyKey() { return platform::Settings::shared().string(kAnalyticsReplyKeySetting); }
