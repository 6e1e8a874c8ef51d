#include "core/zip_directory.hpp"

#include <algorithm>

namespace zip_directory {
namespace {

constexpr uint32_t kFileTypeMask = 0170000;
constexpr uint32_t kFileTypeSymbolicLink = 0120000;

std::string_view textAt(std::span<const uint8_t> bytes, size_t offset, size_t length) {
  return {reinterpret_cast<const char*>(bytes.data()) + offset, length};
}

// Checks one entry against its local header; on success data holds its compressed bytes.
// span receives the bytes the entry occupies (local header to end of data) once they are known.
Entry checkEntry(std::span<const uint8_t> archive, const _CENTRAL_DIRECTORY_RECORD& central,
                 std::string_view name, std::optional<std::pair<uint64_t, uint64_t>>& span) {
  Entry entry{central, name, {}, EntryProblem::None};
  _LOCAL_FILE_HEADER local;
  std::optional<uint32_t> headerSize;
  if (central.localHeaderOffset < archive.size()) {
    headerSize = zip_records::fillLocalFileHeader(local, archive.subspan(central.localHeaderOffset));
  }
  if (!headerSize) {
    entry.problem = EntryProblem::LocalHeaderUnreadable;
    return entry;
  }
  const uint64_t dataOffset = uint64_t(central.localHeaderOffset) + *headerSize;
  const uint64_t dataEnd = dataOffset + central.compressedSize;
  if (dataEnd > archive.size()) {
    entry.problem = EntryProblem::DataOutsideArchive;
    return entry;
  }
  span.emplace(central.localHeaderOffset, dataEnd);
  const uint16_t flags = central.flags | local.flags;
  if (textAt(archive, central.localHeaderOffset + kZipLocalFileHeaderFixedSize, local.fileNameLength) != name) {
    entry.problem = EntryProblem::NameDisagrees;
  } else if ((flags & (kZipFlagEncrypted | kZipFlagStrongEncryption)) != 0) {
    entry.problem = EntryProblem::Encrypted;
  } else if (isSymbolicLink(central)) {
    entry.problem = EntryProblem::SymbolicLink;
  } else {
    entry.data = archive.subspan(size_t(dataOffset), central.compressedSize);
  }
  return entry;
}

bool anyOverlap(std::vector<std::pair<uint64_t, uint64_t>> spans) {
  std::sort(spans.begin(), spans.end());
  uint64_t reached = 0;
  for (const auto& [begin, end] : spans) {
    if (begin < reached) return true;
    reached = std::max(reached, end);
  }
  return false;
}

}  // namespace

bool isSymbolicLink(const _CENTRAL_DIRECTORY_RECORD& central) {
  return ((central.externalAttributes >> 16) & kFileTypeMask) == kFileTypeSymbolicLink;
}

Directory read(std::span<const uint8_t> archive) {
  Directory directory;
  _END_OF_CENTRAL_DIRECTORY_RECORD end;
  if (zip_records::findEndOfCentral(end, archive) < 0) {
    directory.problem = ArchiveProblem::NoEndRecord;
    return directory;
  }
  std::vector<std::pair<uint64_t, uint64_t>> spans;
  uint64_t offset = end.centralDirectoryOffset;
  for (uint32_t index = 0; index < end.totalRecords; ++index) {
    _CENTRAL_DIRECTORY_RECORD central;
    std::optional<uint32_t> recordSize;
    if (offset < archive.size()) {
      recordSize = zip_records::fillCentralDirectoryRecord(central, archive.subspan(size_t(offset)));
    }
    if (!recordSize) {
      // Without a readable record there is no way to find the next one.
      directory.entries.clear();
      directory.problem = ArchiveProblem::RecordUnreadable;
      return directory;
    }
    const std::string_view name = textAt(archive, size_t(offset) + kZipCentralDirectoryFixedSize, central.fileNameLength);
    std::optional<std::pair<uint64_t, uint64_t>> span;
    directory.entries.push_back(checkEntry(archive, central, name, span));
    if (span) spans.push_back(*span);
    offset += *recordSize;
  }
  if (anyOverlap(std::move(spans))) {
    directory.entries.clear();
    directory.problem = ArchiveProblem::OverlappingEntries;
  }
  return directory;
}

}  // namespace zip_directory
