#include "core/zip_directory.hpp"

#include <algorithm>

namespace zip_directory {
namespace {

constexpr uint32_t kFileTypeMask = 0170000;
constexpr uint32_t kFileTypeSymbolicLink = 0120000;

constexpr size_t kEndSearchWindow = 64 * 1024;

// Reads the whole record at `offset` whose fixed part is `fixedSize` bytes and whose variable
// fields' lengths sit at `lengthsAt` (count of them u16s); nothing when it is not all there.
bool readRecord(const ArchiveSource& archive, uint64_t offset, uint32_t fixedSize, uint32_t lengthsAt, int lengths,
                std::vector<uint8_t>& record) {
  record.resize(fixedSize);
  if (offset >= archive.size() || !archive.readAt(offset, record)) return false;
  uint32_t size = fixedSize;
  for (int i = 0; i < lengths; ++i) size += uint32_t(record[lengthsAt + 2 * i]) | uint32_t(record[lengthsAt + 2 * i + 1]) << 8;
  record.resize(size);
  return archive.readAt(offset + fixedSize, std::span<uint8_t>(record).subspan(fixedSize));
}

// The last end record, searching back from the end a window at a time (windows overlap by one
// record less a byte, so none is missed at their seams).
bool findEnd(const ArchiveSource& archive, _END_OF_CENTRAL_DIRECTORY_RECORD& end) {
  const uint64_t size = archive.size();
  std::vector<uint8_t> window;
  uint64_t windowEnd = size;
  while (windowEnd >= kZipEndOfCentralDirectoryReadSize) {
    const uint64_t start = windowEnd > kEndSearchWindow ? windowEnd - kEndSearchWindow : 0;
    window.resize(size_t(windowEnd - start));
    if (!archive.readAt(start, window)) return false;
    if (zip_records::findEndOfCentral(end, window) >= 0) return true;
    if (start == 0) return false;
    windowEnd = start + kZipEndOfCentralDirectoryReadSize - 1;
  }
  return false;
}

// Checks one entry against its local header; on success dataOffset is where its compressed bytes
// start. span receives the bytes the entry occupies (local header to end of data) once they are known.
Entry checkEntry(const ArchiveSource& archive, const _CENTRAL_DIRECTORY_RECORD& central, std::string name,
                 std::vector<uint8_t>& record, std::optional<std::pair<uint64_t, uint64_t>>& span) {
  Entry entry{central, std::move(name), 0, {}, EntryProblem::None};
  _LOCAL_FILE_HEADER local;
  std::optional<uint32_t> headerSize;
  if (readRecord(archive, central.localHeaderOffset, kZipLocalFileHeaderFixedSize, 26, 2, record)) {
    headerSize = zip_records::fillLocalFileHeader(local, record);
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
  const std::string_view localName(reinterpret_cast<const char*>(record.data()) + kZipLocalFileHeaderFixedSize,
                                   local.fileNameLength);
  if (localName != entry.name) {
    entry.problem = EntryProblem::NameDisagrees;
  } else if ((flags & (kZipFlagEncrypted | kZipFlagStrongEncryption)) != 0) {
    entry.problem = EntryProblem::Encrypted;
  } else if (isSymbolicLink(central)) {
    entry.problem = EntryProblem::SymbolicLink;
  } else {
    entry.dataOffset = dataOffset;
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

bool MemorySource::readAt(uint64_t offset, std::span<uint8_t> out) const {
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
  std::copy_n(bytes_.begin() + std::ptrdiff_t(offset), out.size(), out.begin());
  return true;
}

Directory read(const ArchiveSource& archive) {
  Directory directory;
  _END_OF_CENTRAL_DIRECTORY_RECORD end;
  if (!findEnd(archive, end)) {
    directory.problem = ArchiveProblem::NoEndRecord;
    return directory;
  }
  std::vector<std::pair<uint64_t, uint64_t>> spans;
  std::vector<uint8_t> record, localRecord;
  uint64_t offset = end.centralDirectoryOffset;
  for (uint32_t index = 0; index < end.totalRecords; ++index) {
    _CENTRAL_DIRECTORY_RECORD central;
    std::optional<uint32_t> recordSize;
    if (readRecord(archive, offset, kZipCentralDirectoryFixedSize, 28, 3, record)) {
      recordSize = zip_records::fillCentralDirectoryRecord(central, record);
    }
    if (!recordSize) {
      // Without a readable record there is no way to find the next one.
      directory.entries.clear();
      directory.problem = ArchiveProblem::RecordUnreadable;
      return directory;
    }
    std::string name(reinterpret_cast<const char*>(record.data()) + kZipCentralDirectoryFixedSize, central.fileNameLength);
    std::optional<std::pair<uint64_t, uint64_t>> span;
    directory.entries.push_back(checkEntry(archive, central, std::move(name), localRecord, span));
    if (span) spans.push_back(*span);
    offset += *recordSize;
  }
  if (anyOverlap(std::move(spans))) {
    directory.entries.clear();
    directory.problem = ArchiveProblem::OverlappingEntries;
  }
  return directory;
}

Directory read(std::span<const uint8_t> archive) {
  Directory directory = read(MemorySource(archive));
  for (Entry& entry : directory.entries) {
    if (entry.problem == EntryProblem::None) entry.data = archive.subspan(size_t(entry.dataOffset), entry.central.compressedSize);
  }
  return directory;
}

}  // namespace zip_directory
