#pragma once
// The application bundle: resources by name from the resources/ folder and the info dictionary
// from resources/Info.plist.
//
// Bundle::main() finds resources/ through, in order: the environment variable VURN_RESOURCES_DIR,
// $VURN_SOURCE_DIR/resources, ../resources next to the executable, and, when that folder does not
// exist, the resources/ of the source tree the program was built from. Resources may sit directly
// in resources/ or in any folder below it (as the phone's bundle flattens its groups); a name
// found directly in resources/ wins. A name with a folder ("Kit.bundle/icon.png") is found directly
// or inside a folder of the top level (a group that holds that folder). Any thread.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.hpp"

namespace platform {

// The folder of the running program's executable (empty when the system does not say).
std::filesystem::path executableFolder();

class Bundle {
 public:
  static const Bundle& main();

  explicit Bundle(std::filesystem::path resourcePath);
  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;

  std::filesystem::path resourcePath() const;
  // The path of "<name>.<type>" (or of name alone when type is empty); nothing when the resource
  // does not exist or the name would leave the resource folder.
  std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view type) const;
  const Value& infoDictionary() const;

  const Value& objectForInfoDictionaryKey(std::string_view key) const { return infoDictionary()[key]; }
  std::string bundleIdentifier() const { return infoDictionary()["CFBundleIdentifier"].asString(); }

 private:
  const std::map<std::string, std::filesystem::path>& nestedResources() const;
  std::optional<std::filesystem::path> inGroupFolders(const std::filesystem::path& relative) const;

  std::filesystem::path resourcePath_;
  Value infoDictionary_;
  mutable std::once_flag indexOnce_;
  mutable std::map<std::string, std::filesystem::path> nestedResources_;  // file name -> path
};

}  // namespace platform
