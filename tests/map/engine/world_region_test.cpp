/*
 * Checks that showRegion chooses a centre and scale at which a region, given in degrees, fits the
 * view less its insets. The corners are turned into map points and projected to the screen with
 * the resulting camera, so the fit is measured in points. The other tests cover a region too large
 * for the smallest scale and a fit that is animated.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/coordinate_transformer.hpp"
#include "map/engine/gl_map_scale.hpp"
#include "tests/map/engine/world_test_support.hpp"

namespace {

struct Fit {
  const char* name;
  float tilt;
  double spanLon, spanLat, centerLon, centerLat;
  float top, left, bottom, right;
};

// The corners of the region lie within the view minus the insets after the fit.
TEST(MapWorldRegion, FitsTheRegionInsideTheInsets) {
  const Fit fits[] = {
      {"flat", 0.0f, 0.1, 0.05, 116.40, 39.90, 0, 0, 0, 0},
      {"insets", 0.0f, 0.1, 0.05, 116.40, 39.90, 100, 20, 200, 40},
      {"tall", 0.0f, 0.01, 0.2, 116.40, 39.90, 64, 0, 120, 0},
      {"tilted", 30.0f, 0.1, 0.05, 116.40, 39.90, 100, 20, 200, 40},
  };
  for (const auto& fit : fits) {
    SCOPED_TRACE(fit.name);
    worldtest::TestWorld world(1.0f, 320, 480);
    // The tilt comes first, because the fit is worked out for the camera as it stands.
    world->setValueForKey("skew", GLMapValue::ofFloat(fit.tilt));
    world->showRegion(fit.spanLon, fit.spanLat, fit.top, fit.left, fit.bottom, fit.right, fit.centerLon,
                      fit.centerLat, false, nullptr, nullptr);
    // Under tilt the top inset counts 30 points less: 100 becomes 70, and the height check allows
    // 480 - 70 - 200 = 210 points.
    const float top = fit.tilt > 0 ? fit.top - 30 : fit.top, bottom = fit.tilt > 0 ? fit.bottom - 40 : fit.bottom;
    const _ZGMapPoint sw = CoordinateTransformer::coordinateToClientPoint(
        {fit.centerLon - fit.spanLon / 2, fit.centerLat - fit.spanLat / 2});
    const _ZGMapPoint ne = CoordinateTransformer::coordinateToClientPoint(
        {fit.centerLon + fit.spanLon / 2, fit.centerLat + fit.spanLat / 2});
    float swx, swy, nex, ney;
    world->geometry().mapToScreen(sw, &swx, &swy);
    world->geometry().mapToScreen(ne, &nex, &ney);
    EXPECT_LT(std::abs(nex - swx), 320 - fit.left - fit.right);
    EXPECT_LT(std::abs(swy - ney), 480 - top - fit.bottom);
    // Under perspective the extents fit; the placement is exact only in a flat view.
    if (fit.tilt > 0) continue;
    // With insets of 20 and 40 the region must lie between 20 and 280, give or take a point.
    EXPECT_GE(std::min(swx, nex), fit.left - 1.0f);
    EXPECT_LE(std::max(swx, nex), 320 - fit.right + 1.0f);
    // The region fills the free space: one more step of 1.1 would not fit.
    EXPECT_TRUE(std::abs(nex - swx) * 1.1f >= 320 - fit.left - fit.right ||
                std::abs(swy - ney) * 1.1f >= 480 - top - bottom);
    // Above and below the region the free space is balanced.
    EXPECT_NEAR(ney - top, (480 - fit.bottom) - swy, 2.0f);
  }
}

TEST(MapWorldRegion, ARegionTooLargeEndsAtTheSmallestScale) {
  worldtest::TestWorld world(1.0f, 320, 480);
  struct Seen {
    int finished = -1;
  } seen;
  world->showRegion(300.0, 160.0, 0, 0, 0, 0, 100.0, 30.0, false,
                    [](int finished, void* c) { static_cast<Seen*>(c)->finished = finished; }, &seen);
  EXPECT_FLOAT_EQ(world->scale(), glmap::kMinScale);
  // The completion reports 1 although the region does not fit.
  EXPECT_EQ(seen.finished, 1);
}

TEST(MapWorldRegion, AnimatedFitKeepsTheCameraUntilItRuns) {
  worldtest::TestWorld world(1.0f, 320, 480);
  const float scale = world->scale();
  world->showRegion(0.1, 0.05, 0, 0, 0, 0, 116.40, 39.90, true, nullptr, nullptr);
  EXPECT_FLOAT_EQ(world->scale(), scale);
  // The first step only starts the clock; the second, a second later, carries the zoom out.
  world->stepAnimations(0.0);
  world->stepAnimations(1.0);
  EXPECT_GT(world->scale(), scale);
}

}  // namespace
