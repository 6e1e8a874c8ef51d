#include "core/gv_zip_file.hpp"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/mapped_file.hpp"
#include "platform/foundation/replacing_file_writer.hpp"
#include "platform/foundation/log.hpp"

namespace {

constexpr size_t kInflateChunkBytes = 256 * 1024;

struct RawInflateStream {
  z_stream stream{};
  bool open = false;
  RawInflateStream() { open = inflateInit2(&stream, -MAX_WBITS) == Z_OK; }
  ~RawInflateStream() {
    if (open) inflateEnd(&stream);
  }
  RawInflateStream(const RawInflateStream&) = delete;
  RawInflateStream& operator=(const RawInflateStream&) = delete;
};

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
  auto mapped = MappedFile::open(file_);
  if (!mapped) return false;
  return extractArchive(mapped->bytes(), directory);
}

bool GVZipFile::extractArchive(std::span<const uint8_t> archive, std::string_view directory) {
  totalOutputBytes_ = 0;

  _END_OF_CENTRAL_DIRECTORY_RECORD end;
  if (zip_records::findEndOfCentral(end, archive) < 0) return false;
  if (end.totalRecords == 0) return true;

  bool allWritten = true;
  uint64_t offset = end.centralDirectoryOffset;
  for (uint32_t index = 0; index < end.totalRecords; ++index) {
    _CENTRAL_DIRECTORY_RECORD central;
    std::optional<uint32_t> recordSize;
    if (offset < archive.size()) {
      recordSize = zip_records::fillCentralDirectoryRecord(central, archive.subspan(size_t(offset)));
    }
    if (!recordSize) {
      // Without a readable record there is no way to find the next one.
      platform::logf(platform::LogLevel::Warning, "GVZipFile", "central directory record %u unreadable", index);
      return false;
    }
    if (!extractEntry(archive, central, directory)) allWritten = false;
    offset += *recordSize;
  }
  return allWritten;
}

bool GVZipFile::extractEntry(std::span<const uint8_t> archive,
                             const _CENTRAL_DIRECTORY_RECORD& central, std::string_view directory) {
  if (central.localHeaderOffset >= archive.size()) return false;
  const std::span<const uint8_t> local = archive.subspan(central.localHeaderOffset);
  _LOCAL_FILE_HEADER header;
  const std::optional<uint32_t> headerSize = zip_records::fillLocalFileHeader(header, local);
  if (!headerSize) return false;

  const size_t nameLength = std::min<size_t>(header.fileNameLength, sizeof(header.fileName) - 1);
  const std::string_view rawName(reinterpret_cast<const char*>(local.data()) + kZipLocalFileHeaderFixedSize,
                                 nameLength);
  const std::optional<std::string> name = outputNameForEntry(rawName);
  if (!name || directory.empty()) return false;
  // Only deflated entries are read; a stored entry or a folder would otherwise be taken for
  // deflate data.
  if (central.compressionMethod != kZipMethodDeflated || central.compressedSize == 0) return false;

  const uint64_t dataOffset = uint64_t(central.localHeaderOffset) + *headerSize;
  if (dataOffset + central.compressedSize > archive.size()) return false;
  std::string path(directory);
  if (path.back() != '/') path += '/';
  path += *name;
  return decompressBytes(archive.subspan(size_t(dataOffset), central.compressedSize), path,
                         EntryLimits{central.uncompressedSize, central.crc32});
}

bool GVZipFile::decompressBytes(std::span<const uint8_t> bytes, const std::string& path, EntryLimits limits) {
  if (bytes.empty() || path.empty()) return false;
  RawInflateStream inflater;
  if (!inflater.open) return false;
  platform::ReplacingFileWriter writer(path);
  if (!writer.status().ok()) return false;

  std::vector<uint8_t> chunk(kInflateChunkBytes);
  z_stream& stream = inflater.stream;
  uLong crc = crc32(0, nullptr, 0);
  uint64_t produced = 0;
  // zlib counts in 32-bit units; feed the input in pieces that fit.
  size_t consumed = 0;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (stream.avail_in == 0 && consumed < bytes.size()) {
      const size_t piece = std::min<size_t>(bytes.size() - consumed, 1u << 30);
      stream.next_in = const_cast<Bytef*>(bytes.data() + consumed);
      stream.avail_in = uInt(piece);
      consumed += piece;
    }
    stream.next_out = chunk.data();
    stream.avail_out = uInt(chunk.size());
    status = inflate(&stream, Z_SYNC_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) return false;
    const size_t got = chunk.size() - stream.avail_out;
    if (got == 0 && status == Z_OK && stream.avail_in == 0 && consumed == bytes.size()) return false;
    produced += got;
    totalOutputBytes_ += got;
    if (produced > limits.expectedSize || totalOutputBytes_ > maxTotalOutputBytes_) {
      platform::logf(platform::LogLevel::Warning, "GVZipFile", "entry larger than declared or over the output cap");
      return false;
    }
    crc = crc32(crc, chunk.data(), uInt(got));
    if (!writer.write(platform::ByteView(chunk.data(), got)).ok()) return false;
  }
  if (produced != limits.expectedSize || crc != limits.expectedCrc32) return false;
  return writer.commit().ok();
}
