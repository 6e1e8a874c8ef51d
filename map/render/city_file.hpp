#pragma once
// One city's data file: "ZGVN", the data version, one {index offset, block count} pair per data
// level, the 8-byte index entries, then the compressed block payloads anywhere after the index.
// Owned by the data manager under the engine data lock.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "map/render/map_config.hpp"
#include "map/render/map_file.hpp"

class CityFile {
 public:
  static constexpr char kMagic[4] = {'Z', 'G', 'V', 'N'};
  static constexpr size_t kHeaderReadSize = 56;
  static constexpr uint32_t kAbsent = 0xFFFFFFFFu;
  // A payload longer than this is no block of ours (they inflate to at most 278,528 bytes).
  static constexpr uint32_t kMaxPayloadBytes = 512u * 1024u;
  // Downloaded blocks are stored only below this file size.
  static constexpr uint64_t kMaxFileBytes = 1ull << 30;

  struct LevelIndex {
    uint32_t offset = 0;
    uint32_t count = 0;
  };
  struct IndexEntry {
    uint32_t offset = kAbsent;
    uint32_t length = kAbsent;
    bool present() const { return !(offset == kAbsent && length == kAbsent); }
  };

  CityFile(uint16_t cityIndex, std::string path, int levelCount)
      : cityIndex_(cityIndex), path_(std::move(path)), levelCount_(levelCount) {}

  // Opens an existing file ("rb+") and reads its header; false when there is no file.
  bool openExisting();
  // Opens for writing, creating the file when needed ("rb+", else "wb+").
  bool openOrCreate();
  // Truncates the file and writes an empty index for the given per-level block counts.
  bool writeFreshHeader(uint32_t version, std::span<const uint32_t> levelCounts);

  uint16_t cityIndex() const { return cityIndex_; }
  bool isOpen() const { return file_ != nullptr; }
  bool valid() const { return valid_; }
  uint32_t version() const { return version_; }
  const LevelIndex& level(int index) const { return levels_[static_cast<size_t>(index)]; }
  // First byte after the header and every index entry: payloads live only beyond it.
  uint64_t indexEnd() const;

  bool readEntry(int level, uint32_t blockNumber, IndexEntry& entry);
  bool readPayload(const IndexEntry& entry, std::vector<uint8_t>& out);
  // Writes the payload at offset, then points the index entry at it; flushed.
  bool storeBlock(int level, uint32_t blockNumber, uint32_t offset, std::span<const uint8_t> payload);

  // Index end of a fresh file with these counts.
  static uint64_t freshIndexEnd(int levelCount, std::span<const uint32_t> levelCounts);

 private:
  bool readHeader();

  uint16_t cityIndex_;
  std::string path_;
  int levelCount_;
  MapFile file_;
  bool valid_ = false;
  uint32_t version_ = 0;
  std::array<LevelIndex, kMaxDataLevels> levels_{};
};
