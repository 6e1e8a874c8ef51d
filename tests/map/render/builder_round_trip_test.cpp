/*
 * Reads map data back through MapDataManager and checks what each display level shows. One test
 * writes a small planned city to a temporary folder first, and another loads the sample city from
 * the resources. Both go through contentsAt, which gathers the blocks for a rectangle, leaves out
 * layers hidden at that level and sorts the rest into CityContents. A separate test checks the CRC
 * rule that the builder's packets follow.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "map/render/area_layers.hpp"
#include "map/render/building_layer.hpp"
#include "map/render/label_layers.hpp"
#include "map/render/map_data_manager.hpp"
#include "map/render/map_result.hpp"
#include "map/render/road_layers.hpp"
#include "map/render/utf16_text.hpp"
#include "tests/map/render/map_data_fixture.hpp"
#include "tools/map_data_builder/block_encoder.hpp"

#include <zlib.h>

namespace {

// Everything a level's blocks hold, gathered over the whole city.
struct CityContents {
  // Keyed by name, so a place found twice counts once and the later position replaces the earlier.
  std::map<std::string, BlockMapPoint> places;  // UTF-8 name -> position
  // Repeats are kept, because one road gives a label in each block it crosses and the tests count
  // them.
  std::vector<std::string> roadNames;
  std::vector<uint16_t> buildingHeights;
  std::map<uint16_t, size_t> lineStyles;    // style -> polylines
  std::map<uint16_t, size_t> regionStyles;  // colour style -> polygons
  size_t blocks = 0;
};

// Label names carry no terminator, so a copy gets one before the conversion. The text goes by way
// of GBK, where a Chinese character takes two bytes, so the buffer has room for 63 of them and the
// closing zero.
std::string utf8Of(const std::vector<uint16_t>& units) {
  std::vector<uint16_t> terminated = units;
  terminated.push_back(0);
  char gbk[128];
  utf16_to_gbk(gbk, terminated.data(), sizeof(gbk));
  return gbk_to_utf8(gbk);
}

// Gathers what is visible in the rectangle at a display level. Blocks are counted before their
// layers are filtered, so a level can report blocks and still show nothing, as level 9 does in the
// small city.
CityContents contentsAt(MapDataManager& manager, const MapRect& rect, int displayLevel) {
  CityContents contents;
  PtrList<BlockRecordRef> blocks;
  bool centreEmpty = true;
  EXPECT_EQ(manager.GatherBlocks(rect, displayLevel, blocks, &centreEmpty), MapRenderOK);
  const int subLevel = manager.SubLevel(displayLevel);
  for (const auto& block : blocks) {
    ++contents.blocks;
    for (const auto& layer : block->layers) {
      // Display levels can share a block and differ only in sub-level. Without this test, features
      // would be counted at levels where they are not drawn.
      if (!layer->isShownAtSubLevel(subLevel)) continue;
      if (auto* points = dynamic_cast<const CPointLayer*>(layer.get())) {
        for (const auto& label : points->labels()) contents.places[utf8Of(label->name)] = label->position;
      } else if (auto* names = dynamic_cast<const CLabelLayer*>(layer.get())) {
        for (const auto& label : names->labels()) contents.roadNames.push_back(utf8Of(label->name));
      } else if (auto* buildings = dynamic_cast<const CAreaBuildingLayer*>(layer.get())) {
        for (const auto& building : buildings->buildings()) contents.buildingHeights.push_back(building->height);
      } else if (auto* line = dynamic_cast<const CLineLayer*>(layer.get())) {
        contents.lineStyles[line->styleId()] += line->polylines().count();
      } else if (auto* region = dynamic_cast<const CRegionLayer*>(layer.get())) {
        contents.regionStyles[region->styleId()] += region->polygons().count();
      }
    }
  }
  return contents;
}

// The table goes down through the levels at which features drop out. Parks and roads are checked
// for presence only, through region style 2 and line style 8, because the number of pieces depends
// on how the blocks cut them.
TEST(BuilderRoundTripTest, FeaturesReadBackThroughTheDataManager) {
  TemporaryFolder folder;
  const auto plan = fixture::smallCity();
  fixture::writeCity(plan, folder.path());
  MapDataManager manager;
  ASSERT_EQ(manager.LoadConfiguration(folder.dataDirectory()), MapRenderOK);

  struct Case {
    int level;
    size_t places, roadLabels, buildings, parks, roads;
  };
  // Places and buildings from level 16, road names from 16 (one in each block the road crosses),
  // the park from 12, the road from 10.
  for (const Case c : {Case{18, 2, 3, 1, 1, 1}, Case{16, 2, 3, 1, 1, 1}, Case{15, 0, 0, 0, 1, 1}, Case{12, 0, 0, 0, 1, 1},
                       Case{10, 0, 0, 0, 0, 1}, Case{9, 0, 0, 0, 0, 0}}) {
    const CityContents contents = contentsAt(manager, fixture::cityRect(), c.level);
    EXPECT_GT(contents.blocks, 0u) << c.level;
    EXPECT_EQ(contents.places.size(), c.places) << c.level;
    EXPECT_EQ(contents.roadNames.size(), c.roadLabels) << c.level;
    EXPECT_EQ(contents.buildingHeights.size(), c.buildings) << c.level;
    EXPECT_EQ(contents.regionStyles.count(2) ? 1u : 0u, c.parks) << c.level;
    EXPECT_EQ(contents.lineStyles.count(8) ? 1u : 0u, c.roads) << c.level;
  }
  const CityContents close = contentsAt(manager, fixture::cityRect(), 17);
  // At the closest data level a block step is one map unit: positions come back exactly.
  EXPECT_EQ(close.places.at("老乡鸡"), fixture::inFirstBlock(1234, 2345));
  // This place lies 77 steps into the next block, so the check also covers adding the origin of a
  // block other than the first.
  EXPECT_EQ(close.places.at("中国银行"), fixture::inFirstBlock(fixture::kBlock + 77, 99));
  EXPECT_EQ(close.buildingHeights, std::vector<uint16_t>{45});
  for (const auto& name : close.roadNames) EXPECT_EQ(name, "长江中路");
  // The road is cut at block edges: one piece in each of the three blocks it crosses.
  EXPECT_EQ(close.lineStyles.at(8), 3u);
}

// The appended bytes bring the CRC of the whole buffer to all ones, so a reader can check data and
// check value in one pass. In a packet the 32-byte header satisfies the rule by itself, separately
// from the payload.
TEST(BuilderRoundTripTest, PacketCheckValuesAreAllOnes) {
  std::vector<uint8_t> bytes = {1, 2, 3, 4, 5};
  mapdata::appendCrcFix(bytes);
  EXPECT_EQ(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())), 0xFFFFFFFFu);
  const auto payload = mapdata::compressBlock(mapdata::encodeBlock({}));
  const auto packet = mapdata::encodeBlockPacket(1, 2, 3, 4, 5, payload);
  EXPECT_EQ(crc32(0L, packet.data(), 32), 0xFFFFFFFFu);
  EXPECT_EQ(crc32(0L, payload.data(), static_cast<uInt>(payload.size())), 0xFFFFFFFFu);
}

// Runs over the sample city in the source tree, with lower bounds rather than exact counts, so its
// content may grow without breaking the test.
TEST(SampleCityTest, EveryDataLevelHoldsTheCity) {
  const std::string dataDirectory = std::string(VURN_SOURCE_DIR) + "/resources/map/data/v2/";
  MapDataManager manager;
  ASSERT_EQ(manager.LoadConfiguration(dataDirectory), MapRenderOK);
  ASSERT_EQ(manager.config().cities.size(), 1u);
  const MapRect city = manager.config().cities[0].rect;
  const int32_t centreX = (city.minX + city.maxX) / 2, centreY = (city.minY + city.maxY) / 2;
  for (int level = 1; level <= 18; ++level) {
    // About one screen around the centre at each level (4 map units a pixel at level 18).
    const int32_t half = 4 * 512 << (18 - level);
    const MapRect view{centreX - half, centreY - half, centreX + half, centreY + half};
    const CityContents contents = contentsAt(manager, view, level);
    EXPECT_GT(contents.blocks, 0u) << "blocks at level " << level;
    if (level <= 3) {
      EXPECT_EQ(contents.places.count("合肥"), 1u) << "the city's name at level " << level;
    }
    if (level >= 4) {
      EXPECT_GT(contents.lineStyles.size(), 0u) << "roads at level " << level;
    }
    if (level >= 14) {
      // The map has one entry for each style, so this asks for three different line styles, not
      // three polylines.
      EXPECT_GE(contents.lineStyles.size(), 3u) << "road classes at level " << level;
    }
    if (level >= 15) {
      EXPECT_GT(contents.roadNames.size(), 0u) << "road names at level " << level;
    }
    if (level >= 16) {
      EXPECT_GT(contents.places.size(), 5u) << "places at level " << level;
    }
    if (level >= 16) {
      EXPECT_GT(contents.buildingHeights.size(), 20u) << "buildings at level " << level;
    }
    if (level >= 11 && level <= 16) {
      EXPECT_GT(contents.regionStyles.size(), 0u) << "water or green at level " << level;
    }
  }
  // The two points lie 20,000 units to either side of the centre and must fall in different
  // districts. The name arrives in GBK and is converted before the comparison.
  char name[32];
  manager.RegionNameAtPoint(centreX - 20000, centreY - 20000, name, sizeof(name));
  EXPECT_EQ(gbk_to_utf8(name), "庐阳区");
  manager.RegionNameAtPoint(centreX + 20000, centreY + 20000, name, sizeof(name));
  EXPECT_EQ(gbk_to_utf8(name), "包河区");
}

}  // namespace
