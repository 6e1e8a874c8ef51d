/*
 * Reads the binary configuration into levels, cities and regions, and works out which data level
 * and block grid serve a place. parseMapConfig reads the fixed header, then starts the level, city
 * and region readers at their own offsets; each checks its count against the bytes left before
 * using it. Afterwards a display level leads through findDataLevel to a LevelEntry, whose
 * blockSize together with a city's rectangle gives the cityGrid. An unusable level or city shows
 * up as a grid without cells.
 */
#include "map/render/map_config.hpp"

#include <algorithm>
#include <limits>

#include "core/base/byte_reader.hpp"

namespace {

// The three table offsets and the skipped bytes take 32 bytes, the four style table locations of 8
// bytes the other 32.
constexpr size_t kHeaderSize = 64;
constexpr size_t kCityRecordMinimum = 16 + 3;
constexpr size_t kRegionRecordMinimum = 1 + 16 + 1;

int cappedLevel(int displayLevel) { return std::min(displayLevel, kDisplayLevelCap); }

bool readLevels(ByteReader reader, std::vector<LevelEntry>& levels) {
  const uint32_t count = reader.u32();
  if (!reader.ok() || uint64_t{count} * 8 > reader.remaining()) return false;
  // A city file has room for six level pairs; further levels could never hold blocks.
  const uint32_t used = std::min<uint32_t>(count, kMaxDataLevels);
  for (uint32_t i = 0; i < used; ++i) {
    LevelEntry level;
    level.unit = reader.i32();
    // A stored byte of 4 gives shift 16. One of 21 wraps to 255, which blockSize() refuses.
    level.shift = static_cast<uint8_t>(20 - reader.u8());
    level.level0 = reader.u8();
    level.level1 = reader.u8();
    level.level2 = reader.u8();
    levels.push_back(level);
  }
  return reader.ok();
}

bool readRect(ByteReader& reader, MapRect& rect) {
  rect.minX = reader.i32();
  rect.minY = reader.i32();
  rect.maxX = reader.i32();
  rect.maxY = reader.i32();
  return reader.ok();
}

bool readCities(ByteReader reader, std::vector<CityEntry>& cities) {
  const uint32_t count = reader.u32();
  // Measuring the count against the smallest possible record, in 64 bits, keeps a false count from
  // reserving memory the file could not account for.
  if (!reader.ok() || uint64_t{count} * kCityRecordMinimum > reader.remaining()) return false;
  cities.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    CityEntry city;
    readRect(reader, city.rect);
    city.minLevel = reader.u8();
    city.maxLevel = reader.u8();
    const auto name = reader.bytes(reader.u8());
    // This one check covers the whole record, including the rectangle, whose own result is not
    // used.
    if (!reader.ok()) return false;
    city.name.assign(name.begin(), name.end());
    cities.push_back(std::move(city));
  }
  return true;
}

bool readRegions(ByteReader reader, std::vector<RegionEntry>& regions) {
  const uint32_t count = reader.u32();
  if (!reader.ok() || uint64_t{count} * kRegionRecordMinimum > reader.remaining()) return false;
  regions.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    RegionEntry region;
    const auto name = reader.bytes(reader.u8());
    region.name.assign(name.begin(), name.end());
    readRect(reader, region.rect);
    const uint8_t points = reader.u8();
    // Checks the whole point list at once, so the loop needs no check of its own.
    if (!reader.ok() || size_t{points} * 8 > reader.remaining()) return false;
    for (uint8_t p = 0; p < points; ++p) {
      const int32_t x = reader.i32();
      const int32_t y = reader.i32();
      region.referencePoints.push_back({x, y});
    }
    regions.push_back(std::move(region));
  }
  return true;
}

}  // namespace

int32_t LevelEntry::blockSize() const {
  // The shift is tested first: below 32, a unit of 31 bits stays within 62 bits, so the 64-bit
  // shift cannot overflow.
  if (shift >= 32 || unit <= 0) return 0;
  const int64_t size = int64_t{unit} << shift;
  return size > std::numeric_limits<int32_t>::max() ? 0 : static_cast<int32_t>(size);
}

int LevelEntry::subLevelOf(int displayLevel) const {
  if (displayLevel == level0) return 0;
  if (displayLevel == level1) return 1;
  if (displayLevel == level2) return 2;
  return -1;
}

bool CityEntry::usable() const {
  // Without negative corners, cityGrid can divide and need not care that integer division rounds
  // toward zero.
  if (rect.minX < 0 || rect.minY < 0 || rect.maxX <= rect.minX || rect.maxY <= rect.minY) return false;
  if (name.empty() || name == "." || name == "..") return false;
  // The name becomes a file name in the data folder. GBK trail bytes never take the value of
  // '/', so a byte search finds every separator.
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

bool cityHasLevel(const CityEntry& city, const LevelEntry& level) {
  return city.servesDisplayLevel(level.level0);
}

CityGrid cityGrid(const CityEntry& city, const LevelEntry& level) {
  CityGrid grid;
  grid.size = level.blockSize();
  if (grid.size <= 0 || !city.usable()) return grid;
  grid.firstColumn = city.rect.minX / grid.size;
  grid.firstRow = city.rect.minY / grid.size;
  // The maximum edge is exclusive, hence the - 1: with size 100, minX 250 and maxX 500 the grid
  // covers columns 2 to 4, so columns is 3.
  grid.columns = (city.rect.maxX - 1) / grid.size - grid.firstColumn + 1;
  grid.rows = (city.rect.maxY - 1) / grid.size - grid.firstRow + 1;
  // Block numbers are 32-bit; a grid beyond that is not a city this engine can hold.
  if (grid.blockCount() > std::numeric_limits<int32_t>::max() / 8) grid.columns = grid.rows = 0;
  return grid;
}

int MapConfig::findDataLevel(int displayLevel) const {
  const int level = cappedLevel(displayLevel);
  for (size_t i = 0; i < levels.size(); ++i) {
    // The first match wins if two data levels list the same display level.
    if (levels[i].subLevelOf(level) >= 0) return static_cast<int>(i);
  }
  return -1;
}

int MapConfig::subLevel(int displayLevel) const {
  const int index = findDataLevel(displayLevel);
  return index < 0 ? -1 : levels[static_cast<size_t>(index)].subLevelOf(cappedLevel(displayLevel));
}

bool parseMapConfig(std::span<const uint8_t> bytes, MapConfig& config) {
  ByteReader header(bytes);
  if (bytes.size() < kHeaderSize) return false;
  const uint32_t levelOffset = header.u32();
  header.skip(4);
  const uint32_t cityOffset = header.u32();
  header.skip(4);
  const uint32_t regionOffset = header.u32();
  header.skip(4 + 8);
  MapConfig parsed;
  for (auto& table : parsed.styleTables) {
    table.offset = header.u32();
    table.length = header.u32();
  }
  if (!header.ok()) return false;
  if (levelOffset >= bytes.size() || cityOffset >= bytes.size() || regionOffset >= bytes.size()) return false;
  if (!readLevels(ByteReader(bytes, levelOffset), parsed.levels)) return false;
  if (!readCities(ByteReader(bytes, cityOffset), parsed.cities)) return false;
  if (!readRegions(ByteReader(bytes, regionOffset), parsed.regions)) return false;
  // Moved only after the three tables have been read, so a failure leaves the caller's config as
  // it was.
  config = std::move(parsed);
  return true;
}
