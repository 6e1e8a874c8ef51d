/*
 * Checks which markers, flags, callouts and lines the route overlay builds from the current route
 * result. The map tests make routes by hand, give them to the shared data manager, post the
 * overlay notification and then read back the overlay's annotations, its flag items or the
 * engine's line group. One of them renders frames instead and looks for the line's colour in the
 * pixels. The last two tests call the overlay's static functions directly, so they need neither a
 * window nor a current result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/foundation/file_io.hpp"

#include "map/engine/gl_map_overlay_manager.hpp"
#include "map/engine/gl_map_world.hpp"
#include "map/engine/gl_route_overlay.hpp"
#include "platform/foundation/error.hpp"
#include "route/results/route_search_result_overlay.hpp"
#include "tests/route/results/route_results_test_support.hpp"

using namespace routetest;

namespace {

// The two things a marker is compared by; an image of "" means the place has no image file name.
struct Shown {
  std::string name;
  std::string image;
};

// Keeps the order of the annotation set, since the tests check which marker comes at which
// position.
std::vector<Shown> shown(const RouteSearchResultOverlay& overlay) {
  std::vector<Shown> out;
  for (const auto& model : overlay.annotationSet()) {
    const auto place = PlaceMarkerOverlay::placeOf(model.get());
    out.push_back({place->name(), place->imageFileName().value_or("")});
  }
  return out;
}

// Puts a fresh overlay on the window's map for each test. The route result lives in a manager
// shared by the whole process, so it has to be cleared again afterwards.
class RouteOverlayTest : public markertest::MapWindowTest {
 protected:
  void SetUp() override {
    MapWindowTest::SetUp();
    // The base SetUp may skip the test, and a return there does not stop this function. Leaving
    // here keeps overlay_ null, which TearDown allows for.
    if (IsSkipped()) return;
    overlay_ = std::make_shared<RouteSearchResultOverlay>();
    map_->addOverlay(overlay_);
  }
  void TearDown() override {
    // The result goes first, while the overlay is still on the map; left in place it would be the
    // current route of the next test.
    clearResult();
    if (map_ && overlay_) map_->removeOverlay(overlay_.get());
    overlay_.reset();
    MapWindowTest::TearDown();
  }
  // Posts what the overlay listens to. The empty object asks for a plain redraw from the current
  // result, while a platform::Error in its place reports a failed search.
  void redraw(std::any object = {}) {
    platform::NotificationCenter::defaultCenter().post(kGVRouteOverlayNotification, std::move(object));
  }
  // Looked up afresh on each call because a redraw may replace or drop the group. It can be null
  // when no lines are drawn, so callers check it first.
  GLRouteOverlayGroup* group() { return map_->engine()->overlays().lastGroup(RouteSearchResultOverlay::kOverlayType); }

  std::shared_ptr<RouteSearchResultOverlay> overlay_;
};

// The segments start at points 0, 2 and 4, so the ride lies between two walks and both its
// stations get a marker and a flag.
TEST_F(RouteOverlayTest, BusPlanMarksStationsInOrderAndFlagsThem) {
  auto bus = busSegment(2, RouteBusSegment::kBus, "1路", "合肥站", "三孝口");
  bus->direction = "往大蜀山";
  auto route = routeThrough<RouteBusSegment>(JsonRoute::kTypeBus, {near(0, 0), near(100, 0), near(200, 0), near(300, 0), near(400, 0), near(500, 0)},
                                             {busSegment(0, RouteBusSegment::kWalk, "", "", ""), bus,
                                              busSegment(4, RouteBusSegment::kWalk, "", "", "")});
  setResult({route});
  redraw();
  // The stations come first, then the two ends, then the destination pin, which is why 终点 appears
  // twice. The ends bear the names from the search parameter, 起点 and 终点, not the route's own 起点站
  // and 终点站.
  const std::vector<Shown> expected = {{"合肥站（1路）", "bus_station_in_map.png"},
                                       {"三孝口", "bus_station_in_map.png"},
                                       {"起点", "start_point_in_map.png"},
                                       {"终点", "end_point_in_map.png"},
                                       {"终点", "marker_selected.png"}};
  const auto markers = shown(*overlay_);
  // Must stop the test on a mismatch, as the loop below indexes both lists by the expected size.
  ASSERT_EQ(markers.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(markers[i].name, expected[i].name) << i;
    EXPECT_EQ(markers[i].image, expected[i].image) << i;
  }
  EXPECT_EQ(PlaceMarkerOverlay::placeOf(overlay_->annotationSet()[0].get())->address(), "往大蜀山");
  // Only the boarding and the leaving station are flagged; the ends and the pin have no flag.
  ASSERT_EQ(overlay_->flagItems().size(), 2u);
  EXPECT_STREQ(overlay_->flagItems()[0].imageName, "[drawFlag:合肥站]");
  EXPECT_STREQ(overlay_->flagItems()[1].imageName, "[drawFlag:三孝口]");
  for (const auto& flag : overlay_->flagItems()) {
    EXPECT_EQ(flag.anchorX, 0);
    EXPECT_EQ(flag.anchorY, 40);
  }
  // Every marker of a bus plan opens a callout; the pin hangs from its tip, the rest are centred.
  for (const auto& view : overlay_->annotationViewSet()) {
    EXPECT_TRUE(view->canShowCallout());
    // (0, 0) asks for the image's middle: the marks are 26 points square.
    const platform::Point anchor = view->imageName() == "marker_selected.png" ? platform::Point{13, 32} : platform::Point{13, 13};
    EXPECT_EQ(view->anchorPoint(), anchor) << view->imageName();
  }
  EXPECT_EQ(overlay_->currentRoute(), route.get());
}

// The ride's station decides the image of the walk that follows it, and a walk with a tip adds a
// marker of its own. The opening walk adds none, so the first marker belongs to the subway ride.
TEST_F(RouteOverlayTest, WalkAfterSubwayAndTipsPickTheirImages) {
  auto rail = busSegment(1, RouteBusSegment::kRail, "地铁1号线", "大东门", "合肥站");
  auto transfer = busSegment(2, RouteBusSegment::kWalk, "", "", "");
  transfer->isTransfer = 1;
  // Tip type 1 is the one expected to give the marker named 天桥 with the bridge image, placed after
  // the start marker.
  transfer->tipsType = 1;
  transfer->tipsStartNum = 3;
  auto route = routeThrough<RouteBusSegment>(JsonRoute::kTypeBus, {near(0, 0), near(100, 0), near(200, 0), near(300, 0), near(400, 0)},
                                             {busSegment(0, RouteBusSegment::kWalk, "", "", ""), rail, transfer});
  setResult({route});
  redraw();
  const auto markers = shown(*overlay_);
  // Only the first four markers matter here, so the count is a lower bound that keeps the indexing
  // below within the list.
  ASSERT_GE(markers.size(), 4u);
  EXPECT_EQ(markers[0].image, "metro_station_in_map.png");
  EXPECT_EQ(markers[1].image, "metro_station_in_map.png") << "a transfer walk after a subway ride shows the station";
  EXPECT_EQ(markers[2].image, "start_point_in_map.png");
  EXPECT_EQ(markers[3].name, "天桥");
  EXPECT_EQ(markers[3].image, "walk_bridge_in_map.png");
}

TEST_F(RouteOverlayTest, CarParksAloneOpenCalloutsOnACarRoute) {
  auto second = carSegment(2, "长江中路");
  // Three car parks at offsets 200, 210 and 220 along the route, each 30 units beside it.
  for (int i = 0; i < 3; ++i) second->parkings.push_back({"停车场" + std::to_string(i), near(200 + i * 10, 30).x, near(0, 30).y});
  auto route = routeThrough<RouteCarSegment>(JsonRoute::kTypeCar, {near(0, 0), near(100, 0), near(200, 0), near(300, 0)},
                                             {carSegment(0, "淮河路"), second});
  setResult({route});
  redraw();
  const auto markers = shown(*overlay_);
  // Start, three car parks, end and pin make six; the road segments themselves add no marker.
  ASSERT_EQ(markers.size(), 6u);
  EXPECT_EQ(markers[0].name, "innerPoint");
  EXPECT_EQ(markers[0].image, "start_point_in_map.png");
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(markers[i].image, "icon_parking.png");
  for (const auto& view : overlay_->annotationViewSet()) {
    // Comparing the two booleans checks both directions: a car park must open a callout and every
    // other marker must not.
    EXPECT_EQ(view->canShowCallout(), view->imageName() == "icon_parking.png") << view->imageName();
  }
}

// The route has two points, so 0 and 1 are its only indices, while the second segment claims to
// start at 99.
TEST_F(RouteOverlayTest, IndicesOutsideTheRouteAreSkippedNotRead) {
  auto route = routeThrough<RouteCarSegment>(JsonRoute::kTypeCar, {near(0, 0), near(100, 0)},
                                             {carSegment(0, "淮河路"), carSegment(99, "长江中路")});
  setResult({route});
  redraw();
  EXPECT_EQ(shown(*overlay_).size(), 3u);  // start, end and pin; the stray segment adds nothing
  // The line data is built from the same route without the map. The loop does not fix how many
  // records come out, only that none starts outside the points.
  const RouteLineData data = RouteSearchResultOverlay::routeLineData(*route);
  for (const auto& record : data.segments) {
    EXPECT_GE(record.startIndex, 0);
    EXPECT_LE(record.startIndex, 1);
  }
}

// Several lines are drawn only while the callback allows it. The selected index counts within the
// lines drawn, so it is 2 among four routes and 0 when the selected route is alone.
TEST_F(RouteOverlayTest, FourCarRoutesAreAllDrawnWithTheThirdSelectedExceptInPreview) {
  std::vector<std::shared_ptr<JsonRoute>> routes;
  for (int i = 0; i < 4; ++i) {
    routes.push_back(routeThrough<RouteCarSegment>(JsonRoute::kTypeCar, {near(0, i * 100), near(300, i * 100)}, {carSegment(0, "路")}));
  }
  setResult(routes, 2);
  bool preview = false;
  // The callback reads the flag by reference, so changing it below takes effect at the next redraw
  // without setting the callback again.
  overlay_->setAllowDisplayMultiRoute([&preview] { return !preview; });
  redraw();
  ASSERT_TRUE(group());
  EXPECT_EQ(group()->routes().size(), 4u);
  EXPECT_EQ(group()->selectedIndex(), 2);
  preview = true;
  redraw();
  EXPECT_EQ(group()->routes().size(), 1u);
  EXPECT_EQ(group()->selectedIndex(), 0);
  // An error object leaves lines and markers as they are.
  const size_t markers = overlay_->annotationSet().size();
  // The result is taken away before the error is posted. If the overlay ignored the error object
  // and redrew, it would find no result and empty itself, as the plain redraw further down does.
  clearResult();
  redraw(platform::Error{"route", 1, "failed", {}});
  EXPECT_EQ(group()->routes().size(), 1u);
  EXPECT_EQ(overlay_->annotationSet().size(), markers);
  // No result: no markers and no lines.
  redraw();
  EXPECT_TRUE(overlay_->annotationSet().empty());
  // Either outcome counts as no lines: the group is gone, or it is still there with no routes.
  EXPECT_TRUE(!group() || group()->routes().empty());
}

// The drawn line at level 17, flat and tilted: every route point lies within a pixel of a pixel in
// the route's colour (a jammed stretch: red), and a point well beside the line does not.
TEST_F(RouteOverlayTest, EveryRoutePointLiesOnTheDrawnLineAtLevel17) {
  // Thirteen points 40 units apart form a zigzag about the middle, their y offset running through
  // -45, -15, 15 and 45. For i = 6 the offset is (0, 15), since 6 % 4 = 2 and 2 * 30 - 45 = 15.
  std::vector<RoutePoint> points;
  for (int i = 0; i <= 12; ++i) points.push_back(near(-240 + 40 * i, (i % 4) * 30 - 45));
  auto route = routeThrough<RouteCarSegment>(JsonRoute::kTypeCar, points, {carSegment(0, "淮河路"), carSegment(6, "长江中路")});
  // The stretch runs from point 0 to point 12, the whole route, so one colour test serves for all
  // the points although the road changes at point 6.
  route->traffics = {{RouteTraffic{2, 0, 12, 10, 500}}};
  setResult({route});
  redraw();
  map_->removeOpenGLOverlay(RouteSearchResultOverlay::kOverlayType);  // the marks would cover the line's ends
  for (bool tilted : {false, true}) {
    SCOPED_TRACE(tilted ? "tilted" : "flat");
    // The centre and level are set again on each pass, and the tilt after them, so both frames
    // show the same place at level 17.
    map_->setCenterCoordinate({near(0, 0).x, near(0, 0).y}, 17, false, true);
    map_->setSkew(tilted, false);
    // The engine has to take in the new position and tilt before the frame is drawn and the
    // snapshot taken.
    stepEngine();
    map_->setNeedsDisplayGL();
    ASSERT_TRUE(map_->drawViewAnimated(false, true));
    const auto frame = map_->snapshotCenterAtSize({320, 480});
    ASSERT_TRUE(frame);
    // With ROUTE_FRAME_DUMP set to a path prefix, each frame is also written as a PNG for a look
    // by eye, one ending in -flat.png and one in -tilted.png.
    if (const char* dump = std::getenv("ROUTE_FRAME_DUMP")) {
      auto png = frame->pngData();
      EXPECT_TRUE(platform::writeFileAtomically(std::string(dump) + (tilted ? "-tilted.png" : "-flat.png"), *png).ok());
    }
    // geoToDev answers in window points but the frame is read in pixels. A frame 640 pixels wide
    // gives a scale of 2, so a point at x = 100.3 is looked for around pixel 201.
    const double scale = frame->pixelWidth() / 320.0;
    auto redNear = [&](platform::Point p) {
      const int cx = int(std::lround(p.x * scale)), cy = int(std::lround(p.y * scale));
      // Searches the pixel and its eight neighbours, so rounding or a smoothed edge does not fail
      // a point that lies on the line.
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const platform::Rgba8 c = frame->pixelAt(cx + dx, cy + dy);
          if (c.r > 180 && c.g < 90 && c.b < 90) return true;
        }
      }
      return false;
    };
    for (const RoutePoint& p : points) {
      const platform::Point dev = map_->geoToDev({p.x, p.y});
      EXPECT_TRUE(redNear(dev)) << dev.x << "," << dev.y;
    }
    // The line stays within 45 units of the middle's y, so a place 400 units off is at least 355
    // away from it. This shows that the colour test can fail.
    const platform::Point beside = map_->geoToDev({near(0, 0).x, near(0, 400).y});
    EXPECT_FALSE(redNear(beside));
  }
  // The last pass leaves the map tilted; it is laid flat again before the test ends.
  map_->setSkew(false, false);
}

// A record ends where the next segment starts, and the last one ends at the route's last point.
// With starts 0, 2, 2 over five points that gives 0 to 2, then 2 to 3 because an empty span is
// widened by one, then 2 to 4.
TEST(RouteLineData, RecordsSpanTheirSegmentsWithTheStyleOfTheKind) {
  struct Case {
    int32_t type;
    std::vector<int32_t> starts;
    std::vector<std::pair<int32_t, int32_t>> spans;
    std::vector<int32_t> styles;
  };
  const Case cases[] = {
      {JsonRoute::kTypeCar, {0, 2, 2}, {{0, 2}, {2, 3}, {2, 4}}, {0, 0, 0}},  // equal starts span one point
      {JsonRoute::kTypeWalk, {0, 3}, {{0, 3}, {3, 4}}, {5, 5}},
  };
  for (const Case& c : cases) {
    JsonRoute route;
    route.type = c.type;
    route.mutablePoints() = {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}};
    for (int32_t start : c.starts) {
      std::shared_ptr<RouteSegment> s;
      if (c.type == JsonRoute::kTypeCar) s = carSegment(start, "路"); else s = std::make_shared<RouteWalkSegment>();
      s->coorStart = start;
      route.segmentsTest.push_back(s);
    }
    const RouteLineData data = RouteSearchResultOverlay::routeLineData(route);
    // Five points give ten numbers, as x and y are stored one after the other.
    ASSERT_EQ(data.coordinates.size(), 10u);
    ASSERT_EQ(data.segments.size(), c.spans.size());
    for (size_t i = 0; i < c.spans.size(); ++i) {
      EXPECT_EQ(data.segments[i].startIndex, c.spans[i].first) << c.type << " " << i;
      EXPECT_EQ(data.segments[i].endIndex, c.spans[i].second) << c.type << " " << i;
      EXPECT_EQ(data.segments[i].style, c.styles[i]) << c.type << " " << i;
    }
  }
  // Bus plans: walk 4, bus 0, subway 5, named after the line.
  JsonRoute bus;
  bus.type = JsonRoute::kTypeBus;
  bus.mutablePoints() = {{0, 0}, {10, 0}, {20, 0}, {30, 0}};
  bus.segmentsTest = {busSegment(0, RouteBusSegment::kWalk, "", "", ""), busSegment(1, RouteBusSegment::kBus, "1路", "", ""),
                      busSegment(2, RouteBusSegment::kRail, "地铁1号线", "", "")};
  const RouteLineData data = RouteSearchResultOverlay::routeLineData(bus);
  EXPECT_EQ(data.segments[0].style, 4);
  EXPECT_EQ(data.segments[1].style, 0);
  EXPECT_EQ(data.segments[2].style, 5);
  EXPECT_STREQ(data.segments[2].name, "地铁1号线");
  // Traffic stretches carry their colour and speed; one reaching past the points is left out.
  bus.traffics = {{RouteTraffic{2, 0, 2, 15, 100}}, {RouteTraffic{1, 2, 9, 30, 100}}, {}};
  const RouteLineData traffic = RouteSearchResultOverlay::routeLineData(bus);
  ASSERT_EQ(traffic.traffic.size(), 1u);
  EXPECT_EQ(traffic.traffic[0].style, 2);
  EXPECT_EQ(traffic.traffic[0].speed, 15);
}

TEST(RouteFlagName, LongTextsAreCutWithinTheFieldAndNeverInsideACharacter) {
  // A short name is kept whole between the prefix and the closing bracket.
  EXPECT_EQ(RouteSearchResultOverlay::flagImageName("三孝口"), "[drawFlag:三孝口]");
  std::string longName;
  for (int i = 0; i < 60; ++i) longName += "站";
  const std::string cut = RouteSearchResultOverlay::flagImageName(longName);
  EXPECT_LE(cut.size(), 127u);
  EXPECT_GE(cut.size(), 125u);
  // The prefix "[drawFlag:" takes 10 bytes and each 站 takes 3 in UTF-8. Sixty of them exceed the
  // limit of 127, and 39 fit exactly: 10 + 39 * 3 = 127. No room is left for the closing bracket,
  // so what follows the prefix must divide by 3.
  EXPECT_EQ((cut.size() - 10) % 3, 0u) << "whole characters only";
}

}  // namespace
