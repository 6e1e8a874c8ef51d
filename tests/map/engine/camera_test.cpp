/*
 * Checks how the viewport and camera are set up and how screen and map positions convert into each
 * other, with no GL context. The first tests run GLMapSetViewport on a test world whose GL calls
 * go to a recorder, then compare the recorded calls, the camera and the view geometry which that
 * one call filled. The middle tests build a bare view geometry with viewAt and check screenToMap,
 * mapToScreen and visibleRect. The last test joins both paths: it projects map points through the
 * world's own matrices and expects the position that mapToScreen gives.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "map/engine/frustum.hpp"
#include "map/engine/gl_map_set_viewport.hpp"
#include "tests/map/engine/viewport_test_world.hpp"

namespace {

using maptest::ViewportTestWorld;

// Takes the place of the GL calls: it logs the name of each step in order and keeps the arguments
// of the latest viewport and frustum, so a test can check both the sequence and the numbers.
class RecordingViewportGL : public GLMapViewportGL {
 public:
  void applyFixedState() override { calls.push_back("fixed state"); }
  void setViewport(int32_t x, int32_t y, int32_t width, int32_t height) override {
    calls.push_back("viewport");
    viewport[0] = x, viewport[1] = y, viewport[2] = width, viewport[3] = height;
  }
  void loadFrustum(float left, float right, float bottom, float top, float nearPlane, float farPlane) override {
    calls.push_back("frustum");
    frustum = {left, right, bottom, top, nearPlane, farPlane};
  }

  std::vector<std::string> calls;
  int viewport[4] = {};
  // Empty until loadFrustum has run, then six values in the order of its parameters.
  std::vector<float> frustum;
};

// Tangent of half the 45° vertical field of view, about 0.4142. A view 480 points high just fills
// that angle from 240 ÷ 0.4142 ≈ 579.4 points away, which is the camera distance expected below.
const double kTan22_5 = std::tan(22.5 * M_PI / 180.0);

TEST(GmCameraTest, RetinaViewportOf640By960) {
  RecordingViewportGL gl;
  ViewportTestWorld world(gl, 2.0f);
  float distance = 0.0f;
  GLMapSetViewport(world, 0, 0, 640, 960, &distance);

  // Density 2 turns 640 × 960 pixels into 320 × 480 points, so the centre lies at (160, 240). The
  // GL viewport further down stays in pixels.
  const GLMapViewGeometry& geometry = world.viewGeometry();
  EXPECT_EQ(geometry.viewWidth(), 320);
  EXPECT_EQ(geometry.viewHeight(), 480);
  EXPECT_EQ(geometry.viewCenterX(), 160);
  EXPECT_EQ(geometry.viewCenterY(), 240);
  EXPECT_NEAR(geometry.cameraDistance(), 579.4, 0.05);
  EXPECT_FLOAT_EQ(distance, geometry.cameraDistance());

  EXPECT_EQ(gl.calls, (std::vector<std::string>{"fixed state", "viewport", "frustum"}));
  EXPECT_EQ(world.camera().viewport(), (std::array<int32_t, 4>{0, 0, 640, 960}));
  EXPECT_FLOAT_EQ(world.camera().aspect(), 640.0f / 960.0f);
  EXPECT_FLOAT_EQ(world.camera().nearPlane(), 0.1f);
  EXPECT_FLOAT_EQ(world.camera().farPlane(), 2.0f * distance);
  EXPECT_FLOAT_EQ(world.camera().fieldOfView(), 45.0f);
  // Half the height of the near plane: 0.1 × 0.4142 ≈ 0.0414. The half width is this times the
  // aspect, 0.0414 × 640 ÷ 960 ≈ 0.0276.
  const float h = static_cast<float>(0.1 * kTan22_5);
  // An assertion rather than an expectation, because the lines below index the vector and must not
  // run on an empty one.
  ASSERT_EQ(gl.frustum.size(), 6u);
  EXPECT_NEAR(gl.frustum[0], -h * 640.0f / 960.0f, 1e-7);
  EXPECT_NEAR(gl.frustum[1], h * 640.0f / 960.0f, 1e-7);
  EXPECT_NEAR(gl.frustum[2], -h, 1e-7);
  EXPECT_NEAR(gl.frustum[3], h, 1e-7);
  EXPECT_FLOAT_EQ(gl.frustum[4], 0.1f);
  EXPECT_FLOAT_EQ(gl.frustum[5], 2.0f * distance);
}

TEST(GmCameraTest, UnchangedViewportKeepsTheFlags) {
  RecordingViewportGL gl;
  ViewportTestWorld world(gl, 2.0f);
  GLMapSetViewport(world, 0, 0, 640, 960, nullptr);
  EXPECT_EQ(world.sizeChanges, 1);
  // Clears whatever the first call left in the flags, so that a flag found set later can only come
  // from a later call.
  world.scaleChanged = world.positionChanged = false;

  GLMapSetViewport(world, 0, 0, 640, 960, nullptr);
  EXPECT_EQ(world.sizeChanges, 1);
  EXPECT_FALSE(world.positionChanged);
  EXPECT_FALSE(world.scaleChanged);
  // Two calls so far, with three recorded steps each.
  EXPECT_EQ(gl.calls.size(), 6u);  // the GL state is written on every call

  GLMapSetViewport(world, 0, 0, 960, 640, nullptr);  // turned to landscape
  EXPECT_EQ(world.sizeChanges, 2);
  EXPECT_TRUE(world.positionChanged);
  // The new width of 960 pixels at density 2.
  EXPECT_EQ(world.viewGeometry().viewWidth(), 480);
}

TEST(GmCameraTest, DensityOneKeepsPixelsAsPoints) {
  RecordingViewportGL gl;
  ViewportTestWorld world(gl, 1.0f);
  GLMapSetViewport(world, 0, 0, 320, 480, nullptr);
  EXPECT_EQ(world.viewGeometry().viewWidth(), 320);
  EXPECT_EQ(world.viewGeometry().viewHeight(), 480);
  // The comparison with the stored size must hold at density 1 as well, so this repeat is not
  // counted as a change.
  GLMapSetViewport(world, 0, 0, 320, 480, nullptr);
  EXPECT_EQ(world.sizeChanges, 1);
}

TEST(GmCameraTest, EmptyViewportKeepsAFiniteProjection) {
  RecordingViewportGL gl;
  ViewportTestWorld world(gl, 2.0f);
  // Width over height would be 0 ÷ 0 here, which is NaN, and a NaN in the projection would spread
  // to the positions computed with it.
  GLMapSetViewport(world, 0, 0, 0, 0, nullptr);
  for (const float value : gl.frustum) EXPECT_TRUE(std::isfinite(value));
  for (const float value : world.camera().projectionMatrix()) EXPECT_TRUE(std::isfinite(value));
}

// A 320 × 480 point view at the given level and camera.
GLMapViewGeometry viewAt(int level, float fraction, float rotation, float tilt) {
  GLMapViewGeometry geometry;
  geometry.setDensity(2.0f);
  // At density 2 these pixels make 320 × 480 points, with the centre of the screen at (160, 240).
  // The tests below take their screen positions from there.
  geometry.setViewSizeInPixels(640, 960);
  geometry.setLevel(level, fraction);
  geometry.setRotation(rotation);
  geometry.setTilt(tilt);
  return geometry;
}

TEST(GLMapViewGeometryTest, FlatViewAtLevel20MapsPointsToWorldUnits) {
  const GLMapViewGeometry view = viewAt(20, 1.0f, 0.0f, 0.0f);
  const int32_t cx = view.centerX(), cy = view.centerY();
  // At level 20 with fraction 1 a point on screen is one world unit, so x = 170, 10 points right
  // of the centre, lands 10 units east.
  EXPECT_EQ(view.screenToMap(170.0f, 240.0f), (_ZGMapPoint{cx + 10, cy}));
  EXPECT_EQ(view.screenToMap(160.0f, 230.0f), (_ZGMapPoint{cx, cy - 10}));  // up is north
  float x = 0, y = 0;
  view.mapToScreen({cx + 10, cy + 20}, &x, &y);
  EXPECT_FLOAT_EQ(x, 170.0f);
  EXPECT_FLOAT_EQ(y, 260.0f);
}

TEST(GLMapViewGeometryTest, LevelAndFractionScaleTheDistances) {
  const GLMapViewGeometry view = viewAt(18, 1.25f, 0.0f, 0.0f);  // 4 ÷ 1.25 units a point
  // 10 points right of the centre × 3.2 units a point = 32 units. Each level below 20 doubles the
  // units, so level 18 has 4 before the fraction divides them.
  EXPECT_EQ(view.screenToMap(170.0f, 240.0f).x - view.centerX(), 32);
}

TEST(GLMapViewGeometryTest, RotationTurnsTheViewAboutItsCentre) {
  const GLMapViewGeometry view = viewAt(20, 1.0f, 90.0f, 0.0f);
  const int32_t cx = view.centerX(), cy = view.centerY();
  // Turned by 90°, the screen's right points north and its top west.
  EXPECT_EQ(view.screenToMap(170.0f, 240.0f), (_ZGMapPoint{cx, cy - 10}));
  EXPECT_EQ(view.screenToMap(160.0f, 230.0f), (_ZGMapPoint{cx - 10, cy}));
  // The quarter turn swaps the sides of the 320 × 480 view: 480 units wide and 320 high. The
  // margin of 1 allows for corners cut to whole units.
  const GLMapVisibleRect rect = view.visibleRect();
  EXPECT_NEAR(rect.maxX - rect.minX, 480, 1);
  EXPECT_NEAR(rect.maxY - rect.minY, 320, 1);
}

TEST(GLMapViewGeometryTest, VisibleRectOfAFlatView) {
  const GLMapViewGeometry view = viewAt(20, 1.0f, 0.0f, 0.0f);
  const GLMapVisibleRect rect = view.visibleRect();
  // One unit a point again, so the rectangle reaches half the view size, 160 and 240, to each side
  // of the centre.
  EXPECT_EQ(rect.minX, view.centerX() - 160);
  EXPECT_EQ(rect.maxX, view.centerX() + 160);
  EXPECT_EQ(rect.minY, view.centerY() - 240);
  EXPECT_EQ(rect.maxY, view.centerY() + 240);
}

TEST(GLMapViewGeometryTest, TiltedViewSeesFartherAtTheTop) {
  const GLMapViewGeometry view = viewAt(16, 1.0f, 0.0f, 45.0f);
  const _ZGMapPoint topLeft = view.screenToMap(0, 0), topRight = view.screenToMap(320, 0);
  const _ZGMapPoint bottomLeft = view.screenToMap(0, 480), bottomRight = view.screenToMap(320, 480);
  // The tilt makes the visible ground a trapezoid: the top edge lies farther from the camera, so
  // the same 320 points span more units there than at the bottom.
  EXPECT_GT(topRight.x - topLeft.x, bottomRight.x - bottomLeft.x);
  EXPECT_GT(view.centerY() - topLeft.y, bottomLeft.y - view.centerY());
  // The centre stays where it is.
  EXPECT_EQ(view.screenToMap(160, 240), (_ZGMapPoint{view.centerX(), view.centerY()}));
}

TEST(GLMapViewGeometryTest, ScreenToMapToScreenRoundTrip) {
  struct Case {
    int level;
    float fraction;
    float rotation;
  };
  // The cases mix coarse and fine levels, fractions on both sides of 1, and rotations in different
  // quadrants, one of them just short of a full turn.
  const Case cases[] = {{12, 1.0f, 0.0f}, {16, 1.25f, 30.0f}, {18, 0.8f, 200.0f}, {19, 1.5f, 359.5f}};
  for (const Case& c : cases) {
    for (float tilt = 0.0f; tilt <= 45.0f; tilt += 5.0f) {
      const GLMapViewGeometry view = viewAt(c.level, c.fraction, c.rotation, tilt);
      // Truncating to whole world units moves a point by at most this much on screen (a point
      // near the bottom of a tilted view is drawn up to √2 times larger).
      const double tolerance = 2.0 * c.fraction / view.unitsPerPoint() * 1.5;
      for (float y = 0.0f; y <= 480.0f; y += 48.0f) {
        for (float x = 0.0f; x <= 320.0f; x += 40.0f) {
          float backX = 0, backY = 0;
          // The map point is in whole units, so the way back cannot hit x and y exactly. How far
          // it misses depends on the units a point covers, hence a tolerance worked out for each
          // view.
          view.mapToScreen(view.screenToMap(x, y), &backX, &backY);
          EXPECT_NEAR(backX, x, tolerance) << c.level << " tilt " << tilt << " at " << x << "," << y;
          EXPECT_NEAR(backY, y, tolerance) << c.level << " tilt " << tilt << " at " << x << "," << y;
        }
      }
    }
  }
}

// The conversions must agree with what OpenGL draws: project map content through the frame's
// model-view and the camera's frustum, as the drawing does, and compare.
TEST(GLMapViewGeometryTest, ConversionsAgreeWithTheProjectionThatDraws) {
  RecordingViewportGL gl;
  ViewportTestWorld world(gl, 2.0f);
  GLMapSetViewport(world, 0, 0, 640, 960, nullptr);
  GLMapViewGeometry& view = world.viewGeometry();
  // Set after the viewport call, so the size and density come from the world while level, tilt and
  // rotation are chosen here.
  view.setLevel(17, 1.1f);
  for (const float tilt : {0.0f, 20.0f, 45.0f}) {
    view.setTilt(tilt);
    view.setRotation(37.0f);
    // Read again for each tilt, after tilt and rotation are set, since the matrix depends on both.
    const auto modelView = view.frameModelView();
    const auto viewport = world.camera().viewport();
    const int viewportArray[4] = {viewport[0], viewport[1], viewport[2], viewport[3]};
    for (const _ZGMapPoint offset : {_ZGMapPoint{0, 0}, _ZGMapPoint{300, 0}, _ZGMapPoint{-200, 500},
                                     _ZGMapPoint{400, -600}}) {
      const _ZGMapPoint point{view.centerX() + offset.x, view.centerY() + offset.y};
      // Drawn content is measured in points from the view centre, so the offsets in world units
      // are divided by this before projection.
      const double units = view.unitsPerPoint();
      float wx = 0, wy = 0, wz = 0;
      // The y offset is negated because map y grows to the south while y in the drawing grows to
      // the north. The content lies on the ground plane, so z is 0.
      ProjectPoint(modelView.data(), viewportArray, world.camera().projectionMatrix().data(),
                   static_cast<float>(offset.x / units), static_cast<float>(-offset.y / units), 0.0f, &wx, &wy,
                   &wz);
      float sx = 0, sy = 0;
      view.mapToScreen(point, &sx, &sy);
      // Window coordinates are pixels counted from the bottom left. Halving them gives points at
      // density 2, and taking wy from the height of 960 first makes y run downwards as on screen.
      EXPECT_NEAR(sx, wx / 2.0f, 0.01) << "tilt " << tilt;
      EXPECT_NEAR(sy, (960.0f - wy) / 2.0f, 0.01) << "tilt " << tilt;
    }
  }
}

}  // namespace
