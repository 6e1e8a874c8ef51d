/*
 * Turns a small GeoJSON description and a JSON style sheet into map data files and checks that the
 * renderer's own classes read them back. The tests that write files follow one path:
 * readDescription makes the plan, readStyles adds the style tables to that same plan, writeMapData
 * writes a folder, and MapDataManager, StyleManager or CTrafficStore loads it. A disagreement
 * between writer and reader therefore shows here. Tests that need a different description change
 * their own copy of the shared JSON, so no test affects another.
 */
#include "tools/map_data_builder/description_reader.hpp"

#include <gtest/gtest.h>

#include "map/render/map_data_manager.hpp"
#include "map/render/map_result.hpp"
#include "map/render/style_manager.hpp"
#include "map/render/traffic_store.hpp"
#include "map/render/utf16_text.hpp"
#include "tests/map/render/block_summary.hpp"
#include "tests/map/render/map_data_fixture.hpp"

namespace {

using nlohmann::json;

// One city with a road, a water area, a poi and a building, plus a boundary that ends up as a
// region. The geometry stays within the city's bbox, and each polygon ring repeats its first point
// at the end. The malformed cases edit features[0], so the order of the features matters.
json smallDescription() {
  return json::parse(R"({
    "type": "FeatureCollection",
    "map": {"levels": "standard",
            "cities": [{"name": "sample", "version": 3, "bbox": [117.26, 31.85, 117.28, 31.87]}]},
    "features": [
      {"type": "Feature", "properties": {"kind": "road", "style": 8, "name": "长江中路", "labelStyle": 8, "minLevel": 10},
       "geometry": {"type": "LineString", "coordinates": [[117.261, 31.86], [117.279, 31.861]]}},
      {"type": "Feature", "properties": {"kind": "water", "style": 1, "minLevel": 9},
       "geometry": {"type": "Polygon", "coordinates": [[[117.265, 31.855], [117.27, 31.855], [117.27, 31.858], [117.265, 31.855]]]}},
      {"type": "Feature", "properties": {"kind": "poi", "style": 153, "name": "老乡鸡", "minLevel": 16, "rank": 7},
       "geometry": {"type": "Point", "coordinates": [117.271, 31.862]}},
      {"type": "Feature", "properties": {"kind": "building", "height": 60, "minLevel": 16},
       "geometry": {"type": "Polygon", "coordinates": [[[117.2705, 31.8605], [117.2708, 31.8605], [117.2708, 31.8607], [117.2705, 31.8605]]]}},
      {"type": "Feature", "properties": {"kind": "boundary", "name": "庐阳区"},
       "geometry": {"type": "Polygon", "coordinates": [[[117.26, 31.86], [117.28, 31.86], [117.28, 31.87], [117.26, 31.86]]]}}
    ]})");
}

// A table's place in the array is its mode number, so the two nulls keep places 1 and 2 and the
// last table is mode 3. The road's style 8, the water's 1 and the poi's 153 each have an entry in
// mode 0.
json smallStyles() {
  return json::parse(R"({"modes": [
    {"colors": [{"id": 255, "color": "#F5F3EE"}, {"id": 1, "color": "#A8D1F080"}],
     "lines": [{"id": 8, "minLevel": 10, "maxLevel": 20, "fill": "#FFE9A8", "casing": "#E2C170", "width": 5, "dash": [4, 2]}],
     "points": [{"id": 153, "text": 30, "icon": 10}],
     "texts": [{"id": 30, "size": 12, "flags": 4, "color": "#333333", "halo": "#FFFFFF"}],
     "labelSpacing": 3},
    null, null,
    {"colors": [{"id": 255, "color": "#1C2230"}]}]})");
}

