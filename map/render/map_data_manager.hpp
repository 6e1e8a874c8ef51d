#pragma once
// Owns the map data of one data folder: the tables of "mapconfig.dat", the open city files, a
// cache of parsed blocks, a cache of the cities covering each grid cell and the blocks found
// missing during the last renders. Every call is made with the engine data lock held; the
// manager takes no lock of its own.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "map/render/block_record.hpp"
#include "map/render/city_file.hpp"
#include "map/render/map_config.hpp"
#include "map/render/ptr_list.hpp"

class MapDataManager {
 public:
  static constexpr size_t kMaxOpenFiles = 16;
  // Parsed blocks kept: enough for a level's tiles spread over a whole city (a tile drawn again
  // then reads, inflates and parses nothing, and allocates nothing), within a budget of inflated
  // bytes so that large blocks cannot make the cache large.
  static constexpr size_t kBlockCacheSize = 256;
  static constexpr size_t kBlockCacheBytes = size_t(16) << 20;
  static constexpr size_t kCellCacheSize = 128;
  static constexpr size_t kMaxCitiesPerCell = 32;
  static constexpr size_t kInflateBufferBytes = 278528;

  struct MissingBlock {
    uint16_t cityIndex = 0;
    uint16_t dataLevel = 0;
    int32_t blockNumber = 0;
  };

  MapDataManager() = default;
  MapDataManager(const MapDataManager&) = delete;
  MapDataManager& operator=(const MapDataManager&) = delete;

  // Reads dataDirectory + "mapconfig.dat". 0, or -9 when it cannot be read or does not hold
  // its tables (the tables then stay empty).
  int LoadConfiguration(const std::string& dataDirectory);

  int FindDataLevel(int displayLevel) const { return config_.findDataLevel(displayLevel); }
  int SubLevel(int displayLevel) const { return config_.subLevel(displayLevel); }

  // Blocks of every city covering the rectangle at the display level, each referenced, appended
  // to out. 0; -1 when no data level serves the display level; -19 when no city covers the
  // rectangle's centre (the other cells are still gathered). centreEmpty stays set unless a
  // block with layers covers the centre.
  int GatherBlocks(const MapRect& rect, int displayLevel, PtrList<BlockRecordRef>& out, bool* centreEmpty);

  // 0 with the block; -1 when the number is beyond the level's count; -18 when the block is not
  // available (no file, invalid file, absent entry, unreadable or undecodable payload).
  int ReadBlock(uint32_t key, int32_t blockNumber, const BlockPlacement& placement, BlockRecordRef& out);

  // Copies up to maximum missing blocks in the order found, then forgets the whole list.
  int TakeMissingBlocks(int maximum, std::span<uint16_t> cityIndices, std::span<uint16_t> dataLevels,
                        std::span<int32_t> blockNumbers);
  void AddMissingBlock(uint32_t key, int32_t blockNumber);
  size_t missingBlockCount() const { return missing_.size(); }

  // Stores a downloaded block packet. 0 when stored in the existing file, 1 when the city file
  // was (re)created for the packet's version, -1 when refused (nothing changes then). On success
  // displayLevels gets the three display levels of the block's data level and rect the block's
  // map rectangle {x0, y0, x1, y1}.
  int AddBlock(std::span<const uint8_t> packet, uint8_t displayLevels[3], int32_t rect[4]);

  // Name (GBK) of the region whose reference points lie nearest, among the regions whose
  // rectangle holds the point; empty when none. Cut to length - 1 bytes and terminated.
  void RegionNameAtPoint(int32_t x, int32_t y, char* buffer, size_t length) const;

  // The data version of a city file, or -18 when it is missing or invalid.
  int CityFileVersion(uint16_t cityIndex, uint32_t& version);

  // Releases every cached block, closes the city files, empties the cell cache and the missing
  // list and frees the inflate buffer; after city files were replaced or on memory pressure.
  void ClearCache();

  const MapConfig& config() const { return config_; }
  const std::string& dataDirectory() const { return dataDirectory_; }
  size_t cachedBlockCount() const { return blockCache_.size(); }
  size_t cachedBlockBytes() const { return blockCacheBytes_; }
  size_t openFileCount() const { return openFiles_.size(); }

 private:
  struct CellCityList {
    uint32_t key = 0;
    int dataLevel = 0;
    int displayLevel = 0;
    int32_t count = 0;
    std::array<uint16_t, kMaxCitiesPerCell> cities{};
  };

  const CellCityList& citiesOfCell(int32_t column, int32_t row, int dataLevel, int displayLevel, int32_t size);
  CityFile* findFile(uint16_t cityIndex);
  CityFile* openFile(uint16_t cityIndex, bool create);
  bool cityFilePath(uint16_t cityIndex, std::string& path) const;
  std::vector<uint32_t> levelCountsOf(const CityEntry& city) const;
  void cacheBlock(BlockRecordRef block);
  void dropCachedBlock(uint32_t key, int32_t blockNumber);
  bool inflateBlock(std::span<const uint8_t> payload, std::span<const uint8_t>& inflated);

  MapConfig config_;
  std::string dataDirectory_;
  std::vector<std::unique_ptr<CityFile>> openFiles_;  // in opening order
  std::vector<BlockRecordRef> blockCache_;            // least recently used first
  size_t blockCacheBytes_ = 0;                        // their inflated bytes
  std::vector<CellCityList> cellCache_;               // least recently used first
  std::vector<MissingBlock> missing_;
  std::unique_ptr<uint8_t[]> inflateBuffer_;
  std::vector<uint8_t> payloadBuffer_;
};
