/*
 * Keeps one open file and a memory copy of its level table, which turns a level and block number
 * into the place of an index entry. Opening loads that table through readHeader and sets valid_;
 * writeFreshHeader rebuilds the file and loads it the same way. Reading a block takes two steps,
 * readEntry and then readPayload, while storeBlock writes in the reverse order, payload before
 * entry. Block access needs an open file, a valid header, and a level and block number within the
 * table.
 */
#include "map/render/city_file.hpp"

#include <algorithm>
#include <cstring>

#include "core/base/byte_reader.hpp"

namespace {

// Magic and version take 8 bytes and each level's pair 8 more, so six levels end at byte 56, which
// is kHeaderReadSize.
uint64_t pairsEnd(int levelCount) { return 8 + 8 * static_cast<uint64_t>(levelCount); }

}  // namespace

// True means only that the file opened; a damaged header shows in valid_ instead.
bool CityFile::openExisting() {
  file_ = map_file_open(path_.c_str(), "rb+");
  if (!file_) return false;
  valid_ = readHeader();
  return true;
}

// An already open file is kept as it is, and a damaged one is not truncated here. A newly created
// file is empty and stays invalid until writeFreshHeader runs.
bool CityFile::openOrCreate() {
  if (file_) return true;
  if (openExisting()) return true;
  file_ = map_file_open(path_.c_str(), "wb+");
  valid_ = false;
  return file_ != nullptr;
}

bool CityFile::readHeader() {
  uint8_t header[kHeaderReadSize];
  if (map_file_seek(file_.get(), 0, SEEK_SET) != 0) return false;
  // Files of few levels and blocks can be shorter than the full header; they are still valid
  // as long as every pair of the levels in use is there.
  const size_t read = map_file_read(header, sizeof(header), file_.get());
  // Only the first three magic bytes are compared; the fourth may differ.
  if (read < pairsEnd(levelCount_) || std::memcmp(header, kMagic, 3) != 0) return false;
  ByteReader reader(std::span<const uint8_t>(header, read), 4);
  version_ = reader.u32();
  levels_ = {};
  for (int i = 0; i < levelCount_; ++i) {
    LevelIndex& level = levels_[static_cast<size_t>(i)];
    level.offset = reader.u32();
    level.count = reader.u32();
    // An empty level's offset is never used, so it goes unchecked.
    if (level.count == 0) continue;
    if (level.offset < pairsEnd(levelCount_) || uint64_t{level.offset} + 8 * uint64_t{level.count} > kMaxFileBytes) {
      return false;
    }
  }
  if (!reader.ok()) return false;
  // An index that runs past the end of the file was never written whole.
  int64_t size = -1;
  // If the seek fails, size stays -1 and the header counts as invalid.
  if (map_file_seek(file_.get(), 0, SEEK_END) == 0) size = map_file_tell(file_.get());
  return size >= 0 && indexEnd() <= static_cast<uint64_t>(size);
}

// Takes the furthest end rather than a sum, so levels may lie in any order or with gaps between
// them.
uint64_t CityFile::indexEnd() const {
  uint64_t end = pairsEnd(levelCount_);
  for (int i = 0; i < levelCount_; ++i) {
    const LevelIndex& level = levels_[static_cast<size_t>(i)];
    if (level.count != 0) end = std::max(end, uint64_t{level.offset} + 8 * uint64_t{level.count});
  }
  return end;
}

// Two levels of 4 and 10 blocks give 24 + 32 + 80 = 136.
uint64_t CityFile::freshIndexEnd(int levelCount, std::span<const uint32_t> levelCounts) {
  uint64_t end = pairsEnd(levelCount);
  for (const uint32_t count : levelCounts) end += 8 * uint64_t{count};
  return end;
}

