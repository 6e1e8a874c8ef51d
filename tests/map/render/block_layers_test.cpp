/*
 * Feeds hand-written and encoder-made bytes to the block layer parsers and compares what comes
 * out: positions, styles, label priorities, building ids and refusals. The tests share one
 * placement, so expected positions come from mapOf, the same conversion the parsers are handed.
 * Bytes are written by hand where a test needs an exact encoding or a broken one, and come from
 * the mapdata encoders elsewhere. The second byte of a layer is its sub-level mask, and the
 * helpers pass the same type and mask to the layer's constructor as they write in the bytes.
 */
#include <gtest/gtest.h>

#include "map/render/area_layers.hpp"
#include "map/render/block_record.hpp"
#include "map/render/building_layer.hpp"
#include "map/render/label_layers.hpp"
#include "map/render/road_layers.hpp"
#include "map/render/style_manager.hpp"
#include "tools/map_data_builder/block_encoder.hpp"

namespace {

using mapdata::BlockXY;
using mapdata::ByteWriter;

// The building id test repeats these two origins as literals, so a change here must be made there
// too.
const BlockPlacement kPlacement{1000000, 2000000, 4};

// Turns block steps into map units, so the tables can state points in the block's own 12-bit
// coordinates.
BlockMapPoint mapOf(uint32_t x, uint32_t y) { return kPlacement.toMap(x, y); }

// Writes a layer holding a single run: type, mask 7, style, a run count of 1, the point count,
// then the raw point bytes. The point count is not checked against the bytes, which lets a test
// claim more points than it supplies.
std::vector<uint8_t> runsLayer(uint8_t type, std::initializer_list<uint8_t> pointBytes, uint16_t pointCount,
                               uint16_t style = 5) {
  ByteWriter out;
  out.u8(type);
  out.u8(7);
  out.u16(style);
  out.u32(1);
  out.u16(pointCount);
  for (const uint8_t b : pointBytes) out.u8(b);
  return out.bytes;
}

// Copies the points out because the run only views memory owned by the local layer. Just the first
// run is read, which is all that runsLayer writes.
std::vector<BlockMapPoint> linePoints(const std::vector<uint8_t>& bytes) {
  CLineLayer layer(1, 7);
  EXPECT_TRUE(layer.Parse(bytes, kPlacement));
  const auto run = layer.polylines().run(0);
  return {run.begin(), run.end()};
}

// A run starts with a three-byte absolute point and goes on with pairs of signed byte steps. In
// the second case 05 FB is (+5, -5), giving (0x128, 0x451), and 80 7E is (-128, +126), giving
// (0xA8, 0x4CF). A first byte of 7F announces another absolute point instead: 01 20 00 reads as
// 0x002001, so x = 1 and y = 2. As the second byte of a pair, 7F is a plain +127, which takes y
// from 2 to 129.
TEST(PointEncodingTest, AbsoluteDeltasAndEscape) {
  // (0x123, 0x456) packed as x | y << 12 = 0x456123.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<BlockMapPoint> expected;
  };
  const std::vector<Case> cases = {
      {"one point", runsLayer(1, {0x23, 0x61, 0x45}, 1), {mapOf(0x123, 0x456)}},
      {"deltas", runsLayer(1, {0x23, 0x61, 0x45, 0x05, 0xFB, 0x80, 0x7E}, 3),
       {mapOf(0x123, 0x456), mapOf(0x128, 0x451), mapOf(0xA8, 0x4CF)}},
      {"escape is never a delta of 127", runsLayer(1, {0x00, 0x00, 0x00, 0x7F, 0x01, 0x20, 0x00, 0x01, 0x7F}, 3),
       {mapOf(0, 0), mapOf(1, 2), mapOf(2, 129)}},
      {"no points", runsLayer(1, {}, 0), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(linePoints(c.bytes), c.expected) << c.name;
}

// The four lists end inside the first absolute point, inside an escaped point, halfway through a
// step pair, and after one point where 4095 were announced.
TEST(PointEncodingTest, ListsRunningPastTheLayerAreRefused) {
  for (const auto& bytes : {runsLayer(1, {0x23, 0x61}, 1), runsLayer(1, {0x23, 0x61, 0x45, 0x7F, 0x01}, 2),
                            runsLayer(1, {0x23, 0x61, 0x45, 0x05}, 2), runsLayer(1, {0, 0, 0}, 0xFFF)}) {
    CLineLayer layer(1, 7);
    EXPECT_FALSE(layer.Parse(bytes, kPlacement));
  }
}

// Builds a point layer with one label for each style, all sharing one name so that only the style
// can change the priority. The trailer goes straight after the records, where the parser looks for
// the ranking block.
std::vector<uint8_t> pointLayer(const std::vector<uint16_t>& styles, std::initializer_list<uint8_t> trailer) {
  std::vector<mapdata::PoiRecord> pois;
  for (const uint16_t style : styles) {
    mapdata::PoiRecord poi;
    poi.style = style;
    poi.name = {0x94F6, 0x884C};
    poi.lineBreak = 2;
    pois.push_back(poi);
  }
  auto bytes = mapdata::encodePointLayer(3, pois, std::nullopt);
  bytes.insert(bytes.end(), trailer.begin(), trailer.end());
  return bytes;
}

// Returns the priorities in record order. The expectation inside also says that a malformed
// ranking block does not make the layer itself fail.
std::vector<uint32_t> priorities(const std::vector<uint8_t>& bytes) {
  CPointLayer layer(2, 3);
  EXPECT_TRUE(layer.Parse(bytes, kPlacement));
  std::vector<uint32_t> out;
  for (const auto& label : layer.labels()) out.push_back(label->priority);
  return out;
}

// Three outcomes are told apart. With nothing or just four bytes after the records, each style
// keeps its default priority; with a valid block the ranks are used; with a longer trailer that
// has a wrong magic, count or length, all priorities become 0. The ranked words are 0x30000123,
// low byte first: styles 141 and 112 keep only 0x123, while style 153 also carries the top four
// bits, 3, moved down to bit 24.
TEST(PointLayerTest, RankingBlockPresentAbsentAndMalformed) {
  const std::vector<uint16_t> styles = {141, 112, 153};
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> expected;
  };
  const std::vector<Case> cases = {
      {"absent", pointLayer(styles, {}), {labelPriority(1, 1), labelPriority(2, 10), labelPriority(4, 300)}},
      {"four spare bytes", pointLayer(styles, {1, 2, 3, 4}),
       {labelPriority(1, 1), labelPriority(2, 10), labelPriority(4, 300)}},
      {"ranked",
       pointLayer(styles, {'E', 'X', 'T', 'P', 3, 0, 0, 0, 0x23, 0x01, 0, 0x30, 0x23, 0x01, 0, 0x30, 0x23, 0x01, 0, 0x30}),
       {labelPriority(1, 0x123), labelPriority(2, 0x123), labelPriority(4, 0x123 + 3 * (1u << 24))}},
      {"count differs", pointLayer(styles, {'E', 'X', 'T', 'P', 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}), {0, 0, 0}},
      {"wrong magic", pointLayer(styles, {'E', 'X', 'T', 'Q', 3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}),
       {0, 0, 0}},
      {"ranks cut short", pointLayer(styles, {'E', 'X', 'T', 'P', 3, 0, 0, 0, 1, 0, 0, 0}), {0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(priorities(c.bytes), c.expected) << c.name;
}

// The first argument of labelPriority is the group and the second the order within it. Style 400
// gets the same result as 113 and 165, so a high style number still has a default.
TEST(PointLayerTest, DefaultPriorities) {
  struct Case {
    uint16_t style;
    uint32_t expected;
  };
  for (const Case c : {Case{140, labelPriority(1, 0)}, Case{145, labelPriority(1, 5)}, Case{148, labelPriority(1, 3)},
                       Case{110, labelPriority(1, 6)}, Case{109, labelPriority(1, 7)}, Case{113, labelPriority(1, 8)},
                       Case{165, labelPriority(1, 8)}, Case{400, labelPriority(1, 8)}, Case{164, labelPriority(1, 9)},
                       Case{112, labelPriority(2, 10)}, Case{159, labelPriority(4, 1)}, Case{146, labelPriority(4, 300)}}) {
    EXPECT_EQ(CPointLayer::defaultPriority(c.style), c.expected) << c.style;
  }
  // The top four bits of the rank are dropped here, leaving 5. Style 164 also changes group: 1 by
  // default, 2 once it is ranked.
  EXPECT_EQ(CPointLayer::rankedPriority(164, 0xF0000005), labelPriority(2, 5));
  EXPECT_EQ(CPointLayer::rankedPriority(113, 0xF0000005), labelPriority(1, 5));
}

// Packs one record by hand, so the bit positions are checked without relying on the encoder. The
// descriptor comes to 0xE53099: style from bit 0, line break from 12, length from 16, the
// icon-only flag at 21 and the side from 22.
TEST(PointLayerTest, DescriptorFields) {
  ByteWriter out;
  out.u8(2);
  out.u8(1);
  out.u16(0);
  out.u32(1);
  // style 153, line break 3, length 5, icon only, text below (side 3).
  out.u24(153 | 3 << 12 | 5 << 16 | 1 << 21 | 3u << 22);
  // The position uses the same x | y << 12 packing as an absolute run point, here 0x01400A.
  out.u24(10 | 20 << 12);
  for (uint16_t unit : {0x5408, 0x80A5, 0x5E02, 0x653F, 0x5E9C}) out.u16(unit);
  CPointLayer layer(2, 1);
  ASSERT_TRUE(layer.Parse(out.bytes, kPlacement));
  const auto& label = *layer.labels().at(0);
  EXPECT_EQ(label.kind, LabelRecord::KindPointOfInterest);
  EXPECT_EQ(label.styleId(), 153);
  EXPECT_TRUE(label.iconOnly());
  EXPECT_EQ(label.lineBreak, 3);
  EXPECT_EQ(label.nameLength, 5);
  EXPECT_EQ(label.side, 3);
  EXPECT_EQ(label.position, mapOf(10, 20));
  EXPECT_EQ(label.name.size(), 5u);
  // Parsing alone assigns no icon. Road names use the same field for their angle, as the next test
  // shows.
  EXPECT_EQ(label.angleOrIcon, LabelRecord::kNoIcon);
}

// Road names land in priority group 3 and signs in group 5, both with order 0. The sign is written
// with 1 as its first field and comes back as style 253.
TEST(LabelLayersTest, RoadNamesAndSigns) {
  auto names = mapdata::encodeLabelLayer(4, {{8, 200, {7, 9}, {0x957F, 0x6C5F}}});
  CLabelLayer roadNames(3, 4);
  ASSERT_TRUE(roadNames.Parse(names, kPlacement));
  const auto& road = *roadNames.labels().at(0);
  EXPECT_EQ(road.kind, LabelRecord::KindRoadName);
  EXPECT_EQ(road.styleId(), 8);
  EXPECT_EQ(road.angleOrIcon, 200);
  EXPECT_EQ(road.priority, labelPriority(3, 0));
  EXPECT_EQ(road.name, (std::vector<uint16_t>{0x957F, 0x6C5F}));

  auto signs = mapdata::encodeSignLayer(1, {{1, {3, 4}, {'G', '3'}}});
  CRoadSignLayer roadSigns(9, 1);
  ASSERT_TRUE(roadSigns.Parse(signs, kPlacement));
  const auto& sign = *roadSigns.labels().at(0);
  EXPECT_EQ(sign.kind, LabelRecord::KindRoadSign);
  EXPECT_EQ(sign.styleId(), 253);
  EXPECT_EQ(sign.side, 1);
  EXPECT_EQ(sign.priority, labelPriority(5, 0));
  EXPECT_EQ(sign.position, mapOf(3, 4));

  names.pop_back();  // the last name unit is cut
  // Taking one byte off leaves half a UTF-16 unit, and that is enough to refuse the whole layer.
  CLabelLayer cut(3, 4);
  EXPECT_FALSE(cut.Parse(names, kPlacement));
}

// A block starts with a 32-bit layer count, followed by one offset for each layer and a final end
// offset. A layer of unknown type is skipped and the rest are kept, but a damaged directory
// refuses the block.
TEST(BlockDirectoryTest, LayersInOrderUnknownTypesSkippedAndBadDirectoriesRefused) {
  const auto region = mapdata::encodeRunsLayer(0, 7, 2, {{{1, 1}, {5, 1}, {5, 5}}});
  auto unknown = region;
  // The layer's first byte is its type, so this copy is well formed apart from a type the parser
  // does not know.
  unknown[0] = 13;
  const auto lights = mapdata::encodeLightLayer(4, {{1, 2}, {3, 4}});
  std::vector<std::unique_ptr<ILayer>> layers;
  ASSERT_TRUE(parseBlockLayers(mapdata::encodeBlock({region, unknown, lights}), kPlacement, layers));
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(layers[0]->type(), LayerTypeRegion);
  EXPECT_EQ(layers[1]->type(), LayerTypeTrafficLight);
  // The lights were encoded with mask 4, which is bit 2 alone, so they show at sub-level 2 and not
  // at 0.
  EXPECT_FALSE(layers[1]->isShownAtSubLevel(0));
  EXPECT_TRUE(layers[1]->isShownAtSubLevel(2));

  auto block = mapdata::encodeBlock({region, lights});
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // Overwrites one directory word. With two layers the count is at 0, the offsets at 4 and 8 and
  // the end at 12, so the first layer starts at byte 16; a second offset of 17 therefore leaves
  // that layer one byte long.
  auto patched = [&](size_t at, uint32_t value) {
    auto bytes = block;
    storeU32(&bytes[at], value);
    return bytes;
  };
  // The count 0x40000000 times four bytes is 2^32, which wraps to 0 in 32-bit arithmetic, so a
  // size check done in 32 bits would accept it.
  const std::vector<Case> cases = {
      {"empty", {}},
      {"count beyond the block", patched(0, 0x40000000)},
      {"offset before the directory", patched(4, 4)},
      {"offsets out of order", patched(8, 2)},
      {"end past the block", patched(12, static_cast<uint32_t>(block.size() + 1))},
      {"layer of one byte", patched(8, 17)},
  };
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<ILayer>> refused;
    EXPECT_FALSE(parseBlockLayers(c.bytes, kPlacement, refused)) << c.name;
    // A refusal must leave the caller's list empty, even when the first layer was sound, as in the
    // case with the end past the block.
    EXPECT_TRUE(refused.empty()) << c.name;
  }
  std::vector<std::unique_ptr<ILayer>> none;
  // A block with a directory of zero layers is valid, unlike the block of zero bytes above.
  EXPECT_TRUE(parseBlockLayers(mapdata::encodeBlock({}), kPlacement, none));
  EXPECT_TRUE(none.empty());
}

TEST(BuildingLayerTest, OutlinesHeightsAndIds) {
  const auto bytes = mapdata::encodeBuildingLayer(6, {{30, {{0, 0}, {10, 0}, {10, 8}, {0, 8}}}, {99, {{20, 20}, {30, 25}, {20, 30}}}});
  CAreaBuildingLayer layer(8, 6);
  ASSERT_TRUE(layer.Parse(bytes, kPlacement));
  ASSERT_EQ(layer.buildings().size(), 2u);
  const auto& second = *layer.buildings()[1];
  EXPECT_EQ(second.height, 99);
  EXPECT_EQ(second.points.size(), 3u);
  EXPECT_EQ(second.minX, mapOf(20, 0).x);
  EXPECT_EQ(second.maxY, mapOf(0, 30).y);
  // The terms are 488 << 16, 244 << 24, 6 << 13 and 1, which add up to 0xF5E8C001. The 6 is the
  // layer's mask and the final 1 belongs to the second building. Since 488 needs more than eight
  // bits, its top bit runs into the byte that holds 244.
  const uint32_t expectedId = ((2000000u >> 12) << 16) + ((1000000u >> 12) << 24) + (6u << 13) + 1;
  EXPECT_EQ(second.buildingId, expectedId);
}

// Styles and runs are parallel lists: style 14 is entry 1, and so is its run of three points.
TEST(RoadLayersTest, SegmentsArrowsAndTrafficRoads) {
  CRoadSegmentsLayer segments(4, 1);
  ASSERT_TRUE(segments.Parse(mapdata::encodeSegmentsLayer(1, {{9, {{0, 0}, {4, 4}}}, {14, {{1, 1}, {2, 2}, {3, 3}}}}),
                             kPlacement));
  EXPECT_EQ(segments.styleIds(), (std::vector<uint16_t>{9, 14}));
  EXPECT_EQ(segments.segments().run(1).size(), 3u);

  CRoadArrowLayer arrows(5, 1);
  ASSERT_TRUE(arrows.Parse(mapdata::encodeArrowLayer(1, {{64, {7, 8}}}), kPlacement));
  EXPECT_EQ(arrows.arrows().at(0).direction, 64);
  EXPECT_EQ(arrows.arrows().at(0).position, mapOf(7, 8));

  // The total of 5 is the sum of the parts, 2 + 3. A road without parts is still kept, so road 42
  // appears with a part count of 0.
  CRoadTrafficLayer traffic(12, 1);
  const auto bytes = mapdata::encodeTrafficLayer(
      1, {{0xABCDE, {{0, {{0, 0}, {1, 1}}}, {1, {{5, 5}, {6, 6}, {7, 7}}}}}, {42, {}}});
  ASSERT_TRUE(traffic.Parse(bytes, kPlacement));
  ASSERT_EQ(traffic.roads().size(), 2u);
  EXPECT_EQ(traffic.roads()[0].roadId, 0xABCDEu);
  EXPECT_EQ(traffic.roads()[0].totalPoints, 5);
  EXPECT_EQ(traffic.roads()[0].partKinds, (std::vector<uint8_t>{0, 1}));
  EXPECT_EQ(traffic.roads()[1].parts.count(), 0u);
}

// Parse stores only style numbers; ResolveStyles looks them up for a display level afterwards.
// Name areas keep one kind and get one colour style for each polygon. Whether a line layer has a
// casing follows from the type given to its constructor, so no parsing is needed to ask.
TEST(LayerStylesTest, ResolveThroughTheStyleManagerWithDefaults) {
  StyleManager styles;  // nothing loaded: every lookup gives its default
  CRegionLayer region(0, 7);
  ASSERT_TRUE(region.Parse(mapdata::encodeRunsLayer(0, 7, 3, {{{0, 0}, {1, 0}, {1, 1}}}), kPlacement));
  region.ResolveStyles(17, styles);
  ASSERT_NE(region.colorStyle(), nullptr);
  EXPECT_EQ(region.colorStyle()->color, 0xFFFCEF96u);

  CNameAreaRegionLayer areas(10, 7);
  ASSERT_TRUE(areas.Parse(mapdata::encodeRunsLayer(10, 7, 0, {{{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {2, 0}, {2, 2}}}, {3, 15}),
                          kPlacement));
  EXPECT_EQ(areas.areaKinds(), (std::vector<uint8_t>{3, 15}));
  areas.ResolveStyles(17, styles);
  EXPECT_EQ(areas.colorStyles().size(), 2u);

  CLineLayer withoutCasing(7, 7);
  EXPECT_FALSE(withoutCasing.hasCasing());
  CLineLayer withCasing(1, 7);
  EXPECT_TRUE(withCasing.hasCasing());
}

}  // namespace
