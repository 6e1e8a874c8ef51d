/*
 * Picks the first non-empty upload address: the given one, then the local strategy's, then the SDK
 * default, which is returned without a check.
 */
#include "analytics/upload/ana_upload_url.hpp"

#include "analytics/net/ana_wire_settings.hpp"
#include "analytics/sdk/analytics.hpp"

std::string anaUploadURL(const std::optional<std::string>& moduleUrl) {
  if (moduleUrl && !moduleUrl->empty()) return *moduleUrl;
  const auto sdk = Analytics::getDefualtAnalytics();
  const auto strategy = sdk->localStrategy();
  if (strategy && strategy->url && !strategy->url->empty()) return *strategy->url;
  return analyticsUploadURL();
}
