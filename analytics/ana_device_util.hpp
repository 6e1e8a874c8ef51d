#pragma once
// Facts of the device, the system and this process, read from Linux (uname, /proc, statvfs,
// sysconf). A fact without a Linux equivalent answers as the phone's call does on error (-1 or
// nothing). Nothing that identifies the device's hardware uniquely is read. Any thread.
#include <optional>
#include <string>

class AnaDeviceUtil {
 public:
  static std::string model();  // the machine name (uname's machine)
  static std::string getDeviceName();  // the host name the user gave the machine
  static std::string getDeviceModel();
  static std::string getOSName();
  static std::string getOSModel();
  // The kernel release stands in for the system's build version; "" when unknown.
  static std::string get_sys_buildver();
  // The system version the product behaves as (the setting "SystemVersion"), followed by
  // "(<build>)" when a build is known.
  static std::string getOSVersion();
  // Leading number parts of the system version: "7.0.4" gives 7.0.
  static float getOSVersionNumber();
  static double getTime();
  static std::string getCurrentTime();  // "yyyy-MM-dd hh:mm:ss"
  static float getFreeSpace();      // free bytes of "/", -1 on error
  static float getTotalSpace();     // bytes of the documents volume, -1 on error
  static float getFreeSDCard();     // free bytes of "/User", -1 on error
  static float getFreeMemory();     // -1 on error
  static float getToalMem();        // -1 on error
  static int getCpuType();          // no Linux equivalent: -1
  static int getCpuSubType();       // no Linux equivalent: -1
  static std::optional<std::string> getCpuTypeStr();
  static std::string getCPUArchName();
  // Busy share of the processors since the previous call, in percent; -1 when /proc/stat is
  // unreadable.
  static float getCpuUsage();
  static int getBatteryLevel();     // percent, -100 when unknown
  static bool isReet();
  static std::optional<std::string> getProcessName();
  static std::optional<std::string> getParentProcessName();
  static long getProcessId();
  static long getParentProcessId();
};
