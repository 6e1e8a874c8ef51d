/*
 * Describes the device: its model, system version, hardware code and a lasting identifier.
 * currentDevice builds one shared instance from the settings, the running system and the user
 * defaults. The constructor reuses the stored identifier or creates and stores one, so the value
 * survives restarts as long as the defaults do. The version and blur checks work on values passed
 * in, so they can be asked about other devices too.
 */
#include "core/gv_device.hpp"

#include <cmath>
#include <cstdio>
#include <random>

#include "core/system_version.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/system_info.hpp"
#include "platform/foundation/user_defaults.hpp"

namespace {

constexpr double kLastIOS6FoundationVersion = 993;
constexpr std::string_view kDeviceModelSetting = "DeviceModel";
constexpr std::string_view kDefaultDeviceModel = "iPhone";

// The leading decimal integer of the text; 0 when it starts with anything else.
int leadingNumber(std::string_view text) {
  int number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    number = number * 10 + (c - '0');
    // Stops long digit runs before the int can overflow; the largest value returned is 1000009.
    if (number > 100000) break;
  }
  return number;
}

}  // namespace

std::shared_ptr<GVDevice> GVDevice::currentDevice() {
  static platform::NeverDestroyed<std::shared_ptr<GVDevice>> instance(std::make_shared<GVDevice>(
      platform::Settings::shared().string(kDeviceModelSetting, kDefaultDeviceModel), currentSystemVersion(),
      platform::UserDefaults::standard()));
  return *instance;
}

GVDevice::GVDevice(std::string model, std::string systemVersion, platform::UserDefaults& defaults)
    : model_(std::move(model)), systemVersion_(std::move(systemVersion)) {
  const std::optional<std::string> stored = defaults.stringForKey(KKeyUuidCreateCorvathMap);
  // An empty stored string counts as missing and is replaced by a new identifier.
  if (stored && !stored->empty()) {
    identifierForVendor_ = *stored;
    return;
  }
  identifierForVendor_ = createUUIDString();
  defaults.setObject(KKeyUuidCreateCorvathMap, identifierForVendor_);
  defaults.synchronize();
}

bool GVDevice::isIOS7() const {
  return isIOS7ForFoundationVersion(foundationVersionNumberForSystemVersion(systemVersion_));
}

bool GVDevice::isIOS7ForFoundationVersion(double foundationVersionNumber) {
  // The fraction is dropped before comparing, so 993.5 still counts as iOS 6 and 994 is the first
  // value that passes.
  return std::floor(foundationVersionNumber) > kLastIOS6FoundationVersion;
}

std::string GVDevice::hardwarePlatform() const { return platform::machineHardwareName(); }

bool GVDevice::isBlurAvailableForPlatform(std::string_view code) {
  struct Family {
    std::string_view prefix;
    int minimumGeneration;
  };
  constexpr Family kFamilies[] = {{"iPhone", 4}, {"iPod", 5}, {"iPad", 3}};
  for (const Family& family : kFamilies) {
    if (code.substr(0, family.prefix.size()) == family.prefix) {
      // Only the number right after the family name counts: "iPhone3,1" gives 3 and fails against
      // 4, "iPad3,1" gives 3 and passes. A bare "iPhone" gives 0 and fails.
      return leadingNumber(code.substr(family.prefix.size())) >= family.minimumGeneration;
    }
  }
  return true;  // the simulator and families newer than these
}

std::string GVDevice::createUUIDString() {
  std::random_device source;
  uint8_t bytes[16];
  for (size_t i = 0; i < sizeof(bytes); i += 4) {
    // Each draw supplies four bytes, lowest first, so four draws fill the array.
    const uint32_t value = source();
    for (size_t j = 0; j < 4; ++j) bytes[i + j] = uint8_t(value >> (8 * j));
  }
  // The masks keep the remaining random bits: 0xAB becomes 0x4B here, and 0xFF becomes 0xBF in the
  // next step.
  bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // 32 hex digits, 4 hyphens and the terminating zero.
  char text[37];
  std::snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}
