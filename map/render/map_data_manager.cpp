/*
 * Finds, loads and stores the map blocks of the configured cities. GatherBlocks splits a map
 * rectangle into grid cells, looks up the cities of each and asks ReadBlock for their blocks,
 * which come from the memory cache or are read from a city file, inflated and parsed. Missing
 * blocks are queued for TakeMissingBlocks; AddBlock writes a packet into the city file and drops
 * the cached copy, so the next read sees the new data. Cities and levels are known by their index
 * in the configuration, so LoadConfiguration must come first.
 */
#include "map/render/map_data_manager.hpp"

#include <algorithm>
#include <limits>

#include "core/base/zlib_stream.hpp"
#include "map/render/block_packet.hpp"
#include "map/render/bounded_string.hpp"
#include "map/render/map_result.hpp"
#include "map/render/whole_file.hpp"

namespace {

constexpr size_t kPathBufferSize = 256;
constexpr char kConfigFileName[] = "mapconfig.dat";

bool rectContains(const MapRect& rect, int64_t x, int64_t y) {
  return x >= rect.minX && x <= rect.maxX && y >= rect.minY && y <= rect.maxY;
}

}  // namespace

// The caches are emptied along with the configuration because they hold indices into it. On
// failure config_ stays empty, so later calls find a city index out of range instead of using old
// tables.
int MapDataManager::LoadConfiguration(const std::string& dataDirectory) {
  dataDirectory_ = dataDirectory;
  if (!dataDirectory_.empty() && dataDirectory_.back() != '/') dataDirectory_ += '/';
  ClearCache();
  config_ = MapConfig{};
  std::vector<uint8_t> bytes;
  if (!readWholeFile(dataDirectory_ + kConfigFileName, bytes)) return MapRenderNoConfig;
  if (!parseMapConfig(bytes, config_)) return MapRenderNoConfig;
  return MapRenderOK;
}

bool MapDataManager::cityFilePath(uint16_t cityIndex, std::string& path) const {
  const CityEntry& city = config_.cities[cityIndex];
  if (!city.usable()) return false;
  char buffer[kPathBufferSize];
  bounded_copy(buffer, dataDirectory_.c_str(), sizeof(buffer));
  bounded_append(buffer, city.name.c_str(), sizeof(buffer));
  // A path cut by the buffer would name another file: refuse it instead.
  if (bounded_append(buffer, ".dat", sizeof(buffer)) >= sizeof(buffer)) return false;
  path = buffer;
  return true;
}

CityFile* MapDataManager::findFile(uint16_t cityIndex) {
  for (auto& file : openFiles_) {
    if (file->cityIndex() == cityIndex) return file.get();
  }
  return nullptr;
}

// The pointer is owned by openFiles_ and must not be kept across another openFile call, which may
// evict the file. A file that fails to open is not remembered, so the next call tries again.
CityFile* MapDataManager::openFile(uint16_t cityIndex, bool create) {
  if (CityFile* open = findFile(cityIndex)) {
    if (create && !open->openOrCreate()) return nullptr;
    return open;
  }
  std::string path;
  if (!cityFilePath(cityIndex, path)) return nullptr;
  auto file = std::make_unique<CityFile>(cityIndex, path, static_cast<int>(config_.levels.size()));
  if (!(create ? file->openOrCreate() : file->openExisting())) return nullptr;
  // A hit does not move a file in the list, so the one evicted is the one opened first, not the
  // least recently used.
  if (openFiles_.size() >= kMaxOpenFiles) openFiles_.erase(openFiles_.begin());
  openFiles_.push_back(std::move(file));
  return openFiles_.back().get();
}

void MapDataManager::cacheBlock(BlockRecordRef block) {
  blockCacheBytes_ += block->inflatedBytes;
  blockCache_.push_back(std::move(block));
  // The least recently used go first; the newest block stays, however large.
  size_t evicted = 0;
  // Entries to evict are counted first and erased together, so the remaining ones move a single
  // time.
  while (blockCache_.size() - evicted > 1 &&
         (blockCache_.size() - evicted > kBlockCacheSize || blockCacheBytes_ > kBlockCacheBytes)) {
    blockCacheBytes_ -= blockCache_[evicted]->inflatedBytes;
    ++evicted;
  }
  blockCache_.erase(blockCache_.begin(), blockCache_.begin() + static_cast<std::ptrdiff_t>(evicted));
}

