// Feeds arbitrary bytes to the splash list's archive reading: a list either reads whole, each
// record with the fields of its kinds and any picture path inside the splash directory, or not
// at all.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <unistd.h>

#include "platform/foundation/file_io.hpp"
#include "stats/adv_splash_manager.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() / ("vurn-splash-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  AdvSplashManager manager(folder.string());
  if (!platform::writeFileAtomically(manager.archivePath(), std::span(data, size)).ok()) return 0;
  manager.loadFromArchive();
  for (const auto& record : manager.mPicArray()) {
    if (record->isDownLoaded && !record->picPath.starts_with(folder.string() + "/pic")) std::abort();
  }
  return 0;
}
