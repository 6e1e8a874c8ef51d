#pragma once
// The device facts the voice packets carry: the device type from the hardware model, the kind of
// network, and the installation id of the voice input. Any thread.
#include <string>
#include <string_view>

inline constexpr std::string_view KXInputUUID = "KXInputUUID";

// The model code ("iPhone3,1", "x86_64") as a device type ("iPhone 4", "Simulator"); "UNKNOWN"
// for any other code.
std::string deviceTypeForModel(std::string_view model);
// The device type of this machine.
std::string getDeviceType();
// "WiFi" when the local Wi-Fi is reachable, else "WWAN" when the internet is, else "UNKNOWN".
std::string getDeviceNetworkType();
// The installation id kept in the user defaults under "KXInputUUID", made and stored on first
// use; empty when none can be made.
std::string getGUID();
