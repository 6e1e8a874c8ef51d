/*
 * Builds the parameter suffix in two layers: one collects the running application's facts, the
 * other only formats the facts it is given, so its result depends on its arguments alone.
 */
#include "app/shell/common_query_parameters.hpp"

#include <algorithm>

#include "core/gv_device.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/string_format.hpp"
#include "stats/software_version_manager.hpp"

namespace {

std::string without(std::string_view text, char removed) {
  std::string kept(text);
  kept.erase(std::remove(kept.begin(), kept.end(), removed), kept.end());
  return kept;
}

}  // namespace

std::string commonQueryParametersFor(std::string_view channelID, std::string_view identifierForVendor,
                                     std::string_view version, bool cellular) {
  // Identifier "AB-12", version "4.1.0" and a cellular network give
  // "imei=AB12&mobver=410&nettp=3g", which then fills the last placeholder below.
  const std::string device = platform::stringWithFormat(
      "imei=%@&mobver=%@&nettp=%@",
      {without(identifierForVendor, '-'), without(version, '.'), cellular ? "3g" : "wifi"});
  return platform::stringWithFormat("&pf=iPhone&fr=%@&%@", {channelID, device});
}

std::string commonQueryParameters() {
  return commonQueryParametersFor(kApplicationChannelID, GVDevice::currentDevice()->identifierForVendor(),
                                  SoftwareVersionManager::currentVersion(),
                                  OfflineMapDataManager::defaultManager()->is3GNetwork());
}
