// Pictures the renderer once got wrong, each on a small map made by the data builder.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <tuple>

#include "map/render/map_render.hpp"
#include "map/render/pixel_ops.hpp"
#include "map/render/render_manager.hpp"
#include "map/render/style_manager.hpp"
#include "map/render/tile_cover.hpp"
#include "map/view/platform_map_graphics.hpp"
#include "tests/map/render/map_data_fixture.hpp"

namespace {

using namespace fixture;

// A small city written into a fresh folder, with a renderer over it.
struct BuiltCity {
  explicit BuiltCity(const mapdata::MapDataPlan& plan, int scale = 1, float density = 1.0f) {
    std::filesystem::create_directories(folder.path() / "data/v2");
    writeCity(plan, folder.path() / "data/v2");
    MapRenderCreate(folder.dataDirectory().c_str(), 256, 256, &renderer, scale, density, 1, nullptr, nullptr);
  }
  ~BuiltCity() { MapRenderDestroy(renderer); }
  TemporaryFolder folder;
  MapRenderer* renderer = nullptr;
};

uint32_t asTile(uint32_t color) { return rgb565ToColor(colorToRgb565(color)); }

mapdata::Feature region(std::vector<BlockMapPoint> points) {
  mapdata::Feature f;
  f.kind = mapdata::FeatureKind::Region;
  f.style = 2;
  f.minLevel = 12;
  f.points = std::move(points);
  return f;
}

TEST(RendererDefectsTest, AnAreaAcrossABlockSeamLeavesNoHairline) {
  auto plan = smallCity();
  // A park reaching from the first level-0 block into the second.
  plan.cities[0].features.push_back(region({inFirstBlock(kBlock - 900, 2600), inFirstBlock(kBlock + 900, 2600),
                                            inFirstBlock(kBlock + 900, 3400), inFirstBlock(kBlock - 900, 3400)}));
  BuiltCity city(plan);
  const BlockMapPoint seam = inFirstBlock(kBlock, 3000);
  const int level = 15;  // one tile pixel is 32 map units: two blocks side by side in a tile
  int column = 0, row = 0;
  tileAt(city.renderer, seam.x, seam.y, level, column, row);
  auto canvas = renderTile(city.renderer, column, row, level, ZGPixelType565);
  const int seamX = (seam.x >> 5) - column * 256;
  ASSERT_GT(seamX, 2);
  ASSERT_LT(seamX, 254);
  const uint32_t park = asTile(0xFFB4E5C9);
  for (int y = ((inFirstBlock(0, 2700).y >> 5) - row * 256); y < ((inFirstBlock(0, 3300).y >> 5) - row * 256); ++y) {
    for (int x = seamX - 2; x <= seamX + 1; ++x) ASSERT_EQ(canvas->colorAt(x, y), park) << x << "," << y;
  }
}

TEST(RendererDefectsTest, ALineNearTheCityEdgeIsDrawnWhereTheTileCentreLiesOutside) {
  auto plan = smallCity();
  const MapRect r = fixture::cityRect();
  mapdata::Feature railway;
  railway.kind = mapdata::FeatureKind::Line;
  railway.style = 8;
  railway.minLevel = 10;
  // 300 units inside the city's southern edge, where a level-15 tile (8192 units) has its centre
  // beyond the edge.
  const int32_t y = r.maxY - 200;
  railway.points = {{r.minX + 100, y}, {r.maxX - 100, y}};
  plan.cities[0].features.push_back(railway);
  BuiltCity city(plan);
  const int level = 15;  // one tile pixel is 32 map units
  int column = 0, row = 0;
  tileAt(city.renderer, (r.minX + r.maxX) / 2, y, level, column, row);
  const int32_t tileCentreY = (row * 256 + 128) << 5;
  ASSERT_GT(tileCentreY, r.maxY) << "the case needs a tile whose centre lies outside the city";
  auto canvas = renderTile(city.renderer, column, row, level, ZGPixelType565);
  const int lineY = (y >> 5) - row * 256;
  const uint32_t background = asTile(MapRenderGetStyleColor(city.renderer, 255));
  int drawn = 0;
  for (int x = 0; x < 256; ++x) drawn += canvas->colorAt(x, lineY) != background;
  EXPECT_GT(drawn, 200);
}

// The tallest run of rows with ink in a coverage bitmap.
int inkRows(const std::vector<uint8_t>& pixels, int width) {
  int first = -1, last = -1;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (pixels[i] > 64) {
      if (first < 0) first = static_cast<int>(i) / width;
      last = static_cast<int>(i) / width;
    }
  }
  return first < 0 ? 0 : last - first + 1;
}

