#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "core/coordinate_transformer.hpp"
#include "map/engine/gl_map_tile_manager.hpp"
#include "map/engine/gl_map_world.hpp"
#include "tests/map/view/world_frame_support.hpp"
#include "tests/platform/gl/gl_test_support.hpp"

namespace {

using worldframe::FrameWorld;

struct PixelPoint {
  float x, y;
};

// The map's screen point (in points, at density 2) as a pixel of the frame.
PixelPoint pixelOf(GLMapHandle map, double x, double y) {
  PixelPoint p{};
  GLMapPointToScreen(map, {static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))}, &p.x, &p.y);
  return {2 * p.x, 2 * p.y};
}

int channelGap(const RgbaImage& image, PixelPoint a, PixelPoint b) {
  const auto at = [&](PixelPoint p) {
    return image.pixels.data() + 4 * (static_cast<size_t>(std::lround(p.y)) * image.width + static_cast<size_t>(std::lround(p.x)));
  };
  int gap = 0;
  for (int c = 0; c < 3; ++c) gap = std::max(gap, std::abs(int(at(a)[c]) - int(at(b)[c])));
  return gap;
}

// Seen from straight above, a building's roof lies farther from the view's centre than its
// footprint, and the walls facing the centre fill the space between. So the footprint's corner
// nearest the centre is covered by a wall whatever way the footprint is wound: just inside it the
// picture shows the wall (blended with the map at half alpha), just outside it the ground. A wall
// of which one triangle was culled left that corner showing the ground.
TEST(WorldBuildings, TheWallsFacingTheViewAreDrawnWhole) {
  VURN_REQUIRE_GL_CONTEXT(context);
  FrameWorld world(640, 1136, 2.0f);
  ASSERT_TRUE(world.ready());
  GLMapSetScaleLevel(world.map, 18, 0);
  world.settle();

  const GLMapVisibleRect rect = world.map->geometry().visibleRect();
  PtrList<BuildingOutlineRef> buildings;
  world.map->tiles().queryBuildings(18, MapRect{rect.minX, rect.minY, rect.maxX, rect.maxY}, buildings);
  const RgbaImage image = world.read();
  const PixelPoint centre{320, 568};

  int checked = 0;
  for (size_t b = 0; b < buildings.count(); ++b) {
    const BuildingOutline& building = *buildings[b];
    if (building.points.size() < 3 || building.height == 0) continue;
    double cx = 0, cy = 0;
    for (const auto& p : building.points) cx += p.x, cy += p.y;
    cx /= static_cast<double>(building.points.size());
    cy /= static_cast<double>(building.points.size());
    // The corner nearest the view's centre, and points a few pixels inside and outside it.
    size_t nearest = 0;
    float best = 1e9f;
    for (size_t i = 0; i < building.points.size(); ++i) {
      const PixelPoint p = pixelOf(world.map, building.points[i].x, building.points[i].y);
      const float d = std::hypot(p.x - centre.x, p.y - centre.y);
      if (d < best) best = d, nearest = i;
    }
    const PixelPoint corner = pixelOf(world.map, building.points[nearest].x, building.points[nearest].y);
    const PixelPoint middle = pixelOf(world.map, cx, cy);
    const float dx = middle.x - corner.x, dy = middle.y - corner.y, length = std::hypot(dx, dy);
    if (length < 20) continue;
    const PixelPoint inside{corner.x + 6 * dx / length, corner.y + 6 * dy / length};
    const PixelPoint outside{corner.x - 4 * dx / length, corner.y - 4 * dy / length};
    const auto onScreen = [](PixelPoint p) { return p.x >= 2 && p.y >= 2 && p.x < 638 && p.y < 1134; };
    if (!onScreen(inside) || !onScreen(outside)) continue;
    // A corner another building stands on is no ground to compare with.
    bool crowded = false;
    for (size_t o = 0; o < buildings.count() && !crowded; ++o) {
      if (o == b) continue;
      const BuildingOutline& other = *buildings[o];
      const PixelPoint lo = pixelOf(world.map, other.minX, other.maxY), hi = pixelOf(world.map, other.maxX, other.minY);
      crowded = outside.x >= std::min(lo.x, hi.x) - 30 && outside.x <= std::max(lo.x, hi.x) + 30 &&
                outside.y >= std::min(lo.y, hi.y) - 30 && outside.y <= std::max(lo.y, hi.y) + 30;
    }
    if (crowded) continue;
    ++checked;
    EXPECT_GT(channelGap(image, inside, outside), 4)
        << "building " << building.buildingId << ": the wall at its corner (" << inside.x << ", " << inside.y
        << ") shows the ground";
  }
  EXPECT_GT(checked, 0) << "no building of the view had a corner to check";
}

