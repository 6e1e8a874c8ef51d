#pragma once
// Extracts every entry of a ZIP archive, flat, into one folder: the offline city packages are
// plain deflated files. Each entry lands under the last component of its name; a later entry of
// the same name replaces an earlier one. Whatever the archive says, an entry is never written
// outside the folder, never larger than it declares or than the overall output cap, and a failed
// entry leaves the file that was there before (if any) untouched.
// Refused: entries whose local header names another file than the central directory, encrypted
// entries, and symbolic links (a city package holds plain files only; written out, a link would
// become a file holding its target's path). An archive whose entries share bytes is refused whole.
// One extraction at a time per object; different objects may run on different threads.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/zip_directory.hpp"
#include "core/zip_records.hpp"

class GVZipFile {
 public:
  // A zip bomb stops here rather than filling the disk; city packages are far smaller.
  static constexpr uint64_t kDefaultMaxTotalOutputBytes = uint64_t(4) << 30;

  explicit GVZipFile(std::string file) : file_(std::move(file)) {}

  const std::string& file() const { return file_; }
  void setFile(std::string file) { file_ = std::move(file); }

  uint64_t maxTotalOutputBytes() const { return maxTotalOutputBytes_; }
  void setMaxTotalOutputBytes(uint64_t bytes) { maxTotalOutputBytes_ = bytes; }

  // True when every entry was written; false when the archive has no end record or any entry
  // failed (entries that did succeed stay written).
  bool extract(std::string_view directory);
  // The same over archive bytes already in memory.
  bool extractArchive(std::span<const uint8_t> archive, std::string_view directory);

  // The file an entry's name lands in inside the folder: its last path component. Nothing for
  // names that cannot be a plain file there (empty, ".", "..", a NUL or a backslash).
  static std::optional<std::string> outputNameForEntry(std::string_view entryName);

 private:
  struct EntryLimits {
    uint32_t expectedSize;
    uint32_t expectedCrc32;
  };

  bool extractEntry(const zip_directory::Entry& entry, std::string_view directory);
  // Raw-inflates the bytes into the file; the entry's size and CRC-32 must match.
  bool decompressBytes(std::span<const uint8_t> bytes, const std::string& path, EntryLimits limits);

  std::string file_;
  uint64_t maxTotalOutputBytes_ = kDefaultMaxTotalOutputBytes;
  uint64_t totalOutputBytes_ = 0;
};
