// Feeds arbitrary bytes to the disk cache as its index file, then lets the cache write it back
// (with its eviction): no crash, never a read past the file, nothing removed outside the root.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "streetview/engine/pic_file_mgr.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path& workFolder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "sv-index-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path root = workFolder() / "cache";
  const fs::path sentinel = workFolder() / "sentinel";
  fs::create_directories(root);
  fs::create_directories(sentinel);
  std::ofstream(sentinel / "keep", std::ios::binary) << "keep";
  std::ofstream(root / "dir_datetime.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  {
    PicFileMgr cache;
    cache.setCacheFilePath((root.string() + "/").c_str());
    cache.Entries();
  }
  if (!fs::exists(sentinel / "keep")) std::abort();
  fs::remove_all(root);
  return 0;
}