bool CityFile::writeFreshHeader(uint32_t version, std::span<const uint32_t> levelCounts) {
  file_ = map_file_open(path_.c_str(), "wb+");
  valid_ = false;
  if (!file_) return false;
  std::vector<uint8_t> header(pairsEnd(levelCount_));
  storeU32(&header[4], version);
  uint64_t offset = pairsEnd(levelCount_);
  for (int i = 0; i < levelCount_; ++i) {
    // Levels without a supplied count are written as empty, with offset 0. For counts 4 and 10 the
    // indexes start at 24 and 56.
    const uint32_t count = i < static_cast<int>(levelCounts.size()) ? levelCounts[static_cast<size_t>(i)] : 0;
    storeU32(&header[8 + 8 * static_cast<size_t>(i)], count ? static_cast<uint32_t>(offset) : 0);
    storeU32(&header[12 + 8 * static_cast<size_t>(i)], count);
    offset += 8 * uint64_t{count};
  }
  if (offset > kMaxFileBytes) return false;
  // The magic goes in last, once the whole index is on the disk: a file cut short by a crash or
  // a full disk before then reads as damaged and is made afresh, never as a valid index whose
  // missing tail later reads as blocks that are "present".
  const std::vector<uint8_t> absent(offset - header.size(), 0xFF);
  // The header still has zeros in place of the magic. The 0xFF fill makes offset and length of
  // each entry equal kAbsent, so no block starts out present.
  if (map_file_write(header.data(), header.size(), file_.get()) != header.size() ||
      map_file_write(absent.data(), absent.size(), file_.get()) != absent.size() || map_file_sync(file_.get()) != 0) {
    return false;
  }
  if (map_file_seek(file_.get(), 0, SEEK_SET) != 0 || map_file_write(kMagic, sizeof(kMagic), file_.get()) != sizeof(kMagic) ||
      map_file_sync(file_.get()) != 0) {
    return false;
  }
  // Reading the header back fills version_ and levels_ under the same checks as an existing file.
  valid_ = readHeader();
  return valid_;
}

bool CityFile::readEntry(int level, uint32_t blockNumber, IndexEntry& entry) {
  const LevelIndex& index = levels_[static_cast<size_t>(level)];
  uint8_t bytes[8];
  // Block 3 of a level whose index starts at 56 has its entry at byte 80. A block number at or
  // above the level's count would read bytes outside that index.
  if (map_file_seek(file_.get(), int64_t{index.offset} + 8 * int64_t{blockNumber}, SEEK_SET) != 0 ||
      map_file_read(bytes, 8, file_.get()) != 8) {
    return false;
  }
  ByteReader reader(bytes);
  entry.offset = reader.u32();
  entry.length = reader.u32();
  return true;
}

bool CityFile::readPayload(const IndexEntry& entry, std::vector<uint8_t>& out) {
  // This also turns away an absent entry, whose length is kAbsent, before the buffer is resized.
  if (entry.length > kMaxPayloadBytes) return false;
  out.resize(entry.length);
  return map_file_seek(file_.get(), entry.offset, SEEK_SET) == 0 &&
         map_file_read(out.data(), out.size(), file_.get()) == out.size();
}

bool CityFile::storeBlock(int level, uint32_t blockNumber, uint32_t offset, std::span<const uint8_t> payload) {
  // An empty payload writes only the entry: length 0 marks a block known to be empty, unlike an
  // absent one.
  if (!payload.empty()) {
    if (map_file_seek(file_.get(), offset, SEEK_SET) != 0 ||
        map_file_write(payload.data(), payload.size(), file_.get()) != payload.size() || map_file_flush(file_.get()) != 0) {
      return false;
    }
  }
  // A failed payload write has returned by now, leaving the old entry in place. The caller picks
  // an offset at or beyond indexEnd(), otherwise the payload would overwrite the index.
  uint8_t entry[8];
  storeU32(entry, offset);
  storeU32(entry + 4, static_cast<uint32_t>(payload.size()));
  const LevelIndex& index = levels_[static_cast<size_t>(level)];
  return map_file_seek(file_.get(), int64_t{index.offset} + 8 * int64_t{blockNumber}, SEEK_SET) == 0 &&
         map_file_write(entry, 8, file_.get()) == 8 && map_file_flush(file_.get()) == 0;
}
