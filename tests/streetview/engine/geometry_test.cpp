#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "streetview/engine/sv_calendar.hpp"
#include "streetview/engine/sv_functions.hpp"
#include "streetview/engine/sv_map_plane.hpp"
#include "streetview/engine/sv_projection.hpp"

namespace {

TEST(SVMapPlaneTest, BearingsAndHeadings) {
  struct Case {
    double x2, y2;
    double bearing;
    double heading;
  };
  const Case cases[] = {
      {0, 1, 360, 0},   {1, 0, 90, 90},    {0, -1, 180, 180}, {-1, 0, 270, -90},
      {1, 1, 45, 45},   {-1, -1, 225, 225}, {1, -1, 135, 135}, {-1, 1, 315, -45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x2) + "," + std::to_string(c.y2));
    double bearing = 0, heading = 0;
    SVCompassBearing(0, 0, c.x2, c.y2, &bearing);
    SVHeadingAngle(0, 0, c.x2, c.y2, &heading);
    EXPECT_NEAR(bearing, c.bearing, 1e-9);
    EXPECT_NEAR(heading, c.heading, 1e-9);
  }
  double heading = -1;
  SVHeadingAngle(5, 5, 5, 5, &heading);
  EXPECT_EQ(heading, 0);
  double distance = 0;
  SVDistance(0, 0, 3, 4, &distance);
  EXPECT_EQ(distance, 5);
  float ground[3];
  SVGroundVector(10, 20, 4, 5, ground);
  EXPECT_FLOAT_EQ(ground[0], 6);
  EXPECT_FLOAT_EQ(ground[1], 0);
  EXPECT_FLOAT_EQ(ground[2], -15);  // 15 m north is 15 units towards -z
}

TEST(SVMapPlaneTest, DirectionNames) {
  struct Case {
    float angle;
    const char* name;
    int sector;
  };
  const Case cases[] = {{22.9f, "北", 0}, {23, "东北", 1}, {90, "东", 2},  {180, "南", 4},
                        {337, "西北", 7}, {338, "北", 0},  {-23, "西北", 7}, {400, "北", 0}};
  for (const Case& c : cases) {
    int sector = -1;
    EXPECT_STREQ(SVDirectionName(c.angle, &sector), c.name) << c.angle;
    EXPECT_EQ(sector, c.sector) << c.angle;
  }
}

TEST(SVFunctionsTest, PowersOfTwoAndLittleEndian) {
  const std::pair<float, int> cases[] = {{5.5f, 8}, {64, 64}, {1, 1}, {0, 0}, {0.9f, 0}, {100, 128},
                                         {60, 64},  {-3, 0},  {1e12f, 0}};
  for (const auto& [value, expected] : cases) EXPECT_EQ(SVNextPowerOfTwo(value), expected) << value;
  const uint8_t bytes[] = {0xff, 0x01, 0x02, 0x03, 0x84};
  EXPECT_EQ(SVReadInt32LE(bytes, 1), static_cast<int32_t>(0x84030201));
}

TEST(SVFunctionsTest, Easing) {
  EXPECT_DOUBLE_EQ(SVEaseInQuad(50, 10, 4, 100), 11);
  EXPECT_DOUBLE_EQ(SVEaseOutQuad(50, 10, 4, 100), 13);
  EXPECT_DOUBLE_EQ(SVEaseInQuart(50, 0, 16, 100), 1);
  EXPECT_DOUBLE_EQ(SVEaseOutQuad(100, 0, 7, 100), 7);
}

TEST(SVCalendarTest, DatesRoundTripAndCompare) {
  SVDate now;
  SVNowDate(&now);
  EXPECT_EQ(SVTimeFromDate(now), now.seconds);
  SVDate a, b;
  SVDateFromTime(&a, 1600000000);
  SVDateFromTime(&b, 1600000001);
  EXPECT_EQ(SVCompareDates(a, b), -1);
  EXPECT_EQ(SVCompareDates(b, a), 1);
  EXPECT_EQ(SVCompareDates(a, a), 0);
  EXPECT_EQ(SVTimeFromDate(a), 1600000000);
  SVDate sameFields = a;
  sameFields.seconds += 5;  // the seconds decide when the calendar fields agree
  EXPECT_EQ(SVCompareDates(sameFields, a), 1);
}

// The projection glFrustumf makes: a symmetric 90° view with near 1 and far 100.
void frustum(float out[16], float nearPlane = 1, float farPlane = 100) {
  for (int i = 0; i < 16; ++i) out[i] = 0;
  out[0] = 1;
  out[5] = 1;
  out[10] = -(farPlane + nearPlane) / (farPlane - nearPlane);
  out[11] = -1;
  out[14] = -2 * farPlane * nearPlane / (farPlane - nearPlane);
}

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const int kViewport[4] = {0, 0, 200, 200};