TEST(RendererDefectsTest, LabelTextFollowsTheScreenDensity) {
  const MapRect r = fixture::cityRect();
  int heights[2] = {};
  for (int scale = 1; scale <= 2; ++scale) {
    BuiltCity city(smallCity(), scale, static_cast<float>(scale));
    PtrList<LabelRecordRef> labels;
    // The whole city on a large screen: the road's name is placed.
    MapRenderQueryLabels(city.renderer, 17, 0, r.minX, r.minY, r.maxX, r.maxY, -100000, -100000, 100000, 100000,
                         &labels);
    const LabelRecord* road = nullptr;
    for (const auto& label : labels) {
      if (label->kind == LabelRecord::KindRoadName) road = label.get();
    }
    ASSERT_TRUE(road);
    EXPECT_EQ(road->fontSize, 12 * scale);  // font sizes in the screen's pixels
    PlatformMapGraphics graphics;
    const ZGSize size = graphics.calcTextSize(road->name, road->fontSize);
    std::vector<uint8_t> coverage(static_cast<size_t>(size.width) * size.height);
    ZGTextBitmap bitmap{size.height, size.width, size.width, coverage.data()};
    graphics.drawString(bitmap, road->name, road->fontSize / scale, static_cast<float>(scale));
    heights[scale - 1] = inkRows(coverage, size.width);
  }
  ASSERT_GT(heights[0], 6);
  EXPECT_NEAR(heights[1], 2 * heights[0], 2);
}

TEST(RendererDefectsTest, LabelsTakeTheDensityOnce) {
  // The road's text style is missing (the default, size 12); the cafe's is in the table (12).
  BuiltCity city(smallCity(), 2, 2.0f);
  MapDataManager data;
  ASSERT_EQ(data.LoadConfiguration(city.folder.dataDirectory() + "data/v2/"), 0);
  CRenderManager render(data, 2.0f, nullptr, nullptr);
  ASSERT_EQ(render.Load(data.dataDirectory(), city.folder.dataDirectory() + "resource/"), 0);
  PtrList<LabelRecordRef> labels;
  render.GatherLabels(17, fixture::cityRect(), labels);
  int checked = 0;
  for (const auto& label : labels) {
    if (label->kind == LabelRecord::KindRoadSign) continue;
    EXPECT_EQ(label->fontSize, 24) << int(label->kind) << " " << label->styleId();
    ++checked;
  }
  EXPECT_GE(checked, 2);
}

}  // namespace

namespace {

// The sample city's style tables: main roads and streets widen at the closest levels as on a
// phone map, instead of keeping nearly one width from level 13 to 17.
TEST(RendererDefectsTest, SampleCityRoadsWidenAtTheClosestLevels) {
  StyleManager styles;
  ASSERT_EQ(styles.Load(std::string(VURN_SOURCE_DIR) + "/resources/map/data/v2/mapconfig.dat", 0), 0);
  // Tile levels 13 to 19 are render levels 14 to 20; the renderer doubles widths at 19 and
  // quadruples them at 20.
  auto fillWidth = [&](int styleId, int tileLevel) {
    const StyleRecord* style = styles.Get(styleKey(StyleKindLine, static_cast<uint16_t>(styleId)), tileLevel + 1);
    const int factor = tileLevel + 1 >= 20 ? 4 : tileLevel + 1 == 19 ? 2 : 1;
    return style ? style->width * factor : 0;
  };
  for (int style : {8, 9, 14}) {  // main road, ring road, street
    SCOPED_TRACE(style);
    int previous = fillWidth(style, 15);
    for (int level = 16; level <= 19; ++level) {
      const int width = fillWidth(style, level);
      EXPECT_GT(width, previous) << "level " << level;
      previous = width;
    }
  }
  EXPECT_GE(fillWidth(8, 17), 2 * fillWidth(8, 13));
}

}  // namespace

