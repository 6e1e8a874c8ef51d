#pragma once
// The open-platform SDK's resource bundle "CorvathOpenApi_IOS_Bundle.bundle": the shipped script
// package "js.zip", the bridge's "jssdk.js" and the certificate "public_key.der". The build makes
// it (tools/openplatform_package); the setting "OpenPlatformSdkBundle" names its folder, else it is
// looked up among the application's resources. Any thread.
#include <filesystem>
#include <optional>
#include <string_view>

class CorvathSdkBundle {
 public:
  static constexpr std::string_view kFolderSetting = "OpenPlatformSdkBundle";
  static constexpr std::string_view kBundleName = "CorvathOpenApi_IOS_Bundle";

  static std::optional<std::filesystem::path> folder();
  // A file of the bundle by name and type ("js", "zip"); nothing when it is not there.
  static std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view type);
};
