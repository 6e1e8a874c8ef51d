/*
 * Drives the location marker and the marker animations against a small test world, 320 by 480
 * points. The fixture puts one overlay of type 8 at the view's centre, and its tests change that
 * marker and read the effect back from the marker or from the world: image, circle size, centre,
 * rotation, redraw flag. The animation tests build their own worlds and advance time by hand
 * through stepAnimations, which takes clock readings rather than increments. Nothing moves between
 * two steps, so each expected value belongs to an exact time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "map/engine/gl_map_annotation_item.hpp"
#include "map/engine/gl_map_overlay_manager.hpp"
#include "map/engine/location_overlay_item.hpp"
#include "tests/map/engine/world_test_support.hpp"

namespace {

class LocationMarker : public ::testing::Test {
 protected:
  // The world is declared as a member below, so it is already built when this body runs and adds
  // the overlay.
  LocationMarker() {
    GLMapAnnotationItem record;
    record.point = world->center();
    world->overlays().addOverlay(8, &record, 1);
    marker = world->overlays().locationItem(8);
  }
  worldtest::TestWorld world{1.0f, 320, 480};
  LocationOverlayItem* marker = nullptr;
};

// The states pile up, which fixes their precedence: the marker is still invalid when the direction
// flag changes its image, map mode 3 then overrides that flag, and the share look overrides them
// all.
TEST_F(LocationMarker, ImageByState) {
  ASSERT_NE(marker, nullptr);
  EXPECT_STREQ(marker->imageName(), "location.png");
  marker->setValid(false);
  EXPECT_STREQ(marker->imageName(), "failure_location.png");
  marker->setFlags(false, true);
  EXPECT_STREQ(marker->imageName(), "location_direction.png");
  world->setMapMode(3);
  EXPECT_STREQ(marker->imageName(), "navi_marker_location.png");
  marker->setShareLook(true);
  EXPECT_STREQ(marker->imageName(), "blue-eye_.png");
  GLMapAnnotationItem friendRecord;
  friendRecord.point = world->center();
  world->overlays().addOverlay(11, &friendRecord, 1);
  EXPECT_STREQ(world->overlays().locationItem(11)->imageName(), "orange-eye_.png");
}

TEST_F(LocationMarker, AccuracyCircleToScale) {
  world->setValueForKey("scale", GLMapValue::ofFloat(1.0f));  // level 19
  marker->setAccuracy(100.0f);
  // 100 m at ~40° north, 256 × 2^19 pixels round the world: about 1 900 pixels across.
  const float f = marker->accuracyCircleScale();
  // The radius is divided by the cosine of the latitude because the projection stretches distances
  // away from the equator. 134217728 is 256 × 2^19, the pixels round the world, and the final 2
  // turns the radius into a diameter.
  EXPECT_NEAR(f * 512.0f, 100.0 / std::cos(39.98 * std::numbers::pi / 180) * 134217728.0 / 40076000.0 * 2, 5.0);
  marker->setValid(false);
  EXPECT_EQ(marker->accuracyCircleScale(), 0.0f);
}

TEST_F(LocationMarker, FollowRecentresAndHeadingRotates) {
  marker->setFlags(true, false);
  const _ZGMapPoint to{world->center().x + 50000, world->center().y - 20000};
  marker->moveTo(to.x, to.y);
  EXPECT_EQ(world->center(), to);
  // With the first flag off and the second on, a heading turns the map the opposite way: 30 gives
  // 360 - 30 = 330.
  marker->setFlags(false, true);
  marker->setHeading(30.0f);
  EXPECT_FLOAT_EQ(world->rotation(), 330.0f);
  // The same heading changes nothing; a negative one is ignored.
  world->setDirty(false);
  marker->setHeading(30.0f);
  marker->setHeading(-5.0f);
  EXPECT_FALSE(world->needsRedraw());
  EXPECT_FLOAT_EQ(marker->angle(), 30.0f);
}

TEST_F(LocationMarker, FarOffScreenMovesDoNotRedraw) {
  // Adding the marker may have left the world dirty, so the flag is cleared to make the check see
  // the move alone.
  world->setDirty(false);
  marker->moveTo(world->center().x + 50000000, world->center().y);
  EXPECT_FALSE(world->needsRedraw());
  EXPECT_EQ(marker->affectsDisplay(), 0);
  marker->moveTo(world->center().x, world->center().y);
  EXPECT_TRUE(world->needsRedraw());
}

TEST_F(LocationMarker, WavePulsesAndFades) {
  world->startWaveAnimation();
  EXPECT_EQ(marker->haloAlpha(), 0.0f);
  world->stepAnimations(0.0);
  world->stepAnimations(0.3);
  EXPECT_FLOAT_EQ(marker->haloAlpha(), 1.0f);
  EXPECT_FLOAT_EQ(marker->haloScale(), 0.5f);
  world->stepAnimations(0.31);
  world->stepAnimations(1.0);
  EXPECT_FLOAT_EQ(marker->haloAlpha(), 0.0f);
  EXPECT_FLOAT_EQ(marker->haloScale(), 1.5f);
}

}  // namespace

namespace {

TEST(MarkerAnimations, DropDownFallsSquashesAndCompletes) {
  worldtest::TestWorld world(1.0f, 320, 480);
  GLMapAnnotationItem records[2];
  records[0].point = world->center();
  records[1].point = world->geometry().screenToMap(100, 360);
  world->overlays().addOverlay(4, records, 2);
  // addOverlay fills in the record's item, so it can be read only after that call.
  auto* low = static_cast<GLMapOverlayItem*>(records[1].item);
  struct Seen {
    int calls = 0, finished = -1;
  } seen;
  world->startDropDown(4, [](int finished, void* c) {
    auto* s = static_cast<Seen*>(c);
    ++s->calls;
    s->finished = finished;
  }, &seen);
  // Drawn from the top edge: raised by its own screen y.
  EXPECT_NEAR(low->screenOffsetY(), 360.0f, 1.0f);
  double t = 0;
  world->stepAnimations(t);
  // At most 120 steps of 1/60 s, so a drop that never completes fails the checks after two seconds
  // of animation time instead of hanging.
  for (int i = 0; i < 120 && seen.calls == 0; ++i) world->stepAnimations(t += 1.0 / 60);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.finished, 1);
  EXPECT_FLOAT_EQ(low->screenOffsetY(), 0.0f);
  EXPECT_FLOAT_EQ(low->scaleY(), 1.0f);
  // A type without items completes at once.
  world->startDropDown(9, [](int finished, void* c) { static_cast<Seen*>(c)->finished = finished + 10; }, &seen);
  EXPECT_EQ(seen.finished, 11);
}

TEST(MarkerAnimations, LocationFixMovesAndTurnsInOneTransaction) {
  worldtest::TestWorld world(1.0f, 320, 480);
  GLMapAnnotationItem me;
  me.point = world->center();
  world->overlays().addOverlay(8, &me, 1);
  LocationOverlayItem* marker = world->overlays().locationItem(8);
  marker->setValueForKey("accuracy", GLMapValue::ofFloat(10.0f));
  auto& animations = world->animations();
  // The move and the turn made before commit share the 1.1 s duration. At 0.55 the position need
  // only lie strictly between the ends, whatever the easing, and at 1.2 both values must have
  // landed exactly.
  animations.begin();
  animations.setDuration(1.1);
  marker->moveTo(me.point.x + 1000, me.point.y);
  marker->turnTo(90.0f);
  animations.commit();
  world->stepAnimations(0.0);
  world->stepAnimations(0.55);
  EXPECT_GT(marker->position().x, me.point.x);
  EXPECT_LT(marker->position().x, me.point.x + 1000);
  world->stepAnimations(1.2);
  EXPECT_EQ(marker->position().x, me.point.x + 1000);
  EXPECT_FLOAT_EQ(marker->angle(), 90.0f);
}

}  // namespace
