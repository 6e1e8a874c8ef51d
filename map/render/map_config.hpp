#pragma once
// The tables of "mapconfig.dat": data levels, cities, region names and where the style tables
// of the four map modes lie. Parsed from untrusted bytes: every offset and count is checked
// against the file, and a file that does not hold its tables is refused as a whole.
// Used under the engine data lock.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr int kMaxDataLevels = 6;       // a city file header has room for six levels
inline constexpr int kDisplayLevelCap = 18;    // display levels above are served by level 18's data
inline constexpr int kStyleModeCount = 4;

struct LevelEntry {
  uint8_t level0 = 0;  // the three display levels served, in sub-level order
  uint8_t level1 = 0;
  uint8_t level2 = 0;
  uint8_t shift = 0;
  int32_t unit = 0;

  // Map units along one block edge; 0 when the level cannot be used (shift of 32 or more,
  // unit not positive, or an edge that does not fit 31 bits).
  int32_t blockSize() const;
  // 0, 1 or 2 when the display level is served here, else -1.
  int subLevelOf(int displayLevel) const;
};

struct MapRect {
  int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
};

struct CityEntry {
  MapRect rect;
  uint8_t minLevel = 0;
  uint8_t maxLevel = 0;
  std::string name;  // GBK, also the city file's base name

  // A rectangle that is empty or negative, or a name that could leave the data folder,
  // makes the city unusable: it covers no cell and accepts no block.
  bool usable() const;
  bool servesDisplayLevel(int level) const { return level >= minLevel && level <= maxLevel; }
};

// The block grid of one city at one data level.
struct CityGrid {
  int32_t firstColumn = 0, firstRow = 0, columns = 0, rows = 0;
  int32_t size = 0;
  int64_t blockCount() const { return int64_t{columns} * rows; }
  bool containsCell(int32_t column, int32_t row) const {
    return column >= firstColumn && column < firstColumn + columns && row >= firstRow && row < firstRow + rows;
  }
  int32_t blockNumber(int32_t column, int32_t row) const {
    return (row - firstRow) * columns + (column - firstColumn);
  }
};
// Grid of the city at a level; columns and rows 0 when the level or city is unusable.
CityGrid cityGrid(const CityEntry& city, const LevelEntry& level);
// Whether the level carries blocks for this city (its first display level is in the city's range).
bool cityHasLevel(const CityEntry& city, const LevelEntry& level);

struct RegionEntry {
  std::string name;  // GBK
  MapRect rect;
  std::vector<std::array<int32_t, 2>> referencePoints;
};

struct StyleTableLocation {
  uint32_t offset = 0;
  uint32_t length = 0;
};

struct MapConfig {
  std::vector<LevelEntry> levels;
  std::vector<CityEntry> cities;
  std::vector<RegionEntry> regions;
  std::array<StyleTableLocation, kStyleModeCount> styleTables{};

  // Index of the data level that serves the display level (above 18 served as 18), or -1.
  int findDataLevel(int displayLevel) const;
  int subLevel(int displayLevel) const;
};

// Parses the whole file. False (and config untouched) when any table runs past the end.
bool parseMapConfig(std::span<const uint8_t> bytes, MapConfig& config);
