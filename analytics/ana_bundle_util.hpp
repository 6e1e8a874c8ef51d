#pragma once
// Facts of the app bundle, read from its info dictionary (resources/Info.plist). Any thread.
#include <optional>
#include <string>
#include <string_view>

class AnaBundleUtil {
 public:
  static std::optional<std::string> getBundleId();
  static std::optional<std::string> getBundleName();
  static std::optional<std::string> getBundleVersion();
  static std::optional<std::string> getBundleExe();
  static std::optional<std::string> getVKTCIBuildUUID();  // "com.corvath.vkt.uuid"
  static std::optional<std::string> getHmwAppKey();       // "APPKEY_FOLVEQ"
  static std::optional<std::string> getChannelId();       // "CHANNEL_FOLVEQ"
  static std::optional<std::string> getUserDefineId();    // "USERDEFINEDID_FOLVEQ"
  // The user's documents directory.
  static std::string getBundleUserDoucmentPath();
  // Whether a path lies where the system, not the app's container, keeps it: nothing is false;
  // true when it begins with "/private/var/mobile" or does not begin with
  // "/var/mobile/Applications".
  static bool isDocPathInSys(const std::optional<std::string>& path);

  // One info-dictionary text, nothing when absent or not text.
  static std::optional<std::string> infoString(std::string_view key);
};