TEST(DescriptionReaderTest, ColoursBecomeEngineColours) {
  struct Case {
    const char* text;
    uint32_t expected;
  };
  // The text runs red, green, blue and optional alpha, while the number has alpha in its top byte,
  // then blue, green and red. "#0000FF80" has blue FF and alpha 80, which gives 0x80FF0000;
  // without alpha digits the top byte is FF.
  for (const Case c : {Case{"#FF0000", 0xFF0000FF}, Case{"#00FF00", 0xFF00FF00}, Case{"#0000FF80", 0x80FF0000},
                       Case{"#00000000", 0}}) {
    EXPECT_EQ(mapdata::parseColor(c.text), c.expected) << c.text;
  }
  // In turn: no leading hash, too few digits, and digits that are not hexadecimal.
  for (const char* bad : {"FF0000", "#FFF", "#GG0000"}) EXPECT_ANY_THROW(mapdata::parseColor(bad)) << bad;
}

TEST(DescriptionReaderTest, DescriptionAndStylesReadBack) {
  auto plan = mapdata::readDescription(smallDescription());
  mapdata::readStyles(smallStyles(), plan);
  ASSERT_EQ(plan.cities.size(), 1u);
  // Five features went in; the boundary is kept under regions instead, which leaves four.
  EXPECT_EQ(plan.cities[0].features.size(), 4u);
  ASSERT_EQ(plan.regions.size(), 1u);
  EXPECT_EQ(plan.regions[0].referencePoints.size(), 1u);
  EXPECT_TRUE(plan.styles[0].has_value());
  EXPECT_FALSE(plan.styles[1].has_value());

  TemporaryFolder folder;
  mapdata::writeMapData(plan, folder.path());
  MapDataManager manager;
  ASSERT_EQ(manager.LoadConfiguration(folder.dataDirectory()), MapRenderOK);
  EXPECT_EQ(manager.config().cities.at(0).name, "sample");
  StyleManager styles;
  const std::string config = (folder.path() / "mapconfig.dat").string();
  ASSERT_EQ(styles.Load(config, 0), MapRenderOK);
  // The style sheet's "#A8D1F080" with its bytes in reverse order.
  EXPECT_EQ(styles.Color(1), 0x80F0D1A8u);
  EXPECT_EQ(styles.LabelSpacing(), 3u);
  // Level 14 lies inside the line's range of 10 to 20, and the dash pair [4, 2] comes back as 4 on
  // and 2 off.
  const StyleRecord* road = styles.Get(styleKey(StyleKindLine, 8), 14);
  EXPECT_EQ(road->dashOn, 4);
  EXPECT_EQ(road->dashOff, 2);
  ASSERT_EQ(styles.Load("", 1), MapRenderOK);  // no table: mode 0's
  EXPECT_EQ(styles.Color(255), 0xFFEEF3F5u);
  // Mode 3 has its own table, so colour 255 is now #1C2230 and no longer mode 0's #F5F3EE.
  ASSERT_EQ(styles.Load("", 3), MapRenderOK);
  EXPECT_EQ(styles.Color(255), 0xFF30221Cu);
}

// Each case starts from the valid description and breaks one thing, so a throw can only come from
// that change.
TEST(DescriptionReaderTest, MalformedDescriptionsThrow) {
  auto unknownKind = smallDescription();
  unknownKind["features"][0]["properties"]["kind"] = "volcano";
  auto noCities = smallDescription();
  noCities["map"]["cities"] = json::array();
  auto badGeometry = smallDescription();
  badGeometry["features"][0]["geometry"]["type"] = "GeometryCollection";
  auto unknownCity = smallDescription();
  unknownCity["features"][0]["properties"]["city"] = "elsewhere";
  for (const auto& description : {unknownKind, noCities, badGeometry, unknownCity}) {
    EXPECT_ANY_THROW(mapdata::readDescription(description));
  }
}

