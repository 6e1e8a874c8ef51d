#include <gtest/gtest.h>

#include <cstring>

#include "core/coordinate_transformer.hpp"
#include "tests/map/view/world_frame_support.hpp"
#include "tests/platform/gl/gl_test_support.hpp"

namespace {

using worldframe::FrameWorld;

// Golden frames of 640 × 1136 pixels at density 2. Tolerance: at most 0.5 % of the pixels more
// than 12 levels apart in a channel (rasterisation differences at edges between drivers).
constexpr int kGoldenTolerance = 12;
constexpr double kGoldenShare = 0.005;

struct Scene {
  const char* name;
  int level;
  float tilt;
  float rotation;
};

class WorldGolden : public ::testing::TestWithParam<Scene> {
 protected:
  void TearDown() override { platform::GLContext::clearCurrent(); }
};

TEST_P(WorldGolden, SampleCityFrame) {
  VURN_REQUIRE_GL_CONTEXT(context);
  FrameWorld world(640, 1136, 2.0f);
  ASSERT_TRUE(world.ready());
  const Scene& scene = GetParam();
  GLMapSetScaleLevel(world.map, scene.level, 0);
  GLMapSetSkew(world.map, scene.tilt, 0, nullptr, nullptr);
  GLMapSetRotation(world.map, scene.rotation, 0, nullptr, nullptr);
  world.settle();
  EXPECT_EQ(GLMapRequestVisibleTiles(world.map), 1);
  worldframe::expectMatchesGolden(world.read(), std::string("world_") + scene.name, kGoldenTolerance, kGoldenShare);
}

INSTANTIATE_TEST_SUITE_P(Scenes, WorldGolden,
                         ::testing::Values(Scene{"level11", 11, 0, 0}, Scene{"level15", 15, 0, 0},
                                           Scene{"level17", 17, 0, 0}, Scene{"level17_tilted_rotated", 17, 45, 30}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WorldGoldenFrames, BuildingsGrowIn) {
  VURN_REQUIRE_GL_CONTEXT(context);
  FrameWorld world(640, 1136, 2.0f);
  ASSERT_TRUE(world.ready());
  GLMapSetScaleLevel(world.map, 18, 0);
  GLMapSetSkew(world.map, 40, 0, nullptr, nullptr);
  world.settle();
  const _ZGMapPoint centre = tiletest::sampleCentre().x ? _ZGMapPoint{tiletest::sampleCentre().x, tiletest::sampleCentre().y}
                                                        : _ZGMapPoint{};
  // Away and back: the buildings start again from nothing and are caught a third of the way up.
  GLMapSetCenter(world.map, {centre.x + 4000000, centre.y}, 0, nullptr, nullptr);
  world.frame();
  GLMapSetCenter(world.map, centre, 0, nullptr, nullptr);
  for (int i = 0; i < 4; ++i) world.frame();
  EXPECT_TRUE(GLMapNeedsRedraw(world.map));
  worldframe::expectMatchesGolden(world.read(), "world_buildings_growing", kGoldenTolerance, kGoldenShare);
  context->makeCurrent();
  platform::GLContext::clearCurrent();
}

TEST(WorldGoldenFrames, RouteMarkersAndLocation) {
  VURN_REQUIRE_GL_CONTEXT(context);
  FrameWorld world(640, 1136, 2.0f);
  ASSERT_TRUE(world.ready());
  GLMapSetScaleLevel(world.map, 16, 0);
  const _ZGMapPoint centre{tiletest::sampleCentre().x, tiletest::sampleCentre().y};
  const _ZGLocationCoordinate2D c = CoordinateTransformer::clientPointToCoordinate(centre);
  // An L-shaped route of three bands (green, yellow, red) with a turn arrow at its corner, and an
  // alternative in grey.
  const double route[] = {c.longitude - 0.004, c.latitude - 0.002, c.longitude - 0.001, c.latitude - 0.002,
                          c.longitude + 0.001, c.latitude - 0.002, c.longitude + 0.001, c.latitude + 0.001,
                          c.longitude + 0.001, c.latitude + 0.004};
  OverlayLineInfo segments[3] = {{0, 1, 0, 0, {}}, {1, 2, 1, 0, {}}, {2, 4, 2, 0, {}}};
  GLMapShowRoutes(world.map, route, 10, segments, 3, nullptr, 0, 13);
  const double other[] = {c.longitude - 0.004, c.latitude - 0.002, c.longitude - 0.004, c.latitude + 0.004,
                          c.longitude + 0.001, c.latitude + 0.004};
  OverlayLineInfo otherSegment{0, 2, 3, 0, {}};
  GLMapShowRoutes(world.map, other, 6, &otherSegment, 1, nullptr, 0, 13);
  GLMapSelectRoute(world.map, 0, 13);
  GLMapSetRouteArrow(world.map, 2, 0);
  // Markers in the map plane and one fixed on screen; the user's position with a 60 m accuracy.
  GLMapAnnotationItem markers[2];
  std::strcpy(markers[0].imageName, "failure_location.png");
  markers[0].point = CoordinateTransformer::coordinateToClientPoint({c.longitude - 0.004, c.latitude - 0.002});
  std::strcpy(markers[1].imageName, "orange-eye_.png");
  markers[1].point = CoordinateTransformer::coordinateToClientPoint({c.longitude + 0.001, c.latitude + 0.004});
  GLMapAddOverlay(world.map, 4, markers, 2);
  GLMapAnnotationItem me;
  me.point = CoordinateTransformer::coordinateToClientPoint({c.longitude - 0.002, c.latitude - 0.0015});
  GLMapAddOverlay(world.map, 8, &me, 1);
  GLMapSetLocation(world.map, me.point.x, me.point.y, 0, 60, 0);
  world.settle();
  worldframe::expectMatchesGolden(world.read(), "world_route_markers_location", kGoldenTolerance, kGoldenShare);
}

// The map view's stencil keeps the second tile pass (the tiles at half alpha over the buildings)
// to the buildings' pixels; elsewhere that pass blended each tile over itself. A frame drawn either
// way (with a depth buffer as deep) is the same picture, give or take a level of rounding.
TEST(WorldGoldenFrames, TheStencilKeepsTheBuildingPassToBuildingsWithTheSamePicture) {
  VURN_REQUIRE_GL_CONTEXT(context);
  const Scene scenes[] = {{"level17_tilted_rotated", 17, 45, 30}, {"level18_tilted", 18, 40, 0}};
  for (const Scene& scene : scenes) {
    RgbaImage frames[2];
    for (int stencil = 0; stencil < 2; ++stencil) {
      FrameWorld world(640, 1136, 2.0f,
                       stencil ? platform::GLDrawableDepth::Depth24Stencil8 : platform::GLDrawableDepth::Depth24);
      ASSERT_TRUE(world.ready());
      GLMapSetScaleLevel(world.map, scene.level, 0);
      GLMapSetSkew(world.map, scene.tilt, 0, nullptr, nullptr);
      GLMapSetRotation(world.map, scene.rotation, 0, nullptr, nullptr);
      world.settle();
      frames[stencil] = world.read();
    }
    const size_t apart = worldframe::pixelsApart(frames[0], frames[1], 1);
    const size_t offByOne = worldframe::pixelsApart(frames[0], frames[1], 0) - apart;
    const size_t pixels = frames[0].pixels.size() / 4;
    EXPECT_EQ(apart, 0u) << scene.name << ": " << apart << " of " << pixels << " pixels apart, " << offByOne
                         << " off by one";
  }
}

}  // namespace
