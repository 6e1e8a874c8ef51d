/*
 * Calls the flat GLMap functions the way an outside caller would, with bad numbers, null pointers,
 * a world that has no viewport, and handles that are dead or were never made. The fixture gives
 * each test a fresh map and destroys it afterwards. A refused call is recognised by its neutral
 * result or by state that reads the same as before; where nothing is compared, the test only asks
 * that the call returns. The last test follows the routes of one group from adding to removal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "map/engine/gl_map.hpp"
#include "map/engine/gl_map_overlay_manager.hpp"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A handle made without a data root: a world with no renderer and no viewport yet.
class FlatInterface : public ::testing::Test {
 protected:
  void SetUp() override { map = GLMapCreate("/nonexistent/", 1.0f, 256, false, true); }
  void TearDown() override { GLMapDestroy(map); }
  GLMapHandle map = nullptr;
};

TEST_F(FlatInterface, CreateRefusesBadSettings) {
  EXPECT_EQ(GLMapCreate("/", 3.0f, 256, false, false), nullptr);
  EXPECT_EQ(GLMapCreate("/", kNaN, 256, false, false), nullptr);
  EXPECT_EQ(GLMapCreate("/", 1.0f, 0, false, false), nullptr);
  EXPECT_EQ(GLMapCreate(nullptr, 1.0f, -5, false, false), nullptr);
}

TEST_F(FlatInterface, NonFiniteValuesChangeNothing) {
  ASSERT_TRUE(GLMapIsValid(map));
  // The scale before the refused calls, compared again after them.
  const float scale = GLMapGetScale(map);
  GLMapMoveBy(map, kNaN, 3, 0);
  GLMapFling(map, kInf, 0);
  EXPECT_FALSE(GLMapPinch(map, 10, 10, kNaN));
  EXPECT_FALSE(GLMapPinch(map, 10, 10, -2.0f));
  EXPECT_EQ(GLMapZoomByFactor(map, kInf, 1), 0);
  EXPECT_EQ(GLMapZoomByFactor(map, 0.0f, 0), 0);
  GLMapSetRotation(map, kNaN, 0, nullptr, nullptr);
  GLMapSetSkew(map, kInf, 0, nullptr, nullptr);
  EXPECT_FALSE(GLMapRotateAt(map, 0, 0, kNaN));
  EXPECT_EQ(GLMapZoomInAt(map, kNaN, 0), -1);
  EXPECT_EQ(GLMapGetScale(map), scale);
  EXPECT_EQ(GLMapGetSkew(map), 0.0f);
  // Start away from the expected centre, so the getter has to write both. The values expected are
  // those of a newly created map, which shows that the calls above did not move it.
  double lon = 1, lat = 1;
  GLMapGetCenterLonLat(map, &lon, &lat);
  EXPECT_NEAR(lon, 116.3075, 1e-3);
  EXPECT_NEAR(lat, 39.9842, 1e-3);
  // Out of range: a skew is limited, a map mode and a centre outside the plane refused.
  GLMapSetSkew(map, 90.0f, 0, nullptr, nullptr);
  EXPECT_EQ(GLMapGetSkew(map), 45.0f);
  GLMapSetMapMode(map, 9);
  EXPECT_EQ(GLMapGetMapMode(map), 1);
  GLMapSetCenter(map, {-5, 100}, 0, nullptr, nullptr);
  GLMapGetCenterLonLat(map, &lon, &lat);
  EXPECT_NEAR(lon, 116.3075, 1e-3);
  // A level out of range is limited to 3…19, not refused as the map mode is.
  GLMapSetScaleLevel(map, 1000, 0);
  EXPECT_EQ(GLMapGetScaleLevel(map), 19);
  GLMapSetScaleLevel(map, -1000, 0);
  EXPECT_EQ(GLMapGetScaleLevel(map), 3);
  // One NaN latitude among good coordinates. The three calls try this, then a null segment list
  // with a count of 1, then null points with a count of 4.
  const double points[4] = {116.3, std::nan(""), 116.4, 39.9};
  OverlayLineInfo segment{0, 1, 0, 0, {}};
  GLMapShowRoutes(map, points, 4, &segment, 1, nullptr, 0, 5);
  GLMapShowRoutes(map, points, 4, nullptr, 1, nullptr, 0, 5);
  GLMapShowRoutes(map, nullptr, 4, &segment, 1, nullptr, 0, 5);
  GLMapSetLocation(map, 1, 1, kNaN, 10, 0);
}

TEST_F(FlatInterface, HalfBuiltWorldRefusesViewCalls) {
  // No viewport yet: region fits and drawing need the view's size.
  struct Seen {
    int calls = 0;
  } seen;
  const float scale = GLMapGetScale(map);
  // The callback is a lambda without captures, which converts to a plain function pointer, so the
  // counter reaches it through the context argument.
  GLMapShowRegion(map, 0.1, 0.1, 0, 0, 0, 0, 116.4, 39.9, 0,
                  [](int, void* c) { ++static_cast<Seen*>(c)->calls; }, &seen);
  EXPECT_EQ(seen.calls, 0);
  EXPECT_EQ(GLMapGetScale(map), scale);
  GLMapDrawFrame(map, true);
  EXPECT_EQ(GLMapRequestVisibleTiles(map), 0);
  EXPECT_EQ(GLMapTexturesStep(map), 0);
  // Neither a negative side nor one of 100000 pixels is accepted, so the view still counts as not
  // set.
  GLMapSetViewport(map, 0, 0, -4, 100, nullptr);
  GLMapSetViewport(map, 0, 0, 100000, 100, nullptr);
  EXPECT_FALSE(map->viewIsSet());
  // Filled beforehand, so the empty string found afterwards must have been written by the call.
  char city[8] = "x";
  GLMapGetCityByPos(map, {220942888, 101639460}, city, sizeof(city));
  EXPECT_EQ(city[0], '\0');
}

TEST_F(FlatInterface, DestroyedAndUnknownHandlesAreRefused) {
  GLMapHandle dead = GLMapCreate("/nonexistent/", 2.0f, 256, true, true);
  GLMapAnnotationItem item;
  GLMapAddOverlay(dead, 5, &item, 1);
  // The handle is used after its world is gone, so the test stops here if none was given out.
  ASSERT_NE(item.item, nullptr);
  EXPECT_EQ(GLMapItemGetPoint(item.item).x, 0);
  GLMapDestroy(dead);
  EXPECT_FALSE(GLMapIsValid(dead));
  // Every call on the dead handle is a no-op with a neutral result, and a second destroy too.
  EXPECT_EQ(GLMapGetScaleLevel(dead), 0);
  EXPECT_EQ(GLMapZoomOut(dead), -1);
  EXPECT_FALSE(GLMapNeedsRedraw(dead));
  GLMapSetNeedsRedraw(dead, true);
  GLMapDrawFrame(dead, true);
  GLMapStepAnimations(dead, 1.0);
  GLMapAddOverlay(dead, 5, &item, 1);
  GLMapItemSetPoint(dead, item.item, {1, 1});
  GLMapTappedElement element;
  // Preset to a nonzero type, to show that a hit test on a dead handle still resets the result.
  element.type = 3;
  GLMapHitTest(dead, 10, 10, &element);
  EXPECT_EQ(element.type, 0);
  // The item went with its world: its old handle reads as 0, also after the attempt to set it to
  // (1, 1).
  EXPECT_EQ(GLMapItemGetPoint(item.item).x, 0);
  GLMapDestroy(dead);
  GLMapDestroy(nullptr);
  // The address of an ordinary struct, a handle that GLMapCreate never gave out.
  auto* stranger = reinterpret_cast<GLMapHandle>(&element);
  EXPECT_EQ(GLMapGetMapMode(stranger), 0);
  GLMapSetCenterMoveDown(stranger, 1);
  // An item handle another world holds is not moved through this one.
  GLMapAnnotationItem mine;
  mine.point = {220942888, 101639460};
  GLMapAddOverlay(map, 5, &mine, 1);
  EXPECT_EQ(GLMapItemGetPoint(mine.item).x, 220942888);
  GLMapItemSetPoint(map, &element, {5, 5});
  GLMapSelectItem(map, &element);
}

TEST_F(FlatInterface, RoutesCountsAndGroups) {
  const double points[6] = {116.30, 39.90, 116.31, 39.91, 116.32, 39.90};
  OverlayLineInfo segment{0, 2, 0, 0, {}};
  // Calls with the same group number add up: three calls leave three routes in group 5.
  for (int i = 0; i < 3; ++i) GLMapShowRoutes(map, points, 6, &segment, 1, nullptr, 0, 5);
  ASSERT_NE(map->overlays().lastGroup(5), nullptr);
  EXPECT_EQ(map->overlays().lastGroup(5)->routes().size(), 3u);
  // Three routes have the indices 0 to 2, so 3 is ignored and the selection stays at 0.
  GLMapSelectRoute(map, 3, 5);
  EXPECT_EQ(map->overlays().lastGroup(5)->selectedIndex(), 0);
  GLMapSelectRoute(map, 2, 5);
  EXPECT_EQ(map->overlays().lastGroup(5)->selectedIndex(), 2);
  // An empty route list for the group removes it, so looking it up gives null.
  GLMapShowRoutes(map, nullptr, 0, nullptr, 0, nullptr, 0, 5);
  EXPECT_EQ(map->overlays().lastGroup(5), nullptr);
}

}  // namespace
