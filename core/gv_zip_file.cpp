#include "core/gv_zip_file.hpp"

#include <cstring>
#include <memory>
#include <vector>

#include "core/base/zlib_stream.hpp"
#include "core/zip_directory.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/mapped_file.hpp"
#include "platform/foundation/replacing_file_writer.hpp"

namespace {

constexpr size_t kInflateChunkBytes = 256 * 1024;

}  // namespace

std::optional<std::string> GVZipFile::outputNameForEntry(std::string_view entryName) {
  if (entryName.find('\0') != std::string_view::npos) return std::nullopt;
  if (entryName.find('\\') != std::string_view::npos) return std::nullopt;
  // The last path component, as a path would give it: trailing slashes do not count.
  while (!entryName.empty() && entryName.back() == '/') entryName.remove_suffix(1);
  const size_t slash = entryName.rfind('/');
  std::string_view last = slash == std::string_view::npos ? entryName : entryName.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  return std::string(last);
}

bool GVZipFile::extract(std::string_view directory) {
  auto mapped = platform::MappedFile::open(file_);
  if (!mapped) return false;
  return extractArchive(mapped->bytes(), directory);
}

bool GVZipFile::extractArchive(std::span<const uint8_t> archive, std::string_view directory) {
  totalOutputBytes_ = 0;

  const zip_directory::Directory entries = zip_directory::read(archive);
  switch (entries.problem) {
    case zip_directory::ArchiveProblem::None: break;
    case zip_directory::ArchiveProblem::NoEndRecord: return false;
    case zip_directory::ArchiveProblem::RecordUnreadable:
      platform::log(platform::LogLevel::Warning, "GVZipFile", "central directory unreadable");
      return false;
    case zip_directory::ArchiveProblem::OverlappingEntries:
      platform::log(platform::LogLevel::Warning, "GVZipFile", "entries share bytes; archive refused");
      return false;
  }
  bool allWritten = true;
  for (const zip_directory::Entry& entry : entries.entries) {
    if (!extractEntry(entry, directory)) allWritten = false;
  }
  return allWritten;
}

bool GVZipFile::extractEntry(const zip_directory::Entry& entry, std::string_view directory) {
  if (entry.problem != zip_directory::EntryProblem::None) return false;
  const std::optional<std::string> name = outputNameForEntry(entry.name);
  if (!name || directory.empty()) return false;
  const _CENTRAL_DIRECTORY_RECORD& central = entry.central;
  // Only deflated entries are read; a stored entry or a folder would otherwise be taken for
  // deflate data.
  if (central.compressionMethod != kZipMethodDeflated || central.compressedSize == 0) return false;

  std::string path(directory);
  if (path.back() != '/') path += '/';
  path += *name;
  return decompressBytes(entry.data, path, EntryLimits{central.uncompressedSize, central.crc32});
}

bool GVZipFile::decompressBytes(std::span<const uint8_t> bytes, const std::string& path, EntryLimits limits) {
  if (bytes.empty() || path.empty()) return false;
  ZlibStream inflater = ZlibStream::inflater(ZlibFormat::Raw);
  if (!inflater.ok()) return false;
  platform::ReplacingFileWriter writer(path);
  if (!writer.status().ok()) return false;

  std::vector<uint8_t> chunk(kInflateChunkBytes);
  uint32_t crc = 0;
  uint64_t produced = 0;
  std::span<const uint8_t> input = bytes;
  ZlibResult status = ZlibResult::More;
  while (status != ZlibResult::End) {
    std::span<uint8_t> room(chunk);
    status = inflater.process(input, room);
    if (status == ZlibResult::Error) return false;
    const size_t got = chunk.size() - room.size();
    // Room was left, so the entry's data ran out before its deflate stream ended.
    if (status == ZlibResult::More && !room.empty()) return false;
    produced += got;
    totalOutputBytes_ += got;
    if (produced > limits.expectedSize || totalOutputBytes_ > maxTotalOutputBytes_) {
      platform::logf(platform::LogLevel::Warning, "GVZipFile", "entry larger than declared or over the output cap");
      return false;
    }
    crc = crc32Update(crc, {chunk.data(), got});
    if (!writer.write(platform::ByteView(chunk.data(), got)).ok()) return false;
  }
  if (produced != limits.expectedSize || crc != limits.expectedCrc32) return false;
  return writer.commit().ok();
}