void MapDataManager::dropCachedBlock(uint32_t key, int32_t blockNumber) {
  std::erase_if(blockCache_, [&](const BlockRecordRef& block) {
    // The byte total is corrected in the predicate, which erase_if applies once per element; if it
    // drifted from the cached records, cacheBlock would evict too much or too little.
    const bool match = block->key == key && block->blockNumber == blockNumber;
    if (match) blockCacheBytes_ -= block->inflatedBytes;
    return match;
  });
}

// The result points into inflateBuffer_, so it must be parsed before the next call overwrites it.
// process() moves room past the bytes written, so the buffer size less room.size() is the inflated
// length.
bool MapDataManager::inflateBlock(std::span<const uint8_t> payload, std::span<const uint8_t>& inflated) {
  if (!inflateBuffer_) inflateBuffer_ = std::make_unique<uint8_t[]>(kInflateBufferBytes);
  ZlibStream stream = ZlibStream::inflater(ZlibFormat::Raw);
  std::span<uint8_t> room(inflateBuffer_.get(), kInflateBufferBytes);
  // A block inflates in one go into the buffer or not at all.
  if (stream.process(payload, room, true) != ZlibResult::End) return false;
  inflated = std::span<const uint8_t>(inflateBuffer_.get(), kInflateBufferBytes - room.size());
  return true;
}

int MapDataManager::ReadBlock(uint32_t key, int32_t blockNumber, const BlockPlacement& placement, BlockRecordRef& out) {
  for (auto it = blockCache_.rbegin(); it != blockCache_.rend(); ++it) {
    if ((*it)->key == key && (*it)->blockNumber == blockNumber) {
      BlockRecordRef hit = *it;
      // next(it).base() is the forward iterator to the same element as it. The copy in hit keeps
      // the record alive across the erase, and pushing it back marks it as most recently used.
      blockCache_.erase(std::next(it).base());
      blockCache_.push_back(hit);
      out = std::move(hit);
      return MapRenderOK;
    }
  }
  // Unpacks the key: 0x00020005 is city 5 at data level 2.
  const uint16_t cityIndex = static_cast<uint16_t>(key & 0xFFFF);
  const int level = static_cast<int>(key >> 16);
  if (cityIndex >= config_.cities.size() || level >= static_cast<int>(config_.levels.size())) {
    return MapRenderBadArgument;
  }
  CityFile* file = openFile(cityIndex, false);
  // Missing, unlike a bad argument, makes GatherBlocks queue the block for TakeMissingBlocks.
  if (!file || !file->valid()) return MapRenderBlockMissing;
  if (blockNumber < 0 || static_cast<uint32_t>(blockNumber) >= file->level(level).count) return MapRenderBadArgument;
  CityFile::IndexEntry entry;
  if (!file->readEntry(level, static_cast<uint32_t>(blockNumber), entry) || !entry.present()) {
    return MapRenderBlockMissing;
  }
  auto block = std::make_shared<BlockRecord>();
  block->key = key;
  block->blockNumber = blockNumber;
  block->placement = placement;
  block->versionByte = static_cast<uint8_t>(file->version() & 0xFF);
  // A present entry of length 0 is a block known to be empty. It is cached without layers and
  // returned as OK, so it is not reported as missing.
  if (entry.length != 0) {
    std::span<const uint8_t> inflated;
    if (!file->readPayload(entry, payloadBuffer_) || !inflateBlock(payloadBuffer_, inflated) ||
        !parseBlockLayers(inflated, placement, block->layers)) {
      return MapRenderBlockMissing;
    }
    block->inflatedBytes = static_cast<uint32_t>(inflated.size());
  }
  cacheBlock(block);
  out = std::move(block);
  return MapRenderOK;
}

