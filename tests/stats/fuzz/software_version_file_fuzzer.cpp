// The stored update information read at start (a property list in the download folder): any
// bytes give the fields of a newer version or none, never a crash. The manager is made directly,
// so nothing is written to the user defaults.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "stats/software_version_manager.hpp"

namespace {

const std::string& dataPath() {
  static const std::string path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "soft-version-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern + "/softupdate.dat";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::ofstream(dataPath(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const auto manager = std::make_shared<SoftwareVersionManager>(dataPath());
  if (manager->state() == SoftwareVersionManager::StateNewVersion) {
    (void)manager->nextVersion().size();
    for (const std::string& feature : manager->nextVersionFeatures()) (void)feature.size();
  }
  return 0;
}
