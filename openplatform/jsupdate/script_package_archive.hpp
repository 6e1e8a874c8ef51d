#pragma once
// Reads a script package zip: "config.json" at the top and the scripts in "js/". The whole archive
// is checked in memory before anything is written, so a refused archive writes nothing: a name
// outside that shape (another folder, "..", an absolute path, a backslash), an encrypted entry or
// a link, a bad CRC, a size other than declared, more than kMaxEntries entries or more than
// kMaxTotalBytes unpacked (a zip bomb) refuse it whole. Any thread; stateless.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "platform/foundation/data.hpp"
#include "platform/foundation/error.hpp"

namespace script_package {

inline constexpr size_t kMaxEntries = 256;
inline constexpr uint64_t kMaxTotalBytes = 16ull << 20;
inline constexpr std::string_view kErrorDomain = "ScriptPackageError";

struct Contents {
  platform::Data config;                          // the bytes of config.json
  std::map<std::string, platform::Data> scripts;  // file name in js/ → bytes
};

// The archive's files, or the reason it was refused.
platform::Result<Contents> read(std::span<const uint8_t> archive);

// Writes the contents below `folder` (which must not exist yet): folder/config.json and
// folder/js/<name>. On failure the caller removes the folder.
platform::Status write(const Contents& contents, const std::filesystem::path& folder);

}  // namespace script_package