// The reference points into cellCache_ and lasts until the next call, which may move or evict
// entries; GatherBlocks therefore copies the list. size is not part of the match because it
// follows from dataLevel.
const MapDataManager::CellCityList& MapDataManager::citiesOfCell(int32_t column, int32_t row, int dataLevel,
                                                                 int displayLevel, int32_t size) {
  const uint32_t key = static_cast<uint32_t>(column) | static_cast<uint32_t>(row) << 16;
  // Cells of different data levels share grid numbers, so the level is part of the match.
  for (auto it = cellCache_.rbegin(); it != cellCache_.rend(); ++it) {
    if (it->key == key && it->dataLevel == dataLevel && it->displayLevel == displayLevel) {
      const CellCityList hit = *it;
      cellCache_.erase(std::next(it).base());
      cellCache_.push_back(hit);
      return cellCache_.back();
    }
  }
  CellCityList list;
  list.key = key;
  list.dataLevel = dataLevel;
  list.displayLevel = displayLevel;
  const int64_t cellMinX = int64_t{column} * size, cellMinY = int64_t{row} * size;
  const int64_t cellMaxX = cellMinX + size, cellMaxY = cellMinY + size;
  for (size_t i = 0; i < config_.cities.size() && list.count < static_cast<int32_t>(kMaxCitiesPerCell); ++i) {
    const CityEntry& city = config_.cities[i];
    if (!city.usable() || !city.servesDisplayLevel(displayLevel)) continue;
    // Touching counts as overlap here, so a city that ends exactly at cellMinX is listed.
    // GatherBlocks later drops it with containsCell, but the cell does not count as one without a
    // city.
    if (city.rect.maxX < cellMinX || city.rect.minX > cellMaxX || city.rect.maxY < cellMinY || city.rect.minY > cellMaxY) {
      continue;
    }
    list.cities[static_cast<size_t>(list.count++)] = static_cast<uint16_t>(i);
  }
  if (cellCache_.size() >= kCellCacheSize) cellCache_.erase(cellCache_.begin());
  cellCache_.push_back(list);
  return cellCache_.back();
}

// A block that fails to load neither stops the walk nor changes the result: missing ones are
// queued, others passed over. MapRenderNoCity concerns the cell under the centre alone, and blocks
// of the other cells are still delivered.
int MapDataManager::GatherBlocks(const MapRect& rect, int displayLevel, PtrList<BlockRecordRef>& out, bool* centreEmpty) {
  const int level = std::min(displayLevel, kDisplayLevelCap);
  const int dataLevel = config_.findDataLevel(level);
  if (centreEmpty) *centreEmpty = true;
  if (dataLevel < 0) return MapRenderBadArgument;
  const LevelEntry& entry = config_.levels[static_cast<size_t>(dataLevel)];
  const int32_t size = entry.blockSize();
  // A positive size also means that entry.shift is at most 30, because a shift of 31 already makes
  // the edge too long; 1 << shift below depends on that.
  if (size <= 0 || rect.maxX <= rect.minX || rect.maxY <= rect.minY) return MapRenderBadArgument;
  // Negative coordinates are clamped to 0 and the maximum is exclusive: with size 100, X from 150
  // to 300 gives columns 1 and 2, since 299 / 100 is 2.
  const int32_t firstColumn = std::max(rect.minX, 0) / size, lastColumn = std::max(rect.maxX - 1, 0) / size;
  const int32_t firstRow = std::max(rect.minY, 0) / size, lastRow = std::max(rect.maxY - 1, 0) / size;
  const int64_t centreX = (int64_t{rect.minX} + rect.maxX) / 2, centreY = (int64_t{rect.minY} + rect.maxY) / 2;
  const BlockPlacement unitOnly{0, 0, int32_t{1} << entry.shift};
  int result = MapRenderOK;
  for (int32_t row = firstRow; row <= lastRow; ++row) {
    for (int32_t column = firstColumn; column <= lastColumn; ++column) {
      const CellCityList cell = citiesOfCell(column, row, dataLevel, level, size);
      const int64_t cellX = int64_t{column} * size, cellY = int64_t{row} * size;
      const bool holdsCentre = centreX >= cellX && centreX < cellX + size && centreY >= cellY && centreY < cellY + size;
      if (cell.count == 0 && holdsCentre) result = MapRenderNoCity;
      for (int32_t i = 0; i < cell.count; ++i) {
        const uint16_t cityIndex = cell.cities[static_cast<size_t>(i)];
        const CityGrid grid = cityGrid(config_.cities[cityIndex], entry);
        // A city that only touches the cell's edge has no block here.
        if (!grid.containsCell(column, row)) continue;
        const uint32_t key = blockKey(static_cast<uint32_t>(dataLevel), cityIndex);
        const int32_t blockNumber = grid.blockNumber(column, row);
        BlockPlacement placement = unitOnly;
        placement.originX = column * size;
        placement.originY = row * size;
        BlockRecordRef block;
        const int read = ReadBlock(key, blockNumber, placement, block);
        if (read == MapRenderBlockMissing) {
          AddMissingBlock(key, blockNumber);
        } else if (read == MapRenderOK) {
          // Must come before the append, which moves the block away. A block without layers leaves
          // the centre counted as empty.
          if (holdsCentre && !block->layers.empty() && centreEmpty) *centreEmpty = false;
          out.append(std::move(block));
        }
      }
    }
  }
  return result;
}

