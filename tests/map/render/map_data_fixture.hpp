/*
 * Gives tests a private folder on disk and a small, fixed city to put in it. The plan built here
 * is pure data; writeCity encodes it with the map data builder into a configuration file and a
 * file for each city, which the code under test then loads through the folder's path. A test can
 * change the plan before writing it, or name blocks to leave out. Expected values in the tests
 * follow from the coordinates chosen here.
 */
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/map_data_builder/map_data_plan.hpp"
#include "tools/map_data_builder/map_data_writer.hpp"

// A fresh data folder per test, removed afterwards.
class TemporaryFolder {
 public:
  // The process id keeps parallel test processes apart and the counter keeps folders within one
  // process apart. The folder is emptied first because an earlier process with the same id may
  // have left one behind.
  TemporaryFolder() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("vurn-mapdata-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  // Uses the overload that reports through an error code, so a failed removal does not throw out
  // of the destructor.
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string dataDirectory() const { return path_.string() + "/"; }

 private:
  std::filesystem::path path_;
};

// A file that cannot be opened gives an empty vector, not an error.
inline std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A small city of 4 x 3 blocks at the closest data level (4096 units a block), with one named
// road across it, a park, a building and two places, all in the first block row.
namespace fixture {

inline constexpr int32_t kBlock = 4096;
// The extra 500 units keep the city off the block borders: a rectangle 3 blocks wide and 2 high
// then touches 4 columns and 3 rows, 12 blocks numbered 0 to 11.
inline constexpr int32_t kCityMinX = kBlock * 52000 + 500;
inline constexpr int32_t kCityMinY = kBlock * 26000 + 500;

inline MapRect cityRect() { return {kCityMinX, kCityMinY, kCityMinX + 3 * kBlock, kCityMinY + 2 * kBlock}; }
// Map point at (dx, dy) from the north-west corner of the city's first level-0 block.
inline BlockMapPoint inFirstBlock(int32_t dx, int32_t dy) {
  // The integer division drops the 500 units of offset, so dx and dy count from the block's
  // corner; a dx of kBlock + 77 lands 77 units into the second column.
  return {kCityMinX / kBlock * kBlock + dx, kCityMinY / kBlock * kBlock + dy};
}

inline mapdata::StyleTablePlan standardStyles() {
  mapdata::StyleTablePlan styles;
  auto color = [](uint16_t id, uint32_t value) {
    StyleRecord s;
    s.key = styleKey(StyleKindColor, id);
    s.color = value;
    return s;
  };
  styles.colors = {color(1, 0xFFF0D1A8), color(2, 0xFFB4E5C9), color(255, 0xFFEEF3F5)};
  StyleRecord road;
  road.key = styleKey(StyleKindLine, 8);
  road.minLevel = 4;
  road.maxLevel = 12;
  road.fillColor = 0xFFA8E9FF;
  road.casingColor = 0xFF70C1E2;
  road.width = 3;
  // The same key appears twice with separate level ranges, 4 to 12 and 16 to 20, so neither record
  // covers levels 13 to 15.
  StyleRecord roadClose = road;
  roadClose.minLevel = 16;
  roadClose.maxLevel = 20;
  roadClose.width = 7;
  styles.lineStyles = {road, roadClose};
  StyleRecord point;
  point.key = styleKey(StyleKindPoint, 153);
  point.minLevel = 0;
  point.maxLevel = 20;
  // Refers to the text style with id 30 below; the two numbers must change together.
  point.textStyleId = 30;
  point.iconIndex = 10;
  styles.pointStyles = {point};
  StyleRecord text;
  text.key = styleKey(StyleKindText, 30);
  text.fontSize = 12;
  text.flags = kTextFlagHalo;
  text.textColor = 0xFF333333;
  text.haloColor = 0xFFFFFFFF;
  styles.textStyles = {text};
  return styles;
}

inline mapdata::MapDataPlan smallCity() {
  using mapdata::Feature;
  using mapdata::FeatureKind;
  mapdata::MapDataPlan plan;
  plan.levels = mapdata::standardLevels();
  mapdata::CityPlan city;
  city.name = "testcity";
  city.minLevel = 1;
  city.maxLevel = 18;
  city.version = 7;
  city.rect = cityRect();
  Feature road;
  road.kind = FeatureKind::Line;
  road.style = 8;
  road.minLevel = 10;
  road.name = "长江中路";
  road.labelStyle = 8;
  road.labelMinLevel = 16;
  // Both ends have a y below 4096, so the road stays in row 0. Tests rely on rows 1 and 2 having
  // no features.
  road.points = {inFirstBlock(10, 2000), inFirstBlock(3 * kBlock, 2100)};
  Feature park;
  park.kind = FeatureKind::Region;
  park.style = 2;
  park.minLevel = 12;
  park.points = {inFirstBlock(600, 600), inFirstBlock(1600, 600), inFirstBlock(1600, 1500), inFirstBlock(600, 1500)};
  Feature building;
  building.kind = FeatureKind::Building;
  building.minLevel = 16;
  building.height = 45;
  building.points = {inFirstBlock(2500, 300), inFirstBlock(2600, 300), inFirstBlock(2600, 380), inFirstBlock(2500, 380)};
  Feature cafe;
  cafe.kind = FeatureKind::PointOfInterest;
  cafe.style = 153;
  cafe.minLevel = 16;
  cafe.name = "老乡鸡";
  cafe.points = {inFirstBlock(1234, 2345)};
  // Copies the kind, style and level of the cafe; only the name and the position, in the second
  // block, differ.
  Feature bank = cafe;
  bank.name = "中国银行";
  bank.points = {inFirstBlock(kBlock + 77, 99)};
  city.features = {road, park, building, cafe, bank};
  plan.cities.push_back(city);
  mapdata::RegionPlan west;
  west.name = "蜀山区";
  // Covers the west part of the whole city's rectangle, so a point here lies in both regions and a
  // lookup has to choose between them.
  west.rect = {kCityMinX, kCityMinY, kCityMinX + kBlock, kCityMinY + 2 * kBlock};
  west.referencePoints = {{kCityMinX + 100, kCityMinY + 100}};
  mapdata::RegionPlan whole;
  whole.name = "合肥市";
  whole.rect = cityRect();
  whole.referencePoints = {{kCityMinX + 3 * kBlock, kCityMinY + 2 * kBlock}};
  plan.regions = {west, whole};
  plan.styles[0] = standardStyles();
  return plan;
}

// Writes the plan's files into the folder; blocks listed in absent are left to download.
inline void writeCity(const mapdata::MapDataPlan& plan, const std::filesystem::path& folder,
                      const std::set<mapdata::BlockId>& absent = {}) {
  mapdata::writeFileAtomically(folder / "mapconfig.dat", mapdata::encodeMapConfig(plan));
  for (size_t i = 0; i < plan.cities.size(); ++i) {
    const auto layout = mapdata::layoutCity(plan, i);
    mapdata::writeFileAtomically(folder / mapdata::cityFileName(plan.cities[i]),
                                 mapdata::encodeCityFile(plan, i, layout, absent));
  }
}

}  // namespace fixture
