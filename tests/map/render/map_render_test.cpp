/*
 * Exercises the map renderer through its public calls, mostly against the sample city under
 * resources/map/, together with the road painter's class and width rules and the POI icon atlas
 * decoder. The helpers at the top create and destroy a renderer, locate the tile over the city
 * centre, count pixels of one colour, build BMP files in memory and stand in for a screen
 * projection. Tile tests choose a column, row and level, draw into a canvas and then check pixels
 * or compare with a golden image. Label tests query with a projector whose screen they control.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "map/render/layer_painter.hpp"
#include "map/render/map_data_manager.hpp"
#include "map/render/road_layers.hpp"
#include "map/render/map_render.hpp"
#include "map/render/pixel_ops.hpp"
#include "map/render/poi_icon_atlas.hpp"
#include "map/render/traffic_painter.hpp"
#include "map/render/utf16_text.hpp"
#include "tests/map/render/map_data_fixture.hpp"
#include "tests/map/render/render_test_support.hpp"
#include "map/render/tile_cover.hpp"

namespace {

std::string sampleRoot() { return sourceDirectory() + "/resources/map/"; }

// A renderer over the sample city, destroyed with the holder.
struct Renderer {
  // Both default initialisers run before the constructor body, so the handle is null until
  // MapRenderCreate writes it and the destructor has a defined value to pass on. The holder owns
  // the handle: keep it as a local and do not copy it.
  MapRenderer* handle = nullptr;
  // The fixed 1 before the projection is the level offset, so a tile level L is rendered at level
  // L + 1. Tests that work out a shift themselves must add the same 1.
  explicit Renderer(const std::string& root, int scale = 1, MapRenderProjection projection = nullptr,
                    void* context = nullptr) {
    result = MapRenderCreate(root.c_str(), 256, 256, &handle, scale, 1.0f, 1, projection, context);
  }
  ~Renderer() { MapRenderDestroy(handle); }
  int result = 0;
};

MapRect cityRect(MapRenderer* renderer) { return MapRenderMapConfig(renderer)->cities.at(0).rect; }

// Takes the midpoint of the city's rectangle and asks which tile holds it at this level, so the
// tests need no hard-coded tile numbers.
void cityCentreTile(MapRenderer* renderer, int level, int& column, int& row) {
  const MapRect r = cityRect(renderer);
  tileAt(renderer, (r.minX + r.maxX) / 2, (r.minY + r.maxY) / 2, level, column, row);
}

// The wanted colour goes through RGB565 and back because the canvas stores 16 bits a pixel. A byte
// such as 0x56 in 0xFF123456 loses its low bits there, so comparing with the unrounded colour
// would count nothing.
int countColor(const RasterCanvas& canvas, uint32_t color) {
  const uint32_t wanted = rgb565ToColor(colorToRgb565(color));
  int n = 0;
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) n += canvas.colorAt(x, y) == wanted;
  }
  return n;
}

// Builds a BMP with a 14-byte file header, a 40-byte info header and the pixels straight after
// them at byte 54. The bytes really appended and the size declared in the header are separate
// arguments, so a test can make them disagree.
std::vector<uint8_t> bmp(int width, int height, int bits, size_t pixelBytes, uint32_t declaredBytes) {
  std::vector<uint8_t> out(54, 0);
  out[0] = 'B';
  out[1] = 'M';
  // Writes the low n bytes of v, lowest first, as BMP fields are little-endian: put(14, 40, 4)
  // stores 40, 0, 0, 0.
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(14, 40, 4);
  put(18, static_cast<uint32_t>(width), 4);
  // A positive height means the rows are stored bottom-up, which the decoding test relies on.
  put(22, static_cast<uint32_t>(height), 4);
  put(26, 1, 2);
  put(28, static_cast<uint32_t>(bits), 2);
  put(34, declaredBytes, 4);
  // Every byte of a four-byte pixel holds that pixel's index modulo 256, so pixel 1 is 1, 1, 1, 1.
  // With four equal bytes the value shows which pixel was read, whatever the channel order.
  for (size_t i = 0; i < pixelBytes; ++i) out.push_back(static_cast<uint8_t>(i / 4 % 256));
  return out;
}


// A screen that shows a map rectangle shifted down to pixels, and its projector for the renderer.
struct ShiftedScreen {
  // The projector reads both fields through the context pointer on each call, so a test may change
  // them after creating the renderer. The screen has to outlive the renderer that holds its
  // address, hence it is declared first.
  MapRect rect;
  int shift;
};

// Subtracts the rectangle's minimum corner and shifts the rest down: with a shift of 4, a point
// 160 units right of minX lands on pixel 10. It converts one point and ignores the last argument.
void projectOnShiftedScreen(void* context, const BlockMapPoint* map, CanvasPoint* out, int) {
  const auto* s = static_cast<const ShiftedScreen*>(context);
  *out = {(map->x - s->rect.minX) >> s->shift, (map->y - s->rect.minY) >> s->shift};
}

}  // namespace

// Compares eight images, four levels at each of two scales, with names such as sample_city_10_x1.
// One renderer serves all levels of a scale, so later tiles are drawn with whatever the earlier
// ones left cached.
TEST(MapRenderGoldenTest, SampleCityTilesAtFourLevelsAndTwoScales) {
  for (const int scale : {1, 2}) {
    Renderer renderer(sampleRoot(), scale);
    ASSERT_EQ(renderer.result, 0);
    for (const int level : {10, 13, 15, 17}) {
      int column = 0, row = 0;
      cityCentreTile(renderer.handle, level, column, row);
      auto tile = renderTile(renderer.handle, column, row, level);
      expectMatchesGolden(canvasToRgba(*tile), "sample_city_" + std::to_string(level) + "_x" + std::to_string(scale));
    }
  }
}

TEST(MapRenderTest, MissingRendererGivesNeutralResults) {
  auto canvas = RasterCanvas::create(nullptr, ZGPixelType565, 8, 8);
  uint8_t levels[3];
  int32_t rect[4];
  uint16_t cities[2], dataLevels[2];
  int32_t blocks[2];
  PtrList<LabelRecordRef> labels;
  char name[8] = "x";
  EXPECT_EQ(MapRenderSetTile(nullptr, 1, 1, 1), 0);
  EXPECT_EQ(MapRenderDrawTile(nullptr, canvas.get(), nullptr), 0);
  EXPECT_EQ(MapRenderTakeMissingBlocks(nullptr, 2, cities, dataLevels, blocks), 0);
  // This is the one call here whose neutral result is -1; the other checked calls give 0.
  EXPECT_EQ(MapRenderAddBlockData(nullptr, levels, 3, levels, rect), -1);
  EXPECT_EQ(MapRenderGetCityByPos(nullptr, 0, 0, name, sizeof name), 0);
  EXPECT_EQ(MapRenderSetTrafficData(nullptr, nullptr, 0, 1, "a", 1), 0);
  EXPECT_EQ(MapRenderCityHasTraffic(nullptr, "a"), 0);
  EXPECT_EQ(MapRenderClearCache(nullptr), 0);
  EXPECT_EQ(MapRenderSetStyleMode(nullptr, 1), 0);
  EXPECT_EQ(MapRenderGetStyleColor(nullptr, 255), 0u);
  EXPECT_EQ(MapRenderQueryLabels(nullptr, 1, 0, 0, 0, 1, 1, 0, 0, 1, 1, &labels), 0);
  EXPECT_EQ(MapRenderFreeLabels(nullptr, &labels), 0);
  MapRenderDestroy(nullptr);
}

// A failed configuration load still hands back a renderer, which the caller has to destroy.
// Drawing and querying with it must leave the caller's canvas and list as they were.
TEST(MapRenderTest, UnreadableConfigurationLeavesCanvasAndListsAlone) {
  TemporaryFolder folder;
  Renderer renderer(folder.dataDirectory());
  EXPECT_EQ(renderer.result, MapRenderNoConfig);
  ASSERT_NE(renderer.handle, nullptr);
  auto canvas = RasterCanvas::create(nullptr, ZGPixelType565, 256, 256);
  // A marker colour over the whole canvas makes any write by the draw call show up as a missing
  // pixel in the count.
  canvas->fillAll(0xFF123456);
  MapRenderSetTile(renderer.handle, 10, 10, 15);
  EXPECT_EQ(MapRenderDrawTile(renderer.handle, canvas.get(), nullptr), 0);
  EXPECT_EQ(countColor(*canvas, 0xFF123456), 256 * 256);
  PtrList<LabelRecordRef> labels;
  // The list starts with one record so that the check can tell an untouched list from one that was
  // cleared.
  labels.append(std::make_shared<LabelRecord>());
  MapRenderQueryLabels(renderer.handle, 15, 0, 0, 0, 1000, 1000, 0, 0, 100, 100, &labels);
  EXPECT_EQ(labels.count(), 1u);
}

TEST(MapRenderTest, RootsThatDoNotFitThePathBuffersAreRefused) {
  // A non-null starting value proves that the refusal itself resets the handle. The pointer is
  // never dereferenced or destroyed.
  MapRenderer* handle = reinterpret_cast<MapRenderer*>(1);
  const std::string longRoot(250, 'a');
  EXPECT_EQ(MapRenderCreate(longRoot.c_str(), 256, 256, &handle, 1, 1, 1, nullptr, nullptr), MapRenderBadArgument);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(MapRenderCreate(nullptr, 256, 256, &handle, 1, 1, 1, nullptr, nullptr), MapRenderBadArgument);
}

TEST(MapRenderTest, SetTileAddsTheLevelOffset) {
  struct Case {
    uint8_t levelOffset;
    int scale;
    int level;
    int renderLevel;
    int shift;
  };
  // The offset raises the render level but not the shift: level 16 has shift 4 with offset 0 and
  // with offset 1. Scale 2 lowers the shift by one, from 4 to 3, and level 20 at scale 1 reaches
  // shift 0.
  const Case cases[] = {{1, 1, 16, 17, 4}, {0, 1, 16, 16, 4}, {1, 2, 16, 17, 3}, {1, 1, 20, 21, 0}};
  for (const auto& c : cases) {
    MapRenderer* handle = nullptr;
    MapRenderCreate(sampleRoot().c_str(), 256, 256, &handle, c.scale, 1.0f, c.levelOffset, nullptr, nullptr);
    MapRenderSetTile(handle, 3, 5, c.level);
    // The reference points into the renderer, so it must not be used after MapRenderDestroy at the
    // end of the loop.
    const map_render_config_t& config = *MapRenderConfig(handle);
    EXPECT_EQ(config.level, c.renderLevel);
    EXPECT_EQ(CMapAffine::Shift(config), c.shift);
    // The centre is the tile's middle pixel in map units. For the first case, column 3 gives 3 *
    // 256 + 128 = 896, and 896 << 4 = 14,336.
    EXPECT_EQ(config.centerX, (3 * 256 + 128) << c.shift);
    EXPECT_EQ(config.centerY, (5 * 256 + 128) << c.shift);
    // The tile's own centre maps to the tile's middle pixel.
    const CanvasPoint middle = CMapAffine::GeoToDev(config, config.centerX, config.centerY);
    EXPECT_EQ(middle.x, 128);
    EXPECT_EQ(middle.y, 128);
    // The margin of 16 widens the 256-pixel tile to 272 pixels in all, which is 272 << 4 = 4,352
    // map units at shift 4.
    const MapRect rect = CMapAffine::GetGeoRect(config, 16);
    EXPECT_EQ(rect.maxX - rect.minX, 272 << c.shift);
    MapRenderDestroy(handle);
  }
}

TEST(MapRenderTest, TileAtSeaFarFromTheCityIsBackgroundOnly) {
  Renderer renderer(sampleRoot());
  const MapRect r = cityRect(renderer.handle);
  int column = 0, row = 0;
  // Three city widths and heights beyond the maximum corner puts the tile well outside the city's
  // data.
  tileAt(renderer.handle, r.maxX + (r.maxX - r.minX) * 3, r.maxY + (r.maxY - r.minY) * 3, 15, column, row);
  MapRenderSetTile(renderer.handle, column, row, 15);
  auto canvas = RasterCanvas::create(nullptr, ZGPixelType565, 256, 256);
  // Starts as the opposite of the expected answer, so a draw call that never writes the flag fails
  // the test. The city tile test does the same with true.
  bool centreEmpty = false;
  MapRenderDrawTile(renderer.handle, canvas.get(), &centreEmpty);
  EXPECT_TRUE(centreEmpty);
  EXPECT_EQ(countColor(*canvas, MapRenderGetStyleColor(renderer.handle, 255)), 256 * 256);
}

TEST(MapRenderTest, CityTileHasDataAtItsCentreAndStyleModesChangeIt) {
  Renderer renderer(sampleRoot());
  int column = 0, row = 0;
  cityCentreTile(renderer.handle, 14, column, row);
  MapRenderSetTile(renderer.handle, column, row, 14);
  auto standard = RasterCanvas::create(nullptr, ZGPixelType565, 256, 256);
  bool centreEmpty = true;
  MapRenderDrawTile(renderer.handle, standard.get(), &centreEmpty);
  EXPECT_FALSE(centreEmpty);
  // Has to be read before the style mode changes, since index 255 then gives the new mode's
  // background.
  const uint32_t background = MapRenderGetStyleColor(renderer.handle, 255);
  EXPECT_LT(countColor(*standard, background), 256 * 256);  // something is drawn on the paper
  ASSERT_EQ(MapRenderSetStyleMode(renderer.handle, 3), 0);  // night
  EXPECT_NE(MapRenderGetStyleColor(renderer.handle, 255), background);
  auto night = RasterCanvas::create(nullptr, ZGPixelType565, 256, 256);
  // The tile set earlier is still current, so only the style differs between the two drawings. The
  // centre flag is optional and is left out here.
  MapRenderDrawTile(renderer.handle, night.get(), nullptr);
  EXPECT_GT(countColor(*night, MapRenderGetStyleColor(renderer.handle, 255)), 0);
}

// Over satellite imagery, which is dark, every haloed label is light text on a near-black halo,
// and boxed or plated labels keep their light text on a coloured ground.
TEST(MapRenderTest, SatelliteLabelsAreLightOnDark) {
  ShiftedScreen screen{};
  const auto project = projectOnShiftedScreen;
  // Relative luminance of a 0xAABBGGRR colour, 0 to 1.
  auto luminance = [](uint32_t color) {
    // Red is the lowest byte. The three weights add up to 1, so white gives 1 and black gives 0.
    return (0.2126 * (color & 0xFF) + 0.7152 * ((color >> 8) & 0xFF) + 0.0722 * ((color >> 16) & 0xFF)) / 255.0;
  };
  Renderer renderer(sampleRoot(), 1, project, &screen);
  ASSERT_EQ(MapRenderSetStyleMode(renderer.handle, 1), 0);  // the sample's satellite table
  const MapRect city = cityRect(renderer.handle);
  const int32_t cx = (city.minX + city.maxX) / 2, cy = (city.minY + city.maxY) / 2;
  size_t checked = 0;
  for (int level : {12, 14, 16}) {
    SCOPED_TRACE(level);
    // The shift is taken at level + 1 because the renderer adds its level offset of 1 to the
    // queried level. Without it the screen would not match the scale the labels are laid out for.
    screen.shift = CMapAffine::Shift(*MapRenderConfig(renderer.handle), level + 1);
    // Half of a 1,024-pixel screen in map units: with a shift of 4 it is 512 << 4 = 8,192. The
    // full width then projects onto pixels 0 to 1023, the range passed to the query.
    const int32_t half = 512 << screen.shift;
    screen.rect = {cx - half, cy - half, cx + half, cy + half};
    PtrList<LabelRecordRef> labels;
    MapRenderQueryLabels(renderer.handle, level, 0, screen.rect.minX, screen.rect.minY, screen.rect.maxX,
                         screen.rect.maxY, 0, 0, 1023, 1023, &labels);
    for (const auto& label : labels) {
      EXPECT_GE(luminance(label->textColor), 0.6) << std::hex << label->textColor;
      if (label->textFlags & 4) {
        EXPECT_LE(luminance(label->haloColor), 0.15) << std::hex << label->haloColor;
      } else {
        EXPECT_NE(label->textFlags & (8 | 16), 0) << "neither a halo nor a ground";
      }
      ++checked;
    }
    MapRenderFreeLabels(renderer.handle, &labels);
  }
  // Guards against a hollow pass: with empty label lists the loop above would check nothing.
  EXPECT_GT(checked, 20u);
}

// The sample city's own traffic city table lists it under its Chinese name.
TEST(MapRenderTest, TrafficColoursTheCitysRoads) {
  Renderer renderer(sampleRoot());
  // City names are passed to the traffic calls in GBK, so the UTF-8 literal is converted first.
  const std::string city = utf8_to_gbk("合肥市");
  ASSERT_EQ(MapRenderCityHasTraffic(renderer.handle, city.c_str()), 1);
  // Every road id below 4,096 in the primary id space jams (state 2).
  std::vector<uint8_t> reply = {0, 0, '1', '2', '3', '4', '5', '6', 128, 0};
  // Appends 4096 / 32 = 128 groups, which agrees with the header's closing bytes 128, 0 read low
  // byte first.
  for (uint32_t id = 0; id < 4096; id += 32) {
    // A group opens with its first id, low byte first, and one more byte whose 31 is the number of
    // ids that follow. Each of those takes two bytes, so a group is 3 + 31 * 2 = 65 bytes long.
    reply.insert(reply.end(), {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), 0x80 | 0x40 | 31});
    for (uint32_t more = id + 1; more < id + 32; ++more) {
      reply.insert(reply.end(), {static_cast<uint8_t>(more), static_cast<uint8_t>(more >> 8)});
    }
  }
  ASSERT_EQ(MapRenderSetTrafficData(renderer.handle, reply.data(), reply.size(), 1, city.c_str(), 1), 0);

  auto draw = [&](int level) {
    int column = 0, row = 0;
    cityCentreTile(renderer.handle, level, column, row);
    return renderTile(renderer.handle, column, row, level);
  };
  const uint32_t red = CTrafficPainter::StateColor(2);
  EXPECT_GT(countColor(*draw(13), red), 100);
  // Level 8 is rendered at 8 + 1 = 9, just under the limit.
  EXPECT_EQ(countColor(*draw(8), red), 0);  // below render level 10: no traffic
  // Dropping the traffic also shows that the red counted before came from it and not from the base
  // map, since the same tile must now hold none.
  MapRenderSetTrafficData(renderer.handle, nullptr, 0, 0, nullptr, 0);
  EXPECT_EQ(countColor(*draw(13), red), 0);  // switched off
  // The same well-formed reply is refused when it is sent for a city that the sample does not
  // list.
  EXPECT_EQ(MapRenderSetTrafficData(renderer.handle, reply.data(), reply.size(), 1, utf8_to_gbk("北京市").c_str(), 1), -1);
}

TEST(MapRenderTest, LabelsAndBuildingsOfTheCityCentre) {
  ShiftedScreen screen{};
  const auto project = projectOnShiftedScreen;
  Renderer renderer(sampleRoot(), 1, project, &screen);
  const MapRect city = cityRect(renderer.handle);
  const int32_t cx = (city.minX + city.maxX) / 2, cy = (city.minY + city.maxY) / 2;
  const int level = 14;
  screen.shift = CMapAffine::Shift(*MapRenderConfig(renderer.handle), level + 1);
  const int32_t half = 512 << screen.shift;
  screen.rect = {cx - half, cy - half, cx + half, cy + half};
  PtrList<LabelRecordRef> labels;
  MapRenderQueryLabels(renderer.handle, level, 0, screen.rect.minX, screen.rect.minY, screen.rect.maxX, screen.rect.maxY,
                       0, 0, 1023, 1023, &labels);
  ASSERT_GT(labels.count(), 5u);
  bool roadName = false;
  for (const auto& label : labels) {
    EXPECT_GT(label->fontSize, 0);
    roadName = roadName || label->kind == LabelRecord::KindRoadName;
  }
  EXPECT_TRUE(roadName);
  // The same view again shows the same labels.
  const std::vector<LabelRecordRef> first(labels.begin(), labels.end());
  // The list still holds the first result when it is passed in again, so the comparison also
  // requires the query to replace the contents and not append to them.
  MapRenderQueryLabels(renderer.handle, level, 0, screen.rect.minX, screen.rect.minY, screen.rect.maxX, screen.rect.maxY,
                       0, 0, 1023, 1023, &labels);
  // Compares references and not contents, so the query must return the very same records in the
  // same order. The copy in first keeps them alive, so a new record cannot pass by reusing a freed
  // address.
  EXPECT_EQ(std::vector<LabelRecordRef>(labels.begin(), labels.end()), first);
  MapRenderFreeLabels(renderer.handle, &labels);
  EXPECT_EQ(labels.count(), 0u);

  PtrList<BuildingOutlineRef> buildings;
  // Covers the whole city, not the label screen, so that the tallest towers are among the results.
  MapRenderQueryBuildings(renderer.handle, 17, city.minX, city.minY, city.maxX, city.maxY, &buildings);
  ASSERT_GT(buildings.count(), 0u);
  uint16_t tallest = 0;
  for (const auto& building : buildings) {
    EXPECT_FALSE(building->triangleIndices.empty());
    // Three indices make one triangle, so a remainder would mean an incomplete one.
    EXPECT_EQ(building->triangleIndices.size() % 3, 0u);
    EXPECT_GT(building->height, 0);
    tallest = std::max(tallest, building->height);
  }
  // Heights are in the map's unit of 1/43200 of a degree (about 2.58 m): the sample's tallest
  // towers, 45 floors of 3 m, stand 52 units high, not 135.
  EXPECT_GE(tallest, 40);
  // 45 floors of 3 m are 135 m, and 135 / 2.58 is about 52.3, so 53 leaves room for rounding while
  // a height left in metres fails.
  EXPECT_LE(tallest, 53);
  MapRenderFreeBuildings(renderer.handle, &buildings);
  EXPECT_EQ(buildings.count(), 0u);
}

TEST(LayerPainterTest, RoadClassesAndWidths) {
  // Several styles share a class: 12 and 13 both give 12, and 15 and 16 both give 9. Styles 3, 19
  // and 250 come back unchanged.
  const std::pair<uint16_t, int> classes[] = {{7, 18}, {8, 16}, {9, 17}, {10, 15}, {11, 14}, {12, 12}, {13, 12},
                                              {14, 11}, {15, 9}, {16, 9}, {17, 8}, {18, 7}, {19, 19}, {3, 3}, {250, 250}};
  for (const auto& [style, expected] : classes) EXPECT_EQ(CLayerPainter::LineClass(style), expected) << style;
  StyleRecord style;
  style.width = 4;
  struct Case {
    int level, scale, casing, fill;
  };
  // For a width of 4 the fill stays 4 at levels 17 and 18, then doubles to 8 at 19 and 16 at 20.
  // The casing is always wider than the fill, and at level 20 scale 2 adds one pixel to it, 22
  // against 21.
  const Case cases[] = {{17, 1, 6, 4}, {18, 2, 7, 4}, {19, 1, 11, 8}, {20, 1, 21, 16}, {20, 2, 22, 16}};
  for (const auto& c : cases) {
    EXPECT_EQ(CLayerPainter::CasingWidth(style, c.level, c.scale), c.casing) << c.level;
    EXPECT_EQ(CLayerPainter::FillWidth(style, c.level), c.fill) << c.level;
  }
}

TEST(PoiIconAtlasTest, Decoding) {
  // A valid 8 by 4 image needs 8 * 4 * 4 = 128 pixel bytes. Its cell size equals its height, so it
  // holds two icons side by side.
  auto atlas = decodePoiIconAtlas(bmp(8, 4, 32, 8 * 4 * 4, 8 * 4 * 4));
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->cellSize, 4);
  EXPECT_EQ(atlas->width, 8);
  // Bottom-up rows, B G R A: the first file pixel is the bottom-left one, bytes {0, 0, 0, 0}.
  EXPECT_EQ(atlas->row32(3)[1], 0x01010101u);
  EXPECT_EQ(decodePoiIconAtlas(bmp(8, 4, 24, 8 * 4 * 3, 8 * 4 * 3)), nullptr);   // not 32-bit
  EXPECT_EQ(decodePoiIconAtlas(bmp(8, 4, 32, 8 * 4 * 4 - 1, 8 * 4 * 4)), nullptr);  // pixels cut short
  EXPECT_EQ(decodePoiIconAtlas(bmp(8, 4, 32, 8 * 4 * 4, 16)), nullptr);  // header promises fewer
  EXPECT_EQ(loadPoiIconAtlas("/nonexistent/poi_icon"), nullptr);
}

// The bundle's two atlases hold the same icons, at 16 and at 32 pixels a side: an icon's centre
// (a category disc's white dot, the traffic light's amber lamp) and its empty corner agree.
TEST(PoiIconAtlasTest, BundledAtlasesHoldTheSameIconsAtBothSizes) {
  const std::string resources = std::string(VURN_SOURCE_DIR) + "/resources/map/resource/";
  auto small = loadPoiIconAtlas(resources + "poi_icon");
  auto big = loadPoiIconAtlas(resources + "poi_icon_big");
  ASSERT_TRUE(small && big);
  EXPECT_EQ(small->cellSize, 16);
  EXPECT_EQ(big->cellSize, 32);
  EXPECT_EQ(big->width, 2 * small->width);
  for (const int icon : {1, 7, 20, 125}) {
    for (const auto& [x, y] : {std::pair{8, 8}, std::pair{0, 0}, std::pair{4, 13}}) {
      // Doubles both coordinates to find the matching pixel: icon 7 at (8, 8) is column 7 * 16 + 8
      // = 120 in row 8 of the small atlas and column 7 * 32 + 16 = 240 in row 16 of the big one.
      const uint32_t a = small->row32(y)[icon * 16 + x], b = big->row32(2 * y)[icon * 32 + 2 * x];
      // Only whether the alpha byte is zero has to agree, so the two sizes may differ in colour
      // and in partial transparency.
      EXPECT_EQ(a >> 24 == 0, b >> 24 == 0) << "icon " << icon << " at " << x << "," << y;
    }
  }
}

TEST(MapRenderGoldenTest, TrafficLightsAndArrowsAtTheClosestLevels) {
  Renderer renderer(sampleRoot());
  // The first traffic light of the city, found in its level-18 blocks.
  MapDataManager data;
  ASSERT_EQ(data.LoadConfiguration(sampleRoot() + "data/v2/"), 0);
  PtrList<BlockRecordRef> blocks;
  // Reads the blocks through a data manager of the test's own, separate from the renderer.
  data.GatherBlocks(cityRect(renderer.handle), 18, blocks, nullptr);
  // Points into a layer owned by one of the blocks, so the block list has to stay alive for as
  // long as the light is used.
  const BlockMapPoint* light = nullptr;
  for (const auto& block : blocks) {
    for (const auto& layer : block->layers) {
      // The cast below is valid only for this layer type, so the check must come first.
      if (layer->type() != LayerTypeTrafficLight) continue;
      const auto& lights = static_cast<const CTrafficLightLayer&>(*layer).lights();
      if (!lights.empty() && !light) light = &lights.front();
    }
  }
  ASSERT_NE(light, nullptr);
  // With the level offset of 1 this tile is rendered at level 18, the level of the blocks searched
  // above.
  const int level = 17;
  int column = 0, row = 0;
  tileAt(renderer.handle, light->x, light->y, level, column, row);
  auto tile = renderTile(renderer.handle, column, row, level);
  // Makes the light's tile the current one before the configuration is read, because GeoToDev
  // measures pixels from the configured tile centre.
  MapRenderSetTile(renderer.handle, column, row, level);
  const CanvasPoint at = CMapAffine::GeoToDev(*MapRenderConfig(renderer.handle), light->x, light->y);
  // The light's dark housing from icon 125 of the atlas.
  EXPECT_EQ(tile->colorAt(at.x - 3, at.y - 6), rgb565ToColor(colorToRgb565(0xFF333333)));
  expectMatchesGolden(canvasToRgba(*tile), "sample_city_lights_17_x1");
}
