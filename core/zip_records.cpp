/*
 * Turns raw archive bytes into the record structs. findEndOfCentral scans backwards for the end
 * record, which tells a caller where the central directory starts and how many records it has; the
 * two fill functions each parse one record from the start of the span they get. Both parse into a
 * local struct and assign it only after the last check, so a failed call leaves the caller's
 * record as it was.
 */
#include "core/zip_records.hpp"

#include <algorithm>
#include <cstring>

#include "core/base/byte_reader.hpp"

namespace zip_records {

int64_t findEndOfCentral(_END_OF_CENTRAL_DIRECTORY_RECORD& record, std::span<const uint8_t> archive) {
  // Keeps the unsigned subtraction below from wrapping. With exactly 20 bytes the loop starts at 1
  // and tries only offset 0.
  if (archive.size() < kZipEndOfCentralDirectoryReadSize) return -1;
  // The archive comment may be of any length, so the search runs back to the first byte.
  for (size_t p = archive.size() - kZipEndOfCentralDirectoryReadSize + 1; p-- > 0;) {
    ByteReader in(archive, p);
    if (in.u32() != kZipEndOfCentralDirectorySignature) continue;
    record.signature = kZipEndOfCentralDirectorySignature;
    record.diskNumber = in.u16();
    record.centralDirectoryDisk = in.u16();
    record.recordsOnThisDisk = in.u16();
    record.totalRecords = in.u16();
    record.centralDirectorySize = in.u32();
    record.centralDirectoryOffset = in.u32();
    return int64_t(p);
  }
  return -1;
}

namespace {

// The fields a central directory record and a local file header share, in the same order, from
// the version needed to the extra field's length.
template <typename Record>
void readSharedFields(ByteReader& in, Record& record) {
  record.versionNeeded = in.u16();
  record.flags = in.u16();
  record.compressionMethod = in.u16();
  record.lastModificationTime = in.u16();
  record.lastModificationDate = in.u16();
  record.crc32 = in.u32();
  record.compressedSize = in.u32();
  record.uncompressedSize = in.u32();
  record.fileNameLength = in.u16();
  record.extraFieldLength = in.u16();
}

}  // namespace

std::optional<uint32_t> fillCentralDirectoryRecord(_CENTRAL_DIRECTORY_RECORD& record,
                                                   std::span<const uint8_t> bytes) {
  if (bytes.size() < kZipCentralDirectoryFixedSize) return std::nullopt;
  ByteReader in(bytes);
  _CENTRAL_DIRECTORY_RECORD filled;
  filled.signature = in.u32();
  if (filled.signature != kZipCentralDirectorySignature) return std::nullopt;
  filled.versionMadeBy = in.u16();
  readSharedFields(in, filled);
  filled.fileCommentLength = in.u16();
  filled.diskNumberStart = in.u16();
  filled.internalAttributes = in.u16();
  filled.externalAttributes = in.u32();
  filled.localHeaderOffset = in.u32();
  // The three lengths are 16 bits each, so the sum stays below 200,000 and cannot overflow. Only
  // now can the variable fields be checked against the span.
  const uint32_t size = centralDirectoryRecordSize(filled);
  if (bytes.size() < size) return std::nullopt;
  record = filled;
  return size;
}

std::optional<uint32_t> fillLocalFileHeader(_LOCAL_FILE_HEADER& record, std::span<const uint8_t> bytes) {
  if (bytes.size() < kZipLocalFileHeaderFixedSize) return std::nullopt;
  ByteReader in(bytes);
  _LOCAL_FILE_HEADER filled;
  filled.signature = in.u32();
  if (filled.signature != kZipLocalFileHeaderSignature) return std::nullopt;
  readSharedFields(in, filled);
  const uint32_t size = localFileHeaderSize(filled);
  if (bytes.size() < size) return std::nullopt;
  // A longer name is cut but its length is kept: with fileNameLength 300, 255 bytes are copied,
  // the zero goes to index 255, and the size answered still counts all 300.
  const size_t copied = std::min<size_t>(filled.fileNameLength, sizeof(filled.fileName) - 1);
  std::memcpy(filled.fileName, bytes.data() + kZipLocalFileHeaderFixedSize, copied);
  filled.fileName[copied] = '\0';
  record = filled;
  return size;
}

}  // namespace zip_records
