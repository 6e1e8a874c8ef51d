#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "map/engine/matrix4.hpp"
#include "platform/gl/gles.hpp"
#include "streetview/engine/es_renderer.hpp"
#include "streetview/engine/sv_projection.hpp"
#include "streetview/engine/world.hpp"
#include "tests/platform/gl/gl_test_support.hpp"
#include "tests/streetview/engine/gl/engine_test_support.hpp"

namespace {

class CameraTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::GLContext::clearCurrent(); }

  // The view of a phone held upright: 320 x 480 points.
  static void layOut(World& world, int width, int height) { svtest::layOutWorld(world, width, height); }
};

TEST_F(CameraTest, BaseFieldOfViewAndRetina) {
  VURN_REQUIRE_GL_CONTEXT(context);
  World plain(false, false), retina(true, false);
  layOut(plain, 320, 480);
  layOut(retina, 640, 960);
  EXPECT_EQ(plain.GetCamera().BaseFieldOfView(), 78.0f);
  EXPECT_EQ(retina.GetCamera().BaseFieldOfView(), 78.0f);
  EXPECT_EQ(plain.GetCamera().FieldOfView(), 78.0f);
  EXPECT_FLOAT_EQ(plain.GetCamera().Aspect(), 320.0f / 480.0f);
  EXPECT_DOUBLE_EQ(plain.GetCamera().ZoomScale(), 1.0);
  EXPECT_FLOAT_EQ(retina.GetCamera().ScreenScale(), 480.0f / 300.0f);
}

