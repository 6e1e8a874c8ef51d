/*
 * Looks up single texts in the main bundle's info dictionary and classifies document paths by
 * their prefix; it keeps no state.
 */
#include "analytics/ana_bundle_util.hpp"

#include "platform/foundation/bundle.hpp"
#include "platform/foundation/sandbox.hpp"

// The getters below all pass through here, so a key holding a number or a list reads the same as a
// missing one. The text is returned as a copy.
std::optional<std::string> AnaBundleUtil::infoString(std::string_view key) {
  const platform::Value& value = platform::Bundle::main().objectForInfoDictionaryKey(key);
  if (!value.isString()) return std::nullopt;
  return value.asString();
}

std::optional<std::string> AnaBundleUtil::getBundleId() { return infoString("CFBundleIdentifier"); }
std::optional<std::string> AnaBundleUtil::getBundleName() { return infoString("CFBundleName"); }
std::optional<std::string> AnaBundleUtil::getBundleVersion() { return infoString("CFBundleVersion"); }
std::optional<std::string> AnaBundleUtil::getBundleExe() { return infoString("CFBundleExecutable"); }
std::optional<std::string> AnaBundleUtil::getVKTCIBuildUUID() { return infoString("com.corvath.vkt.uuid"); }
std::optional<std::string> AnaBundleUtil::getHmwAppKey() { return infoString("APPKEY_FOLVEQ"); }
std::optional<std::string> AnaBundleUtil::getChannelId() { return infoString("CHANNEL_FOLVEQ"); }
std::optional<std::string> AnaBundleUtil::getUserDefineId() { return infoString("USERDEFINEDID_FOLVEQ"); }

std::string AnaBundleUtil::getBundleUserDoucmentPath() { return platform::Sandbox::documentsDirectory().string(); }

// Compares text only and never touches the disk. "/var/mobile/Applications/A/Documents" gives
// false, "/var/mobile/Library" gives true.
bool AnaBundleUtil::isDocPathInSys(const std::optional<std::string>& path) {
  if (!path) return false;
  return path->starts_with("/private/var/mobile") || !path->starts_with("/var/mobile/Applications");
}
