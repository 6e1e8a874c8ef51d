#pragma once
// NFApiRegister: the registration record the application leaves for the messaging app on the
// named pasteboard "pelory_register": {app id: entry}, each entry with the app's icon bytes,
// bundle identifier, display name, first and latest registration times and an optional
// description. Other apps' entries stay as they were; the app's own first registration time is
// kept across registrations.
//
// Main thread only.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.hpp"

namespace platform {
class Bundle;
class Pasteboard;
}  // namespace platform

class NFApiRegister {
 public:
  static std::string_view getRegisterPasteboardName() { return "pelory_register"; }
  // The item "content" read as a property list when it is a dictionary; not cleared.
  static std::optional<platform::Value> getRegisterDictionary(const platform::Pasteboard& pasteboard);
  // The path of the app's icon file in the bundle; nothing when the bundle has no info.
  static std::optional<std::filesystem::path> getIconString(const platform::Bundle& bundle);
  static platform::Value buildAppDictionary(std::string_view appId, const platform::Value& oldAppDictionary);
  static bool registerApp(std::string_view appId) { return registerApp(appId, std::nullopt); }
  static bool registerApp(std::string_view appId, const std::optional<std::string>& description);
};
