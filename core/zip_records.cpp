#include "core/zip_records.hpp"

#include <algorithm>
#include <cstring>

namespace zip_records {

uint32_t readLittleEndianUInt(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
         uint32_t(bytes[3]) << 24;
}

uint16_t readLittleEndianUShort(const uint8_t* bytes) {
  return uint16_t(bytes[0] | bytes[1] << 8);
}

int64_t findEndOfCentral(_END_OF_CENTRAL_DIRECTORY_RECORD& record, std::span<const uint8_t> archive) {
  if (archive.size() < kZipEndOfCentralDirectoryReadSize) return -1;
  // The archive comment may be of any length, so the search runs back to the first byte.
  for (size_t p = archive.size() - kZipEndOfCentralDirectoryReadSize + 1; p-- > 0;) {
    const uint8_t* at = archive.data() + p;
    if (at[0] != 0x50 || at[1] != 0x4b || at[2] != 0x05 || at[3] != 0x06) continue;
    record.signature = readLittleEndianUInt(at);
    record.diskNumber = readLittleEndianUShort(at + 4);
    record.centralDirectoryDisk = readLittleEndianUShort(at + 6);
    record.recordsOnThisDisk = readLittleEndianUShort(at + 8);
    record.totalRecords = readLittleEndianUShort(at + 10);
    record.centralDirectorySize = readLittleEndianUInt(at + 12);
    record.centralDirectoryOffset = readLittleEndianUInt(at + 16);
    return int64_t(p);
  }
  return -1;
}

std::optional<uint32_t> fillCentralDirectoryRecord(_CENTRAL_DIRECTORY_RECORD& record,
                                                   std::span<const uint8_t> bytes) {
  if (bytes.size() < kZipCentralDirectoryFixedSize) return std::nullopt;
  const uint8_t* at = bytes.data();
  _CENTRAL_DIRECTORY_RECORD filled;
  filled.signature = readLittleEndianUInt(at);
  if (filled.signature != kZipCentralDirectorySignature) return std::nullopt;
  filled.versionMadeBy = readLittleEndianUShort(at + 4);
  filled.versionNeeded = readLittleEndianUShort(at + 6);
  filled.flags = readLittleEndianUShort(at + 8);
  filled.compressionMethod = readLittleEndianUShort(at + 10);
  filled.lastModificationTime = readLittleEndianUShort(at + 12);
  filled.lastModificationDate = readLittleEndianUShort(at + 14);
  filled.crc32 = readLittleEndianUInt(at + 16);
  filled.compressedSize = readLittleEndianUInt(at + 20);
  filled.uncompressedSize = readLittleEndianUInt(at + 24);
  filled.fileNameLength = readLittleEndianUShort(at + 28);
  filled.extraFieldLength = readLittleEndianUShort(at + 30);
  filled.fileCommentLength = readLittleEndianUShort(at + 32);
  filled.diskNumberStart = readLittleEndianUShort(at + 34);
  filled.internalAttributes = readLittleEndianUShort(at + 36);
  filled.externalAttributes = readLittleEndianUInt(at + 38);
  filled.localHeaderOffset = readLittleEndianUInt(at + 42);
  const uint32_t size = centralDirectoryRecordSize(filled);
  if (bytes.size() < size) return std::nullopt;
  record = filled;
  return size;
}

std::optional<uint32_t> fillLocalFileHeader(_LOCAL_FILE_HEADER& record, std::span<const uint8_t> bytes) {
  if (bytes.size() < kZipLocalFileHeaderFixedSize) return std::nullopt;
  const uint8_t* at = bytes.data();
  _LOCAL_FILE_HEADER filled;
  filled.signature = readLittleEndianUInt(at);
  if (filled.signature != kZipLocalFileHeaderSignature) return std::nullopt;
  filled.versionNeeded = readLittleEndianUShort(at + 4);
  filled.flags = readLittleEndianUShort(at + 6);
  filled.compressionMethod = readLittleEndianUShort(at + 8);
  filled.lastModificationTime = readLittleEndianUShort(at + 10);
  filled.lastModificationDate = readLittleEndianUShort(at + 12);
  filled.crc32 = readLittleEndianUInt(at + 14);
  filled.compressedSize = readLittleEndianUInt(at + 18);
  filled.uncompressedSize = readLittleEndianUInt(at + 22);
  filled.fileNameLength = readLittleEndianUShort(at + 26);
  filled.extraFieldLength = readLittleEndianUShort(at + 28);
  const uint32_t size = localFileHeaderSize(filled);
  if (bytes.size() < size) return std::nullopt;
  const size_t copied = std::min<size_t>(filled.fileNameLength, sizeof(filled.fileName) - 1);
  std::memcpy(filled.fileName, at + kZipLocalFileHeaderFixedSize, copied);
  filled.fileName[copied] = '\0';
  record = filled;
  return size;
}

}  // namespace zip_records