namespace {

TEST(RendererDefectsTest, ARoadAcrossABlockSeamHasNoTick) {
  auto plan = smallCity();
  // Wide enough for a seam of the level-13 blocks (four level-16 blocks wide).
  plan.cities[0].rect.maxX = kCityMinX + 8 * kBlock;
  mapdata::Feature road;
  road.kind = mapdata::FeatureKind::Line;
  road.style = 8;
  road.minLevel = 10;
  road.points = {inFirstBlock(4 * kBlock - 6000, 3800), inFirstBlock(4 * kBlock + 6000, 3800)};
  plan.cities[0].features.push_back(road);
  BuiltCity city(plan);
  const BlockMapPoint seam = inFirstBlock(4 * kBlock, 3800);
  const int level = 13;  // one tile pixel is 128 map units, one block step 4
  int column = 0, row = 0;
  tileAt(city.renderer, seam.x, seam.y, level, column, row);
  auto canvas = renderTile(city.renderer, column, row, level, ZGPixelType565);
  const int seamX = (seam.x >> 7) - column * 256, roadY = (seam.y >> 7) - row * 256;
  ASSERT_GT(seamX, 6);
  ASSERT_LT(seamX, 250);
  // Along the road's middle the fill runs through the seam unbroken.
  const uint32_t fill = canvas->colorAt(seamX - 6, roadY);
  EXPECT_NE(fill, asTile(MapRenderGetStyleColor(city.renderer, 255)));
  for (int x = seamX - 6; x <= seamX + 6; ++x) EXPECT_EQ(canvas->colorAt(x, roadY), fill) << x;
}

// The sample city's radial roads begin on the ring road, so no end of theirs shows inside it.
TEST(RendererDefectsTest, SampleRingRoadCornersShowNoBump) {
  MapRenderer* renderer = nullptr;
  const std::string root = std::string(VURN_SOURCE_DIR) + "/resources/map/";
  ASSERT_EQ(MapRenderCreate(root.c_str(), 256, 256, &renderer, 1, 1.0f, 1, nullptr, nullptr), 0);
  // The ring's north-east and south-west corners (metres east and north of the centre), and the
  // map point a little inside the ring from each.
  const auto mapPoint = [](double east, double north) {
    return mapdata::mapPointOf(117.27 + east / (111320.0 * std::cos(31.86 * std::numbers::pi / 180)),
                               31.86 + north / 110540.0);
  };
  const uint32_t background = asTile(MapRenderGetStyleColor(renderer, 255));
  for (const auto& [east, north, inward] : {std::tuple{2400.0, 2700.0, -1.0}, std::tuple{-2600.0, -1800.0, 1.0}}) {
    const BlockMapPoint inside = mapPoint(east + inward * 115, north + inward * 115);
    const int level = 13;
    int column = 0, row = 0;
    tileAt(renderer, inside.x, inside.y, level, column, row);
    auto canvas = renderTile(renderer, column, row, level, ZGPixelType565);
    const int x = (inside.x >> 7) - column * 256, y = (inside.y >> 7) - row * 256;
    EXPECT_EQ(canvas->colorAt(x, y), background) << east << "," << north;
  }
  MapRenderDestroy(renderer);
}

}  // namespace
