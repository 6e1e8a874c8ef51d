/*
 * Checks the map camera, first through the plain scale and angle functions and then through a
 * whole world driven by keys, gestures and animations. Setters limit their input, so the tests
 * feed values out of range and read back what was kept. Animated changes move only when
 * stepAnimations is given a time: the first step after a start fixes the starting moment and a
 * later one advances it, which is why the steps come in pairs. Callbacks are plain functions with
 * a context pointer, through which they reach the counters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "map/engine/gl_map_scale.hpp"
#include "tests/map/engine/world_test_support.hpp"

namespace {

// Level 19 is scale 1 and each level below it halves the scale; the fraction is what remains, held
// from 0.8 up to but not including 1.6. So 0.55 is below 0.8 at level 19 and becomes 1.1 at level
// 18, while 0.3 needs two doublings and becomes 1.2 at level 17.
TEST(MapScale, ScaleToLevelAndBack) {
  struct Case {
    float scale;
    int level;
    float fraction;
    // The scale after limiting to 1/65536 to 1: 1.5 is kept as 1.
    float kept;
  } cases[] = {
      {0.55f, 18, 1.1f, 0.55f},          {0.8f, 19, 0.8f, 0.8f},     {1.5f, 19, 1.0f, 1.0f},
      {1.0f, 19, 1.0f, 1.0f},            {0.3f, 17, 1.2f, 0.3f},     {1.0f / 65536, 3, 1.0f, 1.0f / 65536},
      {1.0f / 1e9f, 3, 1.0f, 1.0f / 65536}, {1.0f / 128, 12, 1.0f, 1.0f / 128}, {0.79f, 18, 1.58f, 0.79f},
  };
  for (const auto& c : cases) {
    const GLMapLevel level = glmap::levelForScale(c.scale);
    EXPECT_EQ(level.level, c.level) << c.scale;
    EXPECT_NEAR(level.fraction, c.fraction, 1e-5f) << c.scale;
    EXPECT_FLOAT_EQ(level.scale, c.kept) << c.scale;
    EXPECT_GE(level.fraction, 0.8f);
    EXPECT_LT(level.fraction, 1.6f);
  }
  // Every level maps to its scale and back to itself.
  for (int level = 3; level <= 19; ++level) {
    EXPECT_EQ(glmap::levelForScale(glmap::scaleForLevel(level)).level, level);
    EXPECT_FLOAT_EQ(glmap::levelForScale(glmap::scaleForLevel(level)).fraction, 1.0f);
  }
  // Levels outside 3 to 19 take the scale of the nearest end.
  EXPECT_FLOAT_EQ(glmap::scaleForLevel(2), 1.0f / 65536);
  EXPECT_FLOAT_EQ(glmap::scaleForLevel(-100), 1.0f / 65536);
  EXPECT_FLOAT_EQ(glmap::scaleForLevel(25), 1.0f);
  // Comparisons with NaN are false, so an ordinary range check can let it through; here it has to
  // end at the lowest level.
  EXPECT_EQ(glmap::levelForScale(NAN).level, 3);
}

// A step multiplies and then lands on the scale of a whole level: 0.3 × 2 = 0.6 becomes 0.5, and
// 0.45 × 2 = 0.9 becomes 1. At either end of the range the result stays at the limit.
TEST(MapScale, ZoomSteps) {
  struct Case {
    float from, factor, to;
  } cases[] = {
      {0.3f, 2.0f, 0.5f},  {0.5f, 2.0f, 1.0f},   {0.7f, 2.0f, 1.0f},    {0.3f, 0.5f, 0.125f},
      {0.25f, 0.5f, 0.125f}, {0.45f, 2.0f, 1.0f}, {1.0f / 65536, 0.5f, 1.0f / 65536},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(glmap::zoomStepScale(c.from, c.factor), c.to) << c.from << " × " << c.factor;
}

TEST(MapScale, AnglesAndCentreLimits) {
  EXPECT_FLOAT_EQ(glmap::normaliseDegrees(370.5f), 10.5f);
  EXPECT_FLOAT_EQ(glmap::normaliseDegrees(-10.25f), 349.75f);
  EXPECT_FLOAT_EQ(glmap::normaliseDegrees(720.0f), 0.0f);
  EXPECT_FLOAT_EQ(glmap::normaliseDegrees(NAN), 0.0f);
  // The result is the target angle shifted by whole turns until it lies within half a turn of the
  // start. From 350 to 10 that gives 370, a turn of 20 degrees forward instead of 340 back.
  EXPECT_FLOAT_EQ(glmap::shortWayRound(350.0f, 10.0f), 370.0f);
  EXPECT_FLOAT_EQ(glmap::shortWayRound(10.0f, 350.0f), -10.0f);
  // 3600090 is 10000 full turns and 90 degrees, so many turns have to come off at once.
  EXPECT_FLOAT_EQ(glmap::shortWayRound(0.0f, 3600090.0f), 90.0f);
  EXPECT_EQ(glmap::limitCenterX(0), glmap::kMinCenterX);
  // The limit takes 64 bits, so a sum beyond the 32-bit range is cut to the box instead of
  // wrapping.
  EXPECT_EQ(glmap::limitCenterY(int64_t{1} << 40), glmap::kMaxCenterY);
}

TEST(MapWorld, InitialStateAndKeys) {
  worldtest::TestWorld world;
  EXPECT_EQ(world->level(), 12);
  EXPECT_EQ(world->center().x, 220942888);
  EXPECT_EQ(world->center().y, 101639460);
  EXPECT_TRUE(world->needsRedraw());

  world->setValueForKey("scale", GLMapValue::ofFloat(0.55f));
  EXPECT_EQ(world->level(), 18);
  EXPECT_NEAR(world->levelFraction(), 1.1f, 1e-6f);
  world->setValueForKey("scale", GLMapValue::ofFloat(1.5f));
  EXPECT_FLOAT_EQ(world->valueForKey("scale").floatValue(), 1.0f);

  // Outside China the centre stops at the box, directly or by a relative move.
  world->setValueForKey("center.xy", GLMapValue::ofPoint(1, 2000000000));
  EXPECT_EQ(world->center().x, glmap::kMinCenterX);
  EXPECT_EQ(world->center().y, glmap::kMaxCenterY);
  // At this scale a point covers 131072 map units, so a move of a million points is about 1.3e11
  // units. That exceeds 32 bits and must be limited before it is narrowed.
  world->setValueForKey("scale", GLMapValue::ofFloat(1.0f / 65536));
  world->setValueForKey("center.xy.by", GLMapValue::ofPoint(-256 * 1000000, 0));
  EXPECT_EQ(world->center().x, glmap::kMaxCenterX);

  world->setValueForKey("rotate", GLMapValue::ofFloat(-90.0f));
  EXPECT_FLOAT_EQ(world->rotation(), 270.0f);
  world->setValueForKey("skew", GLMapValue::ofFloat(80.0f));
  EXPECT_FLOAT_EQ(world->tilt(), 45.0f);
  world->setValueForKey("skew", GLMapValue::ofFloat(-20.0f));  // no tilt below flat
  EXPECT_FLOAT_EQ(world->tilt(), 0.0f);
  // Tilts the view first, so that the 0 after NaN shows a reset and not a value left from before.
  world->setValueForKey("skew", GLMapValue::ofFloat(80.0f));
  world->setValueForKey("skew", GLMapValue::ofFloat(NAN));
  EXPECT_FLOAT_EQ(world->tilt(), 0.0f);
  // This key can only be set; reading it gives no value, just as an unknown key does.
  EXPECT_FALSE(world->valueForKey("center.xy.by").hasValue());
  EXPECT_FALSE(world->valueForKey("nonsense").hasValue());
}

// Offsets for center.xy.by are in 1/256 of a point, so 10 * 256 is 10 points, or 10240 map units
// at this scale.
TEST(MapWorld, RelativeMoveFollowsRotationAndScale) {
  worldtest::TestWorld world;
  world->setValueForKey("scale", GLMapValue::ofFloat(1.0f / 512));  // level 10, 1024 units a point
  const _ZGMapPoint start = world->center();
  // The content moves right by 10 points: the centre moves west by 10 points of map.
  world->setValueForKey("center.xy.by", GLMapValue::ofPoint(10 * 256, 0));
  EXPECT_EQ(world->center().x, start.x - 10 * 1024);
  EXPECT_EQ(world->center().y, start.y);
  // Rotated by 90°, the same move is a move along y.
  world->setValueForKey("center.xy", GLMapValue::ofPoint(start.x, start.y));
  world->setValueForKey("rotate", GLMapValue::ofFloat(90.0f));
  world->setValueForKey("center.xy.by", GLMapValue::ofPoint(10 * 256, 0));
  EXPECT_EQ(world->center().x, start.x);
  EXPECT_EQ(world->center().y, start.y + 10 * 1024);
}

// A fling is handed the finger's velocity in points a second divided by -60; the map glides on
// the way the finger went, as a move by the finger's own offset does.
TEST(MapWorld, AFlingGlidesTheWayTheFingerWent) {
  struct Case {
    float fingerX, fingerY;  // points a second
  };
  for (const Case c : {Case{600, 0}, Case{-600, 0}, Case{0, 600}, Case{0, -600}}) {
    worldtest::TestWorld flung;
    const _ZGMapPoint start = flung->center();
    // A finger at 600 points a second to the right is passed as -600 / 60 = -10.
    flung->fling(-c.fingerX / 60, -c.fingerY / 60);
    flung->stepAnimations(0.0);
    flung->stepAnimations(1.0);
    // Widened before subtracting, so the difference of two 32-bit coordinates cannot overflow.
    const int64_t glideX = int64_t{flung->center().x} - start.x, glideY = int64_t{flung->center().y} - start.y;
    worldtest::TestWorld moved;
    moved->setValueForKey("center.xy.by", GLMapValue::ofPoint(static_cast<int32_t>(c.fingerX * 256),
                                                              static_cast<int32_t>(c.fingerY * 256)));
    const int64_t moveX = int64_t{moved->center().x} - start.x, moveY = int64_t{moved->center().y} - start.y;
    // Without this, a fling and a move that both did nothing would pass the sign checks below.
    EXPECT_TRUE(glideX != 0 || glideY != 0) << c.fingerX << "," << c.fingerY;
    // Only directions are compared, as the two distances differ. Testing both > and < on each axis
    // also demands that an axis the finger did not move along stays at 0.
    EXPECT_EQ(glideX > 0, moveX > 0) << c.fingerX << "," << c.fingerY;
    EXPECT_EQ(glideX < 0, moveX < 0) << c.fingerX << "," << c.fingerY;
    EXPECT_EQ(glideY > 0, moveY > 0) << c.fingerX << "," << c.fingerY;
    EXPECT_EQ(glideY < 0, moveY < 0) << c.fingerX << "," << c.fingerY;
  }
}

TEST(MapWorld, ZoomStepsReportAndStopAtTheLimits) {
  worldtest::TestWorld world;
  world->setValueForKey("scale", GLMapValue::ofFloat(0.3f));
  // The point (-1, -1) means the view's centre, hence the 1; a real point that far off would
  // report 0. The result is -1 when the scale is already at its limit.
  EXPECT_EQ(world->zoomInAt(-1, -1), 1);
  world->stepAnimations(0.0);
  world->stepAnimations(1.0);
  EXPECT_FLOAT_EQ(world->scale(), 0.5f);
  EXPECT_EQ(world->level(), 18);
  // A point far from the centre still zooms about the centre, and reports 0.
  EXPECT_EQ(world->zoomInAt(10, 10), 0);
  world->stepAnimations(2.0);
  world->stepAnimations(3.0);
  EXPECT_FLOAT_EQ(world->scale(), 1.0f);
  EXPECT_EQ(world->zoomInAt(-1, -1), -1);
  world->setValueForKey("scale", GLMapValue::ofFloat(1.0f / 65536));
  EXPECT_EQ(world->zoomOut(), -1);
}

TEST(MapWorld, CentreAnimationCallsItsCompletion) {
  worldtest::TestWorld world;
  struct Seen {
    int calls = 0, finished = -1;
  } seen;
  const auto completion = [](int finished, void* context) {
    auto* s = static_cast<Seen*>(context);
    ++s->calls;
    s->finished = finished;
  };
  const _ZGMapPoint target{world->center().x + 100000, world->center().y};
  // Without animation the centre is set and the completion runs with 1 before setCenter returns.
  world->setCenter(target, false, completion, &seen);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.finished, 1);
  EXPECT_EQ(world->center(), target);

  world->setCenter({target.x + 5000, target.y}, true, completion, &seen);
  world->stepAnimations(10.0);
  world->stepAnimations(10.2);
  EXPECT_EQ(seen.calls, 1);
  // Another centre change cancels it: the completion hears 0.
  world->setCenter({target.x, target.y + 5000}, true, nullptr, nullptr);
  // The old completion is called from within the new setCenter, without waiting for a step.
  EXPECT_EQ(seen.calls, 2);
  EXPECT_EQ(seen.finished, 0);
  world->stepAnimations(10.3);
  world->stepAnimations(11.0);
  EXPECT_EQ(world->center(), (_ZGMapPoint{target.x, target.y + 5000}));
}

TEST(MapWorld, EventZeroReportsACameraMoveOnce) {
  worldtest::TestWorld world;
  struct Events {
    // Starts at -1, so a flag that was never delivered cannot pass for 0.
    int count = 0, scaleChanged = -1;
  } events;
  world->setEventCallback(
      [](void* context, int event, int, int scaleChanged) {
        auto* e = static_cast<Events*>(context);
        if (event == 0) ++e->count, e->scaleChanged = scaleChanged;
        return 0;
      },
      &events);
  world->stepAnimations(0.0);
  EXPECT_EQ(events.count, 1);  // the initial state
  // Nothing changed since the last step, so no second event comes.
  world->stepAnimations(0.1);
  EXPECT_EQ(events.count, 1);
  world->moveBy(5, 5, false);
  world->stepAnimations(0.2);
  EXPECT_EQ(events.count, 2);
  EXPECT_EQ(events.scaleChanged, 0);
  world->zoomByFactor(2.0f, true);
  world->stepAnimations(0.3);
  EXPECT_EQ(events.scaleChanged, 1);
}

TEST(MapWorld, PinchAndRotationKeepThePointUnderTheFingers) {
  worldtest::TestWorld world;  // 640 × 960 points
  world->setValueForKey("scale", GLMapValue::ofFloat(1.0f / 64));
  // Taken before the gesture: the same map point is projected again afterwards and must land on
  // the same screen point.
  const _ZGMapPoint under = world->geometry().screenToMap(500, 800);
  EXPECT_FALSE(world->pinch(500, 800, 1.7f));
  float x = 0, y = 0;
  world->geometry().mapToScreen(under, &x, &y);
  EXPECT_NEAR(x, 500, 1.0);
  EXPECT_NEAR(y, 800, 1.0);
  EXPECT_FALSE(world->rotateAt(500, 800, 0.5f));
  world->geometry().mapToScreen(under, &x, &y);
  EXPECT_NEAR(x, 500, 1.0);
  EXPECT_NEAR(y, 800, 1.0);
  // rotateAt takes radians while rotation() gives degrees, so 0.5 is about 28.65.
  EXPECT_NEAR(world->rotation(), 0.5f * 360.0f / 6.2831852f, 1e-3f);
  // Near the centre the centre is used and 1 reported; 44 points off on either axis is not near.
  EXPECT_TRUE(world->pinch(330, 490, 1.0f));
  const float cx = world->geometry().viewCenterX(), cy = world->geometry().viewCenterY();
  const struct {
    float dx, dy;
    // Each axis is tested on its own against 44 points, which makes a square: (43.5, 43.5) is
    // about 61.5 points away and still near.
    bool near;
  } offsets[] = {{43.5f, 0, true}, {0, -43.5f, true}, {43.5f, 43.5f, true}, {44, 0, false}, {0, 44, false}, {-44, 10, false}};
  for (const auto& o : offsets) {
    // A factor of 1 leaves the scale alone, and the zooms are never stepped, so no row reaches the
    // limit and reports -1.
    EXPECT_EQ(world->pinch(cx + o.dx, cy + o.dy, 1.0f), o.near) << o.dx << "," << o.dy;
    EXPECT_EQ(world->zoomInAt(cx + o.dx, cy + o.dy), o.near ? 1 : 0) << o.dx << "," << o.dy;
  }
}

}  // namespace
