#pragma once
// Facts about the device the application runs as: a phone ("iPhone"), its system name and the
// system version (the setting "SystemVersion", "7.0" unless set), and its physical orientation,
// whose changes are posted as DeviceOrientationDidChangeNotification. Main thread only.
#include <string>
#include <string_view>

#include "platform/ui/ui_types.hpp"

namespace platform {

inline constexpr std::string_view DeviceOrientationDidChangeNotification = "DeviceOrientationDidChangeNotification";

enum class DeviceOrientation { Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, FaceUp, FaceDown };
enum class UserInterfaceIdiom { Phone, Pad };

class Device {
 public:
  static Device& currentDevice();

  std::string name() const { return "iPhone"; }
  std::string model() const { return "iPhone"; }
  std::string localizedModel() const { return "iPhone"; }
  std::string systemName() const { return "iPhone OS"; }
  std::string systemVersion() const;
  UserInterfaceIdiom userInterfaceIdiom() const { return UserInterfaceIdiom::Phone; }
  bool isMultitaskingSupported() const { return true; }

  DeviceOrientation orientation() const { return orientation_; }
  // The front end (or a test) turns the device.
  void setOrientation(DeviceOrientation orientation);

 private:
  DeviceOrientation orientation_ = DeviceOrientation::Portrait;
};

}  // namespace platform
