#pragma once
// The three ZIP records the extractor reads, as they sit in the file (little-endian integers).
// Every fill function checks that the whole record, name and extra fields included, lies inside
// the bytes it is given, and answers the record's length in the archive.
#include <cstdint>
#include <optional>
#include <span>

inline constexpr uint32_t kZipEndOfCentralDirectorySignature = 0x06054b50;
inline constexpr uint32_t kZipCentralDirectorySignature = 0x02014b50;
inline constexpr uint32_t kZipLocalFileHeaderSignature = 0x04034b50;

inline constexpr uint32_t kZipEndOfCentralDirectoryReadSize = 20;
inline constexpr uint32_t kZipCentralDirectoryFixedSize = 46;
inline constexpr uint32_t kZipLocalFileHeaderFixedSize = 30;
inline constexpr uint16_t kZipMethodDeflated = 8;

struct _END_OF_CENTRAL_DIRECTORY_RECORD {
  uint32_t signature = 0;
  uint16_t diskNumber = 0;
  uint16_t centralDirectoryDisk = 0;
  uint16_t recordsOnThisDisk = 0;
  uint16_t totalRecords = 0;
  uint32_t centralDirectorySize = 0;
  uint32_t centralDirectoryOffset = 0;
};

struct _CENTRAL_DIRECTORY_RECORD {
  uint32_t signature = 0;
  uint16_t versionMadeBy = 0;
  uint16_t versionNeeded = 0;
  uint16_t flags = 0;
  uint16_t compressionMethod = 0;
  uint16_t lastModificationTime = 0;
  uint16_t lastModificationDate = 0;
  uint32_t crc32 = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint16_t fileNameLength = 0;
  uint16_t extraFieldLength = 0;
  uint16_t fileCommentLength = 0;
  uint16_t diskNumberStart = 0;
  uint16_t internalAttributes = 0;
  uint32_t externalAttributes = 0;
  uint32_t localHeaderOffset = 0;
};

struct _LOCAL_FILE_HEADER {
  uint32_t signature = 0;
  uint16_t versionNeeded = 0;
  uint16_t flags = 0;
  uint16_t compressionMethod = 0;
  uint16_t lastModificationTime = 0;
  uint16_t lastModificationDate = 0;
  uint32_t crc32 = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint16_t fileNameLength = 0;
  uint16_t extraFieldLength = 0;
  // At most 255 name bytes, always followed by a zero.
  char fileName[256] = {};
};

namespace zip_records {

// Offset of the last end record in the archive, searching from the back, or -1.
int64_t findEndOfCentral(_END_OF_CENTRAL_DIRECTORY_RECORD& record, std::span<const uint8_t> archive);

// Fills the record from the start of `bytes`; nothing when the bytes are too short for the record
// and its variable fields or the signature is wrong.
std::optional<uint32_t> fillCentralDirectoryRecord(_CENTRAL_DIRECTORY_RECORD& record,
                                                   std::span<const uint8_t> bytes);
std::optional<uint32_t> fillLocalFileHeader(_LOCAL_FILE_HEADER& record, std::span<const uint8_t> bytes);

inline uint32_t centralDirectoryRecordSize(const _CENTRAL_DIRECTORY_RECORD& record) {
  return kZipCentralDirectoryFixedSize + record.fileNameLength + record.extraFieldLength +
         record.fileCommentLength;
}
inline uint32_t localFileHeaderSize(const _LOCAL_FILE_HEADER& record) {
  return kZipLocalFileHeaderFixedSize + record.fileNameLength + record.extraFieldLength;
}

}  // namespace zip_records