TEST_F(CameraTest, PitchClamps) {
  VURN_REQUIRE_GL_CONTEXT(context);
  struct Case {
    const char* name;
    int zoomLevel;  // -1: before the first viewport (field of view 0)
    double start, delta, expected;
  };
  const Case cases[] = {
      {"up by 100 at level 0 stops at 10", 0, 0, 100, 10},
      {"down by 200 stops at -90", 0, 0, -200, -90},
      {"within range", 0, 5, -20, -15},
      {"before any viewport the ceiling is 10", -1, 0, 50, 10},
      {"narrowest zoom lets the pitch reach 33.3", 2, 0, 100, 78 * 10 / (78 * 0.3f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world(false, false);
    Camera& camera = world.GetCamera();
    if (c.zoomLevel >= 0) {
      layOut(world, 320, 480);
      if (c.zoomLevel == 2) camera.ZoomBy(-1000);
      ASSERT_EQ(camera.ZoomLevel(), c.zoomLevel);
    }
    camera.SetPitch(c.start);
    camera.AddPitch(c.delta);
    EXPECT_NEAR(camera.Pitch(), c.expected, 1e-4);
    EXPECT_NEAR(camera.ClampPitch(c.start + c.delta), c.expected, 1e-4);
  }
}

TEST_F(CameraTest, YawWraps) {
  const std::pair<double, double> cases[] = {{365.5, 5.5}, {-365.5, -5.5}, {720, 0},      {359.75, 359.75},
                                             {-0.5, -0.5}, {1080.25, 0.25}, {-719.5, -359.5}};
  for (const auto& [value, expected] : cases) EXPECT_DOUBLE_EQ(Camera::WrapYaw(value), expected) << value;
  World world(false, false);
  world.GetCamera().SetYaw(350);
  EXPECT_TRUE(world.GetCamera().Changed());
  world.GetCamera().AddYaw(20.5);
  EXPECT_DOUBLE_EQ(world.GetCamera().Yaw(), 10.5);
}

TEST_F(CameraTest, ZoomLevelsAndSteps) {
  VURN_REQUIRE_GL_CONTEXT(context);
  World world(false, false);
  layOut(world, 320, 480);
  Camera& camera = world.GetCamera();
  EXPECT_FLOAT_EQ(camera.ZoomInStep(), 78 * (0.7f - 1.0f));
  EXPECT_EQ(camera.ZoomOutStep(), 0);  // level 0: no zoom animation
  camera.ZoomBy(-1000);
  EXPECT_FLOAT_EQ(camera.FieldOfView(), 78 * 0.3f);
  EXPECT_EQ(camera.ZoomLevel(), 2);
  EXPECT_TRUE(camera.IsMaxZoom());
  EXPECT_EQ(camera.ZoomInStep(), 0);
  EXPECT_FLOAT_EQ(camera.ZoomOutStep(), 78 - 78 * 0.3f);
  EXPECT_GT(camera.ZoomScale(), 3.0);
  camera.ZoomBy(1000);
  EXPECT_EQ(camera.FieldOfView(), 78);
  EXPECT_EQ(camera.ZoomLevel(), 0);

  struct Case {
    float fieldOfView;
    int level;
  };
  const float base = 78;
  for (const Case& c : {Case{base, 0}, Case{base * 0.85f, 0}, Case{base * 0.84f, 1}, Case{base * 0.7f, 1},
                        Case{base * 0.5f, 1}, Case{base * 0.49f, 2}, Case{base * 0.2f, 2}}) {
    camera.NearestZoomLevel(c.fieldOfView);
    EXPECT_EQ(camera.ZoomLevel(), c.level) << c.fieldOfView;  // halfway (0.85, 0.5) keeps the lower level
  }
  camera.ResetZoom();
  EXPECT_EQ(camera.ZoomLevel(), 0);
  EXPECT_EQ(camera.FieldOfView(), 78);
}

// The direction in the scene under a view point, with the camera's pitch and yaw applied as the
// frame applies them (rotate by the pitch about X, then by the yaw about Y).
void sceneDirection(const Camera& camera, float x, float y, float out[3]) {
  int32_t viewport[4];
  float projection[16], identity[16], eye[3];
  Camera::GetViewport(viewport);
  Camera::GetProjectionMatrix(projection);
  Matrix4Identity(identity);
  const float scale = camera.IsRetina() ? 2.0f : 1.0f;
  SVPickRay(x * scale, y * scale, identity, viewport, projection, eye);
  const float length = std::sqrt(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]);
  for (float& v : eye) v /= length;
  // scene = RotY(-yaw) · RotX(-pitch) · eye
  float rx[16], ry[16], m[16];
  constexpr float kRadians = 3.14159265f / 180;
  Matrix4RotateX(static_cast<float>(-camera.Pitch()) * kRadians, rx);
  Matrix4RotateY(static_cast<float>(-camera.Yaw()) * kRadians, ry);
  Matrix4Multiply(ry, rx, m);
  for (int i = 0; i < 3; ++i) out[i] = m[i] * eye[0] + m[4 + i] * eye[1] + m[8 + i] * eye[2];
}

double angleBetweenDegrees(const float a[3], const float b[3]) {
  const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  return std::acos(std::min(1.0, std::max(-1.0, dot))) * 180 / 3.141592653589793;
}

// ZoomAt turns the camera so that the scene point under the finger stays under it. It corrects
// yaw and pitch each by its own angle, which is exact on the view's axes when the view is level
// and close elsewhere: within 2.5° at the corners, where a plain zoom would move the point by
// three times that or more.
TEST_F(CameraTest, ZoomAtKeepsTheRayUnderTheFinger) {
  VURN_REQUIRE_GL_CONTEXT(context);
  struct Case {
    const char* name;
    bool retina;
    double pitch;
    float delta;
    float x, y;  // view points
    double maximumDegrees;
  };
  const Case cases[] = {
      {"zoom in at the centre", false, 0, -20, 160, 240, 0.05},
      {"zoom in right of centre, level", false, 0, -20, 300, 240, 0.05},
      {"zoom in above centre, level", false, 0, -20, 160, 40, 0.05},
      {"zoom in right of centre, looking down", false, 5, -20, 300, 240, 0.5},
      {"zoom in at a corner", false, 3, -30, 20, 460, 2.5},
      {"zoom out at a corner", false, 3, 15, 300, 30, 2.5},
      {"retina, zoom in off centre", true, 3, -20, 250, 120, 2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world(c.retina, false), plain(c.retina, false);
    for (World* w : {&world, &plain}) {
      layOut(*w, c.retina ? 640 : 320, c.retina ? 960 : 480);
      if (c.delta > 0) w->GetCamera().ZoomBy(-40);
      w->GetCamera().SetPitch(c.pitch);
      w->GetCamera().SetYaw(30);
    }
    Camera& camera = world.GetCamera();
    float before[3], after[3], drifted[3];
    sceneDirection(camera, c.x, c.y, before);
    const float fieldOfView = camera.FieldOfView();
    camera.ZoomAt(c.delta, c.x, c.y);
    EXPECT_NE(camera.FieldOfView(), fieldOfView);
    sceneDirection(camera, c.x, c.y, after);
    EXPECT_LE(angleBetweenDegrees(before, after), c.maximumDegrees);
    // The same zoom without the correction, for scale (the projection is GL state: reload it).
    plain.GetCamera().ZoomBy(c.delta);
    sceneDirection(plain.GetCamera(), c.x, c.y, drifted);
    if (c.x != 160 || c.y != 240) {
      EXPECT_GE(angleBetweenDegrees(before, drifted), 3 * c.maximumDegrees);
    }
  }
}

TEST_F(CameraTest, RotateByZeroMakesNoCall) {
  VURN_REQUIRE_GL_CONTEXT(context);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  Camera::Rotate(0, 0, 0, 0);  // a zero axis would be an error if it reached GL
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  Camera::Rotate(90, 0, 1, 0);
  float m[16];
  Camera::GetModelViewMatrix(m);
  EXPECT_NEAR(m[8], 1, 1e-6);  // x of the rotated z axis
}

}  // namespace