// Copies what maximum and the shortest output span allow, then empties the queue: of 5 entries
// with maximum 3 the last 2 are dropped, and are queued again when GatherBlocks next finds them
// missing.
int MapDataManager::TakeMissingBlocks(int maximum, std::span<uint16_t> cityIndices, std::span<uint16_t> dataLevels,
                                      std::span<int32_t> blockNumbers) {
  size_t copied = std::min({static_cast<size_t>(std::max(maximum, 0)), missing_.size(), cityIndices.size(),
                            dataLevels.size(), blockNumbers.size()});
  for (size_t i = 0; i < copied; ++i) {
    cityIndices[i] = missing_[i].cityIndex;
    dataLevels[i] = missing_[i].dataLevel;
    blockNumbers[i] = missing_[i].blockNumber;
  }
  missing_.clear();
  return static_cast<int>(copied);
}

void MapDataManager::AddMissingBlock(uint32_t key, int32_t blockNumber) {
  missing_.push_back({static_cast<uint16_t>(key & 0xFFFF), static_cast<uint16_t>(key >> 16), blockNumber});
}

// Keeps one entry per data level, 0 for those the city does not serve, so that the position in the
// result is the data level.
std::vector<uint32_t> MapDataManager::levelCountsOf(const CityEntry& city) const {
  std::vector<uint32_t> counts;
  for (const LevelEntry& level : config_.levels) {
    const CityGrid grid = cityGrid(city, level);
    counts.push_back(cityHasLevel(city, level) ? static_cast<uint32_t>(grid.blockCount()) : 0);
  }
  return counts;
}

