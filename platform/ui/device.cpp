/*
 * Provides the one shared Device, its version text and its orientation, announcing real
 * orientation changes.
 */
#include "platform/ui/device.hpp"

#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/settings.hpp"

namespace platform {

Device& Device::currentDevice() {
  static NeverDestroyed<Device> device;
  return *device;
}

std::string Device::systemVersion() const {
  std::string version = Settings::shared().string(Settings::kSystemVersion, "7.0");
  // A setting stored as empty text counts as unset.
  return version.empty() ? "7.0" : version;
}

void Device::setOrientation(DeviceOrientation orientation) {
  if (orientation == orientation_) return;
  // Stored before posting, so observers that read orientation() get the new value.
  orientation_ = orientation;
  NotificationCenter::defaultCenter().post(DeviceOrientationDidChangeNotification, {}, {}, this);
}

}  // namespace platform
