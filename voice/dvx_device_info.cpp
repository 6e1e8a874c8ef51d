/*
 * Gathers facts about the device for the voice packets. The model lookup is a pure table search,
 * the network type is queried afresh on each call, and the installation id is read from the user
 * defaults or created there.
 */
#include "voice/dvx_device_info.hpp"

#include <array>
#include <utility>

#include "core/gv_device.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/net/network_reachability.hpp"

std::string deviceTypeForModel(std::string_view model) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes = {{
      {"iPhone1,1", "iPhone"},
      {"iPhone1,2", "iPhone 3G"},
      {"iPhone2,1", "iPhone 3GS"},
      {"iPhone3,1", "iPhone 4"},
      {"iPhone3,3", "iPhone 4 Verizon"},
      {"iPhone4,1", "iPhone 4S"},
      {"iPod1,1", "iPod 1G"},
      {"iPod2,1", "iPod 2G"},
      {"iPod3,1", "iPod 3G"},
      {"iPod4,1", "iPod 4G"},
      {"iPad1,1", "iPad"},
      {"iPad2,1", "iPad 2 (WiFi)"},
      {"iPad2,2", "iPad 2 (GSM)"},
      {"iPad2,3", "iPad 2 (CDMA)"},
      {"i386", "Simulator"},
      {"x86_64", "Simulator"},
  }};
  // Codes must match exactly: "iPhone3,2" is not in the table and gives "UNKNOWN".
  for (const auto& [code, type] : kTypes) {
    if (code == model) return std::string(type);
  }
  return "UNKNOWN";
}

std::string getDeviceType() { return deviceTypeForModel(GVDevice::currentDevice()->hardwarePlatform()); }

std::string getDeviceNetworkType() {
  // Wi-Fi is asked first, because the internet can be reachable through it too and would then be
  // reported as "WWAN".
  if (platform::NetworkReachability::reachabilityForLocalWiFi()->isReachable()) return "WiFi";
  if (platform::NetworkReachability::reachabilityForInternetConnection()->isReachable()) return "WWAN";
  return "UNKNOWN";
}

std::string getGUID() {
  auto& defaults = platform::UserDefaults::standard();
  // A stored empty id counts as missing. A failed creation is not stored, so the next call tries
  // again.
  if (const auto stored = defaults.stringForKey(KXInputUUID); stored && !stored->empty()) return *stored;
  std::string created = GVDevice::createUUIDString();
  if (!created.empty()) defaults.setObject(KXInputUUID, platform::Value(created));
  return created;
}
