#pragma once
// A few facts about the device, fixed at first use: the model name, the system version and the
// installation's own identifier (made by the application on first launch and kept in the user
// defaults; it identifies this installation to the servers and the analytics SDK), plus tests for
// the iOS 7 look and for devices able to draw live blur. The shared instance is made under a lock
// and only read afterwards: any thread.
#include <memory>
#include <string>
#include <string_view>

namespace platform {
class UserDefaults;
}

inline constexpr std::string_view KKeyUuidCreateCorvathMap = "KKeyUuidCreateCorvathMap";

class GVDevice {
 public:
  static std::shared_ptr<GVDevice> currentDevice();

  // Reads (or creates and stores) the identifier in `defaults`.
  GVDevice(std::string model, std::string systemVersion, platform::UserDefaults& defaults);

  const std::string& model() const { return model_; }
  const std::string& systemVersion() const { return systemVersion_; }
  // The installation's UUID: 36 characters, upper-case hexadecimal with hyphens.
  const std::string& identifierForVendor() const { return identifierForVendor_; }

  bool isIOS7() const;
  // The hardware model code ("iPhone5,2" on a phone; the machine name here).
  std::string hardwarePlatform() const;
  bool isIOSBlurAvailable() const { return isBlurAvailableForPlatform(hardwarePlatform()); }

  static bool isIOS7ForFoundationVersion(double foundationVersionNumber);
  static bool isBlurAvailableForPlatform(std::string_view platformCode);
  // A new random (version 4) UUID in canonical upper-case form.
  static std::string createUUIDString();

 private:
  std::string model_;
  std::string systemVersion_;
  std::string identifierForVendor_;
};
