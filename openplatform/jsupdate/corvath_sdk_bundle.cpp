/*
 * Finds the SDK's resource files, with a configured folder taking precedence over the
 * application's own bundle. The folder is not checked itself; a wrong one shows up as files not
 * found.
 */
#include "openplatform/jsupdate/corvath_sdk_bundle.hpp"

#include <string>
#include <system_error>

#include "platform/foundation/bundle.hpp"
#include "platform/foundation/settings.hpp"

std::optional<std::filesystem::path> CorvathSdkBundle::folder() {
  const std::string configured = platform::Settings::shared().string(kFolderSetting);
  if (!configured.empty()) return std::filesystem::path(configured);
  return platform::Bundle::main().pathForResource(kBundleName, "bundle");
}

std::optional<std::filesystem::path> CorvathSdkBundle::pathForResource(std::string_view name, std::string_view type) {
  const auto base = folder();
  if (!base) return std::nullopt;
  std::filesystem::path path = *base / (std::string(name) + (type.empty() ? "" : "." + std::string(type)));
  // With the error code the check reports failures without throwing, so an unreadable path counts
  // as missing.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  return path;
}
