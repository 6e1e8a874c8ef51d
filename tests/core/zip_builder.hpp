#pragma once
// Builds ZIP archives byte by byte for the extractor's tests, including the malformed ones that
// no archiver would write (lying sizes, hostile names, offsets past the end).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace core_test {

struct ZipEntrySpec {
  std::string name{};
  std::vector<uint8_t> contents{};
  uint16_t method = 8;  // 8 deflated, 0 stored
  // Overrides for hostile archives; the true values otherwise.
  std::optional<uint32_t> declaredUncompressedSize{};
  std::optional<uint32_t> declaredCrc32{};
  std::optional<uint32_t> declaredCompressedSize{};  // in the central directory only
  std::optional<uint32_t> localHeaderOffset{};
  std::optional<std::vector<uint8_t>> rawData{};  // replaces the compressed bytes
  bool sizesInDataDescriptor = false;
  std::optional<std::string> localName{};  // the local header's name, when it differs
  uint16_t extraFlags = 0;                 // added to both headers' flags
  uint32_t unixMode = 0100644;             // file type and permissions, made on Unix
};

std::vector<uint8_t> buildZip(const std::vector<ZipEntrySpec>& entries, const std::string& comment = {});
std::vector<uint8_t> rawDeflate(const std::vector<uint8_t>& bytes);

}  // namespace core_test
