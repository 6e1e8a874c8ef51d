// The settings read at start: the file VURN_SETTINGS names (the fuzzed bytes up to the first
// newline-NUL pair) and a VURN_SETTING_ overlay from the environment (the rest), merged over the
// defaults. Any file or value is merged or skipped, and every typed read answers.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/foundation/settings.hpp"

namespace {

const std::string& settingsFile() {
  static const std::string path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "settings-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    const std::string file = pattern + "/settings.json";
    ::setenv("VURN_SETTINGS", file.c_str(), 1);
    return file;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find(std::string_view("\n\0", 2));
  const std::string_view file = input.substr(0, split);
  const std::string overlay(split == std::string_view::npos ? std::string_view() : input.substr(split + 2));
  std::ofstream(settingsFile(), std::ios::binary | std::ios::trunc) << file;
  // An environment value ends at its first NUL.
  ::setenv("VURN_SETTING_FuzzedKey", overlay.c_str(), 1);
  platform::Settings settings;
  for (const std::string_view key : {std::string_view("FuzzedKey"), platform::Settings::kSystemVersion,
                                     std::string_view("OfflinePackageServer")}) {
    (void)settings.object(key);
    (void)settings.string(key);
    (void)settings.integer(key);
    (void)settings.real(key);
    (void)settings.boolean(key);
  }
  return 0;
}