int MapDataManager::AddBlock(std::span<const uint8_t> bytes, uint8_t displayLevels[3], int32_t rect[4]) {
  BlockPacket packet;
  if (!parseBlockPacket(bytes, packet)) return MapRenderBadArgument;
  if (packet.cityIndex >= config_.cities.size() || packet.dataLevel >= config_.levels.size()) return MapRenderBadArgument;
  if (packet.payload.size() > CityFile::kMaxPayloadBytes) return MapRenderBadArgument;
  const uint16_t cityIndex = static_cast<uint16_t>(packet.cityIndex);
  const int level = static_cast<int>(packet.dataLevel);
  const CityEntry& city = config_.cities[cityIndex];
  const LevelEntry& levelEntry = config_.levels[static_cast<size_t>(level)];
  const CityGrid grid = cityGrid(city, levelEntry);
  const std::vector<uint32_t> freshCounts = levelCountsOf(city);

  // Everything is checked before the file is touched, so a refused packet changes nothing.
  CityFile* file = openFile(cityIndex, false);
  // A file holds blocks of a single version, so a packet of another version starts it afresh, as
  // does a missing or invalid file. The limits below then come from the header about to be
  // written, not the old one.
  const bool recreate = !file || !file->valid() || file->version() != packet.version;
  const uint64_t blockCount = recreate ? freshCounts[static_cast<size_t>(level)] : file->level(level).count;
  const uint64_t indexEnd =
      recreate ? CityFile::freshIndexEnd(static_cast<int>(config_.levels.size()), freshCounts) : file->indexEnd();
  // The block must exist both in the file and in the city's grid, whose size gives its rectangle.
  if (packet.blockNumber >= blockCount || packet.blockNumber >= grid.blockCount()) return MapRenderBadArgument;
  // The server chooses the offset: a payload may never land on the header or the index.
  if (!packet.payload.empty() &&
      (packet.fileOffset < indexEnd || uint64_t{packet.fileOffset} + packet.payload.size() > CityFile::kMaxFileBytes)) {
    return MapRenderBadArgument;
  }

  file = openFile(cityIndex, true);
  if (!file) return MapRenderBadArgument;
  int result = MapRenderOK;
  if (recreate) {
    if (!file->writeFreshHeader(packet.version, freshCounts)) return MapRenderBadArgument;
    // Cached blocks may come from the old file. The whole cache goes, other cities included, and
    // the result 1 tells the caller that the file was begun anew.
    blockCache_.clear();
    blockCacheBytes_ = 0;
    result = 1;
  }
  if (!file->storeBlock(level, packet.blockNumber, packet.fileOffset, packet.payload)) return MapRenderBadArgument;
  // Without this, ReadBlock would go on returning the old copy from the cache.
  dropCachedBlock(blockKey(packet.dataLevel, cityIndex), static_cast<int32_t>(packet.blockNumber));

  displayLevels[0] = levelEntry.level0;
  displayLevels[1] = levelEntry.level1;
  displayLevels[2] = levelEntry.level2;
  const int64_t size = grid.size;
  // Inverse of CityGrid::blockNumber(): with firstColumn 2 and 3 columns, block 4 lies in column 2
  // + 4 % 3 = 3 and row firstRow + 1. The check against grid.blockCount() has already ruled out
  // zero columns.
  const int64_t x0 = (int64_t{grid.firstColumn} + packet.blockNumber % static_cast<uint32_t>(grid.columns)) * size;
  const int64_t y0 = (int64_t{grid.firstRow} + packet.blockNumber / static_cast<uint32_t>(grid.columns)) * size;
  rect[0] = static_cast<int32_t>(x0);
  rect[1] = static_cast<int32_t>(y0);
  rect[2] = static_cast<int32_t>(x0 + size);
  rect[3] = static_cast<int32_t>(y0 + size);
  return result;
}

void MapDataManager::RegionNameAtPoint(int32_t x, int32_t y, char* buffer, size_t length) const {
  if (buffer == nullptr || length < 1) return;
  buffer[0] = '\0';
  const RegionEntry* best = nullptr;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (const RegionEntry& region : config_.regions) {
    if (!rectContains(region.rect, x, y)) continue;
    // A region without reference points keeps this value: it can still be chosen, but loses to a
    // region around the point that has some.
    double nearest = std::numeric_limits<double>::max();
    for (const auto& point : region.referencePoints) {
      const double dx = static_cast<double>(point[0]) - x, dy = static_cast<double>(point[1]) - y;
      nearest = std::min(nearest, dx * dx + dy * dy);
    }
    // Squared distances sort like real ones, so no root is needed. On a tie the earlier region
    // stays.
    if (!best || nearest < bestDistance) {
      best = &region;
      bestDistance = nearest;
    }
  }
  if (!best) return;
  // Leaves room for the ending zero; with length 1 the name comes out empty.
  const size_t copied = std::min(best->name.size(), length - 1);
  std::copy_n(best->name.data(), copied, buffer);
  buffer[copied] = '\0';
}

int MapDataManager::CityFileVersion(uint16_t cityIndex, uint32_t& version) {
  if (cityIndex >= config_.cities.size()) return MapRenderBadArgument;
  CityFile* file = openFile(cityIndex, false);
  if (!file || !file->valid()) return MapRenderBlockMissing;
  version = file->version();
  return MapRenderOK;
}

// Blocks still held by a caller live on through their shared references. The configuration and
// directory stay, so files are opened again on demand.
void MapDataManager::ClearCache() {
  blockCache_.clear();
  blockCacheBytes_ = 0;
  openFiles_.clear();
  cellCache_.clear();
  missing_.clear();
  inflateBuffer_.reset();
  payloadBuffer_ = {};
}