TEST(SVProjectionTest, ProjectAndUnprojectAreInverse) {
  float projection[16];
  frustum(projection);
  float window[3];
  SVProject(kIdentity, kViewport, projection, 0.5f, -0.25f, -2, window);
  EXPECT_NEAR(window[0], 125, 1e-3);  // x / -z = 0.25: a quarter of the half-width right
  EXPECT_NEAR(window[1], 87.5, 1e-3);  // counted from the bottom
  float back[3];
  SVUnproject(window[0], 200 - window[1], window[2], kIdentity, kViewport, projection, back);
  EXPECT_NEAR(back[0], 0.5f, 1e-3);
  EXPECT_NEAR(back[1], -0.25f, 1e-3);
  EXPECT_NEAR(back[2], -2, 1e-3);
  float ray[3];
  SVPickRay(100, 100, kIdentity, kViewport, projection, ray);
  EXPECT_NEAR(ray[0], 0, 1e-4);
  EXPECT_NEAR(ray[1], 0, 1e-4);
  EXPECT_LT(ray[2], 0);
  float transformed[3];
  SVTransformPoint(1, 2, 3, kIdentity, transformed);
  EXPECT_FLOAT_EQ(transformed[2], 3);
}

TEST(SVProjectionTest, SingularProjectionUnprojectsToZero) {
  const float singular[16] = {};
  float out[3] = {7, 7, 7};
  testing::internal::CaptureStdout();
  SVUnproject(10, 10, 0.5f, kIdentity, kViewport, singular, out);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "unProject fail\n");
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 0);
}

TEST(SVProjectionTest, TriangleContainsAndArea) {
  SVTriangle triangle;
  const float v[9] = {0, 0, 0, 4, 0, 0, 0, 3, 0};
  triangle.Set(v);
  EXPECT_FLOAT_EQ(triangle.Area(), 6);
  const float vertex[3] = {4, 0, 0};
  const float inside[3] = {1, 1, 0};
  const float onEdge[3] = {2, 0, 0};
  const float barelyOutside[3] = {2, -0.0004f, 0};
  const float outside[3] = {2, -0.01f, 0};
  EXPECT_TRUE(triangle.Contains(vertex));
  EXPECT_TRUE(triangle.Contains(inside));
  EXPECT_TRUE(triangle.Contains(onEdge));
  EXPECT_TRUE(triangle.Contains(barelyOutside));  // the area difference stays under 0.001
  EXPECT_FALSE(triangle.Contains(outside));
  float normal[3];
  SVTriangleNormal(v, normal);
  EXPECT_FLOAT_EQ(normal[2], 12);
  const float plane[3] = {0, 0, 0};
  const float along[3] = {1, 0, 0};
  const float origin[3] = {0, 0, 5};
  float hit[3];
  EXPECT_FALSE(SVIntersectRayPlane(normal, plane, along, origin, hit));  // parallel
}

// A unit cube around the eye (each face two triangles, split along one diagonal) seen through a
// 120° view with an identity model-view. The picking line runs through the eye, so it crosses the
// cube twice: the triangle straight ahead and the one diametrically behind are hit, no other.
TEST(SVProjectionTest, PickingRaysHitTheTrianglesOfAUnitCube) {
  float projection[16];
  frustum(projection, 0.1f, 10);
  projection[0] = projection[5] = 0.57735027f;  // 1 / tan(60°)
  // Faces by corners a, b, c, d; triangles (a, b, c) and (a, c, d).
  const float h = 0.5f;
  const float faces[6][4][3] = {
      {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h}},  // front (ahead): 0 lower right, 1 upper left
      {{h, -h, h}, {-h, -h, h}, {-h, h, h}, {h, h, h}},      // back: 2 x + y < 0, 3 x + y > 0
      {{-h, -h, h}, {h, -h, h}, {h, -h, -h}, {-h, -h, -h}},  // floor: 4 x + z > 0, 5 x + z < 0
      {{h, -h, -h}, {h, -h, h}, {h, h, h}, {h, h, -h}},      // right: 6 y < z, 7 y > z
      {{-h, h, -h}, {h, h, -h}, {h, h, h}, {-h, h, h}},      // ceiling: 8 z < x, 9 z > x
      {{-h, -h, h}, {-h, -h, -h}, {-h, h, -h}, {-h, h, h}},  // left: 10 y + z < 0, 11 y + z > 0
  };
  SVTriangle triangles[12];
  for (int f = 0; f < 6; ++f) {
    const float* a = faces[f][0];
    const float* b = faces[f][1];
    const float* c = faces[f][2];
    const float* d = faces[f][3];
    const float first[9] = {a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]};
    const float second[9] = {a[0], a[1], a[2], c[0], c[1], c[2], d[0], d[1], d[2]};
    triangles[2 * f].Set(first);
    triangles[2 * f + 1].Set(second);
  }
  struct Case {
    const char* name;
    float x, y;  // window point, y from the top
    int ahead;
    int behind;
  };
  const Case cases[] = {
      {"front, right of centre and low", 130, 115, 0, 2},
      {"front, left of centre and high", 70, 85, 1, 3},
      {"down at the floor", 100, 190, 5, 9},
      {"across at the right wall", 190, 100, 7, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(SVPickTriangle(c.x, c.y, kViewport, projection, triangles[i]), i == c.ahead || i == c.behind)
          << "triangle " << i;
    }
  }
}

}  // namespace