// Routes, the location ring and markers lie in the map's plane (or face the viewer) and are drawn
// in order over the map: in a tilted view with no buildings (level 15) the frame is the same
// whether the framebuffer has a depth buffer (the view's own, 16 bits as on the phone) or none.
// Tested against the tiles' depth, the route broke into stripes and the ring into dashes.
TEST(WorldOverlays, InATiltedViewRoutesAndTheLocationRingNeverFightTheMapsDepth) {
  VURN_REQUIRE_GL_CONTEXT(context);
  RgbaImage frames[2];
  const platform::GLDrawableDepth depths[2] = {platform::GLDrawableDepth::Depth16, platform::GLDrawableDepth::None};
  for (int i = 0; i < 2; ++i) {
    FrameWorld world(640, 1136, 2.0f, depths[i]);
    ASSERT_TRUE(world.ready());
    GLMapSetScaleLevel(world.map, 15, 0);
    GLMapSetSkew(world.map, 45, 0, nullptr, nullptr);
    GLMapSetRotation(world.map, 20, 0, nullptr, nullptr);
    const _ZGMapPoint centre{tiletest::sampleCentre().x, tiletest::sampleCentre().y};
    const _ZGLocationCoordinate2D c = CoordinateTransformer::clientPointToCoordinate(centre);
    const double route[] = {c.longitude - 0.006, c.latitude - 0.01, c.longitude, c.latitude,
                            c.longitude + 0.004, c.latitude + 0.012};
    OverlayLineInfo segments[2] = {{0, 1, 0, 0, {}}, {1, 2, 2, 0, {}}};
    GLMapShowRoutes(world.map, route, 6, segments, 2, nullptr, 0, 13);
    GLMapSelectRoute(world.map, 0, 13);
    GLMapAnnotationItem me;
    me.point = centre;
    GLMapAddOverlay(world.map, 8, &me, 1);
    GLMapSetLocation(world.map, centre.x, centre.y, 30, 40, 0);
    GLMapSetLocationFollow(world.map, 1, 1);
    world.settle();
    frames[i] = world.read();
  }
  const size_t apart = worldframe::pixelsApart(frames[0], frames[1], 2);
  EXPECT_EQ(apart, 0u) << apart << " pixels differ where the overlays met the map's depth";
  if (apart != 0) {
    std::filesystem::create_directories("render_failures");
    writePng("render_failures/overlays_depth16.png", frames[0]);
    writePng("render_failures/overlays_no_depth.png", frames[1]);
  }
}

// Satellite tiles keep a see-through background so the imagery shows under the roads; until the
// imagery arrives the screen shows the standard map's paper, never black (the clear colour was the
// satellite style's transparent background, drawn opaque).
TEST(WorldBackground, SatelliteModeBeforeItsImageryShowsTheStandardMapsPaper) {
  VURN_REQUIRE_GL_CONTEXT(context);
  FrameWorld world(640, 1136, 2.0f);
  ASSERT_TRUE(world.ready());
  int r = 0, g = 0, b = 0, a = 0;
  GLMapGetBackgroundColor(world.map, &r, &g, &b, &a);
  const int paper[3] = {r, g, b};
  GLMapSetMapMode(world.map, 2);
  world.frame();
  GLMapGetBackgroundColor(world.map, &r, &g, &b, &a);
  EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{paper[0], paper[1], paper[2]}));
  const RgbaImage image = world.read();
  for (const PixelPoint p : {PixelPoint{320, 568}, PixelPoint{20, 20}, PixelPoint{620, 1100}}) {
    const uint8_t* pixel = image.pixels.data() + 4 * (static_cast<size_t>(p.y) * image.width + static_cast<size_t>(p.x));
    EXPECT_EQ((std::array<int, 3>{pixel[0], pixel[1], pixel[2]}), (std::array<int, 3>{paper[0], paper[1], paper[2]}))
        << "at (" << p.x << ", " << p.y << ")";
  }
}

}  // namespace
