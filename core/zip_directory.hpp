#pragma once
// The entries of a ZIP archive as its central directory lists them, each checked against its
// local header before anything is written. The central directory is the archive's table of
// contents: an entry's name comes from it, and a local header that names another file marks a
// forged entry. Entries that share bytes (several records pointing into one local file, the
// shape of an overlapping zip bomb) make the whole archive unreadable.
// The archive is read from memory or a piece at a time from a file: only the records are read
// while the directory is made, never the entries' data.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/zip_records.hpp"

namespace zip_directory {

// The general-purpose flag of an encrypted entry; a reader without the key only sees noise.
inline constexpr uint16_t kZipFlagEncrypted = 0x0001;
inline constexpr uint16_t kZipFlagStrongEncryption = 0x0040;

enum class EntryProblem {
  None,
  LocalHeaderUnreadable,  // offset outside the archive, bad signature, truncated
  NameDisagrees,          // the local header names another file than the central directory
  Encrypted,
  SymbolicLink,
  DataOutsideArchive,
};

struct Entry {
  _CENTRAL_DIRECTORY_RECORD central;
  std::string name;               // the central directory's name bytes, as stored
  uint64_t dataOffset = 0;        // where the compressed bytes start; 0 unless problem is None
  std::span<const uint8_t> data;  // the compressed bytes of an archive in memory; empty unless problem is None
  EntryProblem problem = EntryProblem::None;
};

// Where the archive's bytes come from.
class ArchiveSource {
 public:
  virtual ~ArchiveSource() = default;
  virtual uint64_t size() const = 0;
  // Fills `out` with the bytes from `offset`; false when they are not all there or cannot be read.
  virtual bool readAt(uint64_t offset, std::span<uint8_t> out) const = 0;
};

// An archive in memory.
class MemorySource : public ArchiveSource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t size() const override { return bytes_.size(); }
  bool readAt(uint64_t offset, std::span<uint8_t> out) const override;

 private:
  std::span<const uint8_t> bytes_;
};

enum class ArchiveProblem { None, NoEndRecord, RecordUnreadable, OverlappingEntries };

struct Directory {
  std::vector<Entry> entries;
  ArchiveProblem problem = ArchiveProblem::None;
};

// Reads and checks every entry the end record announces. On a problem of the whole archive the
// entries are dropped: nothing of such an archive is extracted.
Directory read(const ArchiveSource& archive);
// The same in memory, with each good entry's data span set.
Directory read(std::span<const uint8_t> archive);

// A link made on a system with Unix file modes: they sit in the upper half of the external
// attributes whatever the host byte says, and are zero for archives from other systems.
bool isSymbolicLink(const _CENTRAL_DIRECTORY_RECORD& central);

}  // namespace zip_directory
