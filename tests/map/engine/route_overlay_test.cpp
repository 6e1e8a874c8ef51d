/*
 * Checks route overlays from raw coordinates to what is drawn and tapped. The fixture turns
 * offsets in degrees into flat longitude, latitude arrays round the view's centre, shows them as a
 * route and hands back the newest one. The tests then call prepare(), which builds each line's
 * simplified cache, and look at the cached vertices, the colours or the hits. The arrow test needs
 * no world, as it cuts its path straight from a list of map points.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/coordinate_transformer.hpp"
#include "map/engine/gl_map_annotation_item.hpp"
#include "map/engine/gl_map_overlay_manager.hpp"
#include "map/engine/gl_route_overlay.hpp"
#include "tests/map/engine/world_test_support.hpp"

namespace {

class RouteOverlay : public ::testing::Test {
 protected:
  RouteOverlay() { world->setValueForKey("scale", GLMapValue::ofFloat(1.0f / 16)); }  // level 15
  // A route through the view's centre, as longitude, latitude pairs.
  std::vector<double> around(const std::vector<std::pair<double, double>>& offsets) {
    const _ZGLocationCoordinate2D c = CoordinateTransformer::clientPointToCoordinate(world->center());
    std::vector<double> out;
    for (const auto& [dx, dy] : offsets) out.insert(out.end(), {c.longitude + dx, c.latitude + dy});
    return out;
  }
  GLRouteOverlay& show(const std::vector<double>& points, int type = 5, std::vector<OverlayLineInfo> segments = {}) {
    // Without segments, one line covers the whole route. Indices count points and include both
    // ends, so 6 doubles are 3 points and give the range 0 to 2; at least one point is needed.
    if (segments.empty()) segments.push_back({0, static_cast<int32_t>(points.size() / 2 - 1), 0, 0, {}});
    // The length passed here is the number of doubles, not of points.
    world->overlays().showRoutes(points.data(), static_cast<int32_t>(points.size()), segments.data(),
                                 static_cast<uint16_t>(segments.size()), nullptr, 0, type);
    return *world->overlays().lastGroup(type)->routes().back();
  }
  worldtest::TestWorld world{1.0f, 320, 480};
};

TEST_F(RouteOverlay, SimplificationKeepsEndpointsAndTurns) {
  // A straight run of many points, a right-angle turn, and a short wiggle far below the tolerance.
  std::vector<std::pair<double, double>> offsets;
  for (int i = 0; i <= 20; ++i) offsets.push_back({-0.002 + i * 0.0001, 0.0});
  offsets.push_back({0.0, 0.002});
  offsets.push_back({0.0000001, 0.0021});
  offsets.push_back({0.0, 0.0022});
  GLRouteOverlay& route = show(around(offsets));
  route.prepare();
  const auto& cache = route.lines()[0].cache;
  ASSERT_GE(cache.size(), 3u);
  EXPECT_LT(cache.size(), 8u);
  // projected is a flat list of x, y pairs: its first element is the first point's x, its last the
  // final point's y.
  const auto& projected = route.lines()[0].projected;
  EXPECT_DOUBLE_EQ(cache.front().x, projected[0]);
  EXPECT_DOUBLE_EQ(cache.back().y, projected[projected.size() - 1]);
  // The corner (point 20) is kept.
  EXPECT_TRUE(std::any_of(cache.begin(), cache.end(), [&](const Vector2f& v) { return v.x == projected[40]; }));
}

TEST_F(RouteOverlay, ShortLinesAreNeverSimplifiedAway) {
  const std::vector<double> points = around({{0, 0}, {0.0000001, 0}, {0.001, 0}});
  // Ranges include both ends, so neighbouring lines share their junction point. The first line is
  // a single point, and the second joins two points only 0.0000001 degrees apart, which must still
  // keep both its vertices.
  std::vector<OverlayLineInfo> segments = {{0, 0, 0, 0, {}}, {0, 1, 1, 0, {}}, {1, 2, 2, 0, {}}};
  GLRouteOverlay& route = show(points, 5, segments);
  route.prepare();
  EXPECT_EQ(route.lines()[0].cache.size(), 1u);
  EXPECT_EQ(route.lines()[1].cache.size(), 2u);
  EXPECT_EQ(route.lines()[2].cache.size(), 2u);
  // Colours change at the junctions: the last vertex takes the last line's colour (red).
  ASSERT_FALSE(route.colours().empty());
  EXPECT_EQ(route.colours().back(), (Color{1, 0, 0, 1}));
}

TEST_F(RouteOverlay, CachesWaitForAZoomToSettleUnlessItJumps) {
  GLRouteOverlay& route = show(around({{-0.002, 0}, {0, 0.001}, {0.002, 0}}));
  EXPECT_TRUE(route.prepare());
  EXPECT_FALSE(route.prepare());
  world->setValueForKey("scale", GLMapValue::ofFloat(1.0f / 16 * 1.2f));  // a zoom under way
  EXPECT_FALSE(route.prepare());
  EXPECT_FALSE(route.lines()[0].cache.empty());
  EXPECT_TRUE(route.prepare());  // settled for a frame: rebuilt
  world->setValueForKey("scale", GLMapValue::ofFloat(1.0f / 4));  // a jump beyond 1.5
  EXPECT_TRUE(route.prepare());
}

TEST_F(RouteOverlay, TapsNearTheLineHitAndCycleThroughOverlaps) {
  // The line runs level through the view's centre, at screen y 240, so the vertical offset of a
  // tap is its distance from the line.
  const std::vector<double> line = around({{-0.003, 0}, {0.003, 0}});
  GLRouteOverlay& first = show(line);
  GLRouteOverlay& second = show(line);
  first.prepare();
  second.prepare();
  // 10 points of width, hit within 20 pixels either way.
  EXPECT_TRUE(first.hitTest(160, 240 + 19));
  EXPECT_FALSE(first.hitTest(160, 240 + 21));
  GLMapTappedElement element;
  GLRouteOverlayGroup& group = *world->overlays().lastGroup(5);
  std::vector<int32_t> picks;
  // Each hit test moves the group's choice on, so repeating the same tap alternates between the
  // two identical routes, starting with the one added last.
  for (int i = 0; i < 3; ++i) picks.push_back(group.hitTest(160, 240));
  EXPECT_EQ(picks, (std::vector<int32_t>{1, 0, 1}));
  EXPECT_EQ(group.hitTest(160, 100), -1);
  // An alternative route wins over a marker under the same point.
  GLMapAnnotationItem pin;
  pin.point = world->center();
  std::snprintf(pin.imageName, sizeof(pin.imageName), "pin.png");
  world->overlays().addOverlay(4, &pin, 1);
  world->hitTest(160, 240, element);
  EXPECT_EQ(element.type, GLMapTappedElement::Route);
}

TEST_F(RouteOverlay, ArrowPathLimits) {
  std::vector<_ZGMapPoint> points;
  // Ten points 200 units apart on a level line, from x 1000 to 2800; point 4, used below, is at
  // 1800.
  for (int i = 0; i < 10; ++i) points.push_back({1000 + i * 200, 5000});
  // With -1 as the third argument the path starts to exist at 13; with 0 it is still empty at 15.
  EXPECT_TRUE(GLRouteArrow::path(points, 4, -1, 12).empty());
  EXPECT_FALSE(GLRouteArrow::path(points, 4, -1, 13).empty());
  EXPECT_TRUE(GLRouteArrow::path(points, 4, 0, 15).empty());
  EXPECT_TRUE(GLRouteArrow::path(points, 9, 0, 17).empty());  // the route's last point
  EXPECT_TRUE(GLRouteArrow::path(points, -1, 0, 17).empty());
  // 500 units back, 300 + 10 × 20 forward, the ends cut exactly.
  const auto path = GLRouteArrow::path(points, 4, 20, 17);
  ASSERT_GE(path.size(), 2u);
  EXPECT_DOUBLE_EQ(path.front().x, 1800 - 500);
  EXPECT_DOUBLE_EQ(path.back().x, 1800 + 500);
}

}  // namespace
