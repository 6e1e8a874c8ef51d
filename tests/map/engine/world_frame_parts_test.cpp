#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <utility>

#include "map/engine/gl_map_scale.hpp"
#include "map/engine/gl_map_world.hpp"
#include "tests/map/engine/world_test_support.hpp"

namespace {

TEST(MapWorldFrameParts, LabelFades) {
  const float half = 0.5f, almost = 0.99f;
  struct Case {
    bool animated, allHidden;
    const float* last;
    int index, count;
    float alpha;
  } cases[] = {
      {false, false, nullptr, 7, 10, 1.0f},          {true, true, nullptr, 7, 10, 1.0f},
      {true, false, nullptr, 0, 10, 0.2f},           {true, false, nullptr, 4, 10, 0.2f},
      {true, false, nullptr, 5, 10, -0.1f},          {true, false, &half, 5, 10, 0.5f + 1.0f / 36},
      {true, false, &almost, 0, 10, 1.0f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(GLMapLabelAlpha(c.animated, c.allHidden, c.last, c.index, c.count), c.alpha, 1e-6f) << c.index;
  }
}

TEST(MapWorldFrameParts, BuildingsGrowAndRestartAfterLeavingTheView) {
  GLMapBuildingGrowth growth;
  float seen = 0;
  for (int frame = 0; frame < 12; ++frame) {
    seen = growth.grow(42);
    growth.endFrame();
  }
  EXPECT_FLOAT_EQ(seen, 1.0f);
  growth.endFrame();  // a frame without it
  EXPECT_FLOAT_EQ(growth.grow(42), 0.0f);
  growth.endFrame();
  EXPECT_FLOAT_EQ(growth.grow(42), 0.1f);
  // 100 units of 1/43200 degree at level 17 with 256-point tiles.
  EXPECT_NEAR(GLMapBuildingGrowth::frameHeight(1.0f, 100, 256, 17), 100 * 256 * 131072.0 / 360 / 12 / 3600, 1e-3);
  EXPECT_FLOAT_EQ(GLMapBuildingGrowth::frameHeight(0.0f, 100, 256, 17), 0.0f);
}

TEST(MapWorldFrameParts, TileRequestCoversTheViewAndStopsAt64) {
  worldtest::TestWorld world(1.0f, 512, 512);
  world->setValueForKey("scale", GLMapValue::ofFloat(1.0f / 16));  // level 15
  GLMapTileRequest request;
  world->buildTileRequest(request, world->geometry().visibleRect());
  EXPECT_EQ(request.level, 15);
  EXPECT_EQ(request.mode, 1);
  // A flat 512-point view covers 2 × 2 tiles, or 3 × 3 when the centre is not on a tile corner.
  std::set<std::pair<int, int>> tiles;
  for (int i = 0; i < request.count; ++i) tiles.insert({request.tiles[i].x, request.tiles[i].y});
  EXPECT_EQ(tiles.size(), static_cast<size_t>(request.count));
  EXPECT_GE(request.count, 4);
  EXPECT_LE(request.count, 9);
  const int32_t cx = (world->center().x >> 5) / 256, cy = (world->center().y >> 5) / 256;
  EXPECT_TRUE(tiles.count({cx, cy}));
  // Tilted and turned, the view reaches far towards the horizon: the request is cut at 64.
  worldtest::TestWorld wide(1.0f, 1600, 2400);
  wide->setValueForKey("scale", GLMapValue::ofFloat(1.0f / 64));
  wide->setValueForKey("skew", GLMapValue::ofFloat(45.0f));
  wide->setValueForKey("rotate", GLMapValue::ofFloat(30.0f));
  wide->buildTileRequest(request, wide->geometry().visibleRect());
  EXPECT_EQ(request.count, GLMapTileRequest::kMaxTiles);
}

// At the world's right and bottom edges a view reaches past the last tile: the request holds
// only tiles of the world, 0 to 2^level - 1 either way, and the last ones among them.
TEST(MapWorldFrameParts, TileRequestStopsAtTheWorldsEdges) {
  worldtest::TestWorld world(1.0f, 1600, 2400);
  world->setValueForKey("scale", GLMapValue::ofFloat(1.0f / 65536));  // level 3: 8 × 8 tiles
  world->setValueForKey("center.xy", GLMapValue::ofPoint(glmap::kMaxCenterX, glmap::kMaxCenterY));
  ASSERT_EQ(world->level(), 3);
  const GLMapVisibleRect own = world->geometry().visibleRect();
  const GLMapVisibleRect beyond{0, 0, INT32_MAX, INT32_MAX};
  for (const GLMapVisibleRect& rect : {own, beyond}) {
    GLMapTileRequest request;
    world->buildTileRequest(request, rect);
    ASSERT_GT(request.count, 0);
    int32_t rightmost = -1, lowest = -1;
    for (int i = 0; i < request.count; ++i) {
      EXPECT_GE(request.tiles[i].x, 0);
      EXPECT_GE(request.tiles[i].y, 0);
      EXPECT_LT(request.tiles[i].x, 8) << "tile " << i;
      EXPECT_LT(request.tiles[i].y, 8) << "tile " << i;
      rightmost = std::max(rightmost, request.tiles[i].x);
      lowest = std::max(lowest, request.tiles[i].y);
    }
    EXPECT_EQ(rightmost, 7);
    EXPECT_EQ(lowest, 7);
  }
}

}  // namespace