// A city whose file is gone is rebuilt block by block from the builder's packets, as downloads
// would rebuild it, and ends up holding the same blocks as the complete file.
TEST(DescriptionReaderTest, PacketsRebuildTheCityFile) {
  auto plan = mapdata::readDescription(smallDescription());
  mapdata::readStyles(smallStyles(), plan);
  TemporaryFolder complete, packets, rebuilt;
  mapdata::writeMapData(plan, complete.path(), packets.path());
  // Only the configuration is copied, so the manager knows the city but finds no city file in its
  // folder.
  mapdata::writeFileAtomically(rebuilt.path() / "mapconfig.dat", readBytes(complete.path() / "mapconfig.dat"));

  MapDataManager manager;
  ASSERT_EQ(manager.LoadConfiguration(rebuilt.dataDirectory()), MapRenderOK);
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(packets.path())) files.push_back(entry.path());
  // Directory iteration has no fixed order; sorting makes every run add the packets in the same
  // sequence.
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 3u);
  int created = 0;
  for (const auto& file : files) {
    uint8_t levels[3];
    int32_t rect[4];
    const int result = manager.AddBlock(readBytes(file), levels, rect);
    ASSERT_GE(result, 0) << file;
    // AddBlock returns 1 when it makes the city file and 0 when it adds to one already there. A
    // sum of 1 over all packets therefore means that the file was made once and never started
    // afresh, which would have lost the blocks stored before.
    created += result;
  }
  EXPECT_EQ(created, 1);

  MapDataManager reference;
  ASSERT_EQ(reference.LoadConfiguration(complete.dataDirectory()), MapRenderOK);
  const MapRect city = manager.config().cities[0].rect;
  // Level 17 is past every feature's minLevel, while 14 and 11 leave out the poi and the building,
  // which start at 16. The comparison thus covers blocks with different contents.
  for (const int level : {17, 14, 11}) {
    PtrList<BlockRecordRef> expected, actual;
    bool centreEmpty;
    reference.GatherBlocks(city, level, expected, &centreEmpty);
    manager.GatherBlocks(city, level, actual, &centreEmpty);
    // The counts must match before the loop, since it indexes both lists by the expected count.
    ASSERT_EQ(actual.count(), expected.count()) << level;
    for (size_t i = 0; i < expected.count(); ++i) EXPECT_EQ(summarize(*actual[i]), summarize(*expected[i])) << level;
  }
  EXPECT_EQ(manager.missingBlockCount(), 0u);
}

// The traffic city table names each listed city at its place in the city table, and the
// renderer's store reads it back and matches the map's names for it; a stamp of 0 is refused.
TEST(DescriptionReaderTest, TrafficCityTableReadsBackInTheRenderersStore) {
  json description = smallDescription();
  // The new city comes second in the city table, so its index is 1, which is what cityIndex and
  // MatchCity must give below.
  description["map"]["cities"].push_back({{"name", "hefei"}, {"bbox", {117.1, 31.7, 117.4, 32.0}}});
  description["map"]["traffic"] = {{"stamp", 7}, {"cities", {{{"city", "hefei"}, {"name", "合肥"}, {"secondName", "hf"}}}}};
  auto plan = mapdata::readDescription(description);
  mapdata::readStyles(smallStyles(), plan);
  TemporaryFolder folder;
  mapdata::writeMapData(plan, folder.path());

  CTrafficStore store;
  ASSERT_TRUE(store.LoadCityTable((folder.path() / "rttcfg.dat").string()));
  ASSERT_EQ(store.cities().size(), 1u);
  EXPECT_EQ(store.cities()[0].cityIndex, 1);
  EXPECT_EQ(store.cities()[0].secondName, "hf");
  // The store compares GBK text, hence the conversion. The listed name has no final 市, yet the
  // longer form still matches; "sample" is a city of the map but not in the traffic table, so it
  // gives -1.
  EXPECT_EQ(store.MatchCity(utf8_to_gbk("合肥市")), 1);
  EXPECT_EQ(store.MatchCity(utf8_to_gbk("sample")), -1);

  description["map"]["traffic"]["stamp"] = 0;  // would read as "no table"
  EXPECT_THROW(mapdata::readDescription(description), std::runtime_error);
}

}  // namespace
