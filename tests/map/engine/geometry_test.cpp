/*
 * Checks the free functions for matrices, frustum planes, projection, distances, overlaps, line
 * simplification and name hashes against values worked out by hand or fixed in tables. Most tests
 * run one function over a table of cases and print the name or input of a failing one. The
 * functions share no state, so the tests do not depend on each other; the helpers transform and
 * simplify only bring results into a form that can be compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

#include "map/engine/frustum.hpp"
#include "map/engine/geometry.hpp"
#include "map/engine/matrix4.hpp"

namespace {

// Multiplies a column-major matrix, as OpenGL stores it, by a column vector: the entry for row and
// column k is m[4 * k + row], so a translation sits in elements 12 to 14. The two arrays must
// differ, since out is cleared while in is still being read.
void transform(const float m[16], const float in[4], float out[4]) {
  for (int row = 0; row < 4; ++row) {
    out[row] = 0;
    for (int k = 0; k < 4; ++k) out[row] += m[4 * k + row] * in[k];
  }
}

TEST(MatrixTest, BuildersAndProductActOnPoints) {
  struct Case {
    const char* name;
    float matrix[16];
    float in[4];
    float expected[4];
  };
  std::vector<Case> cases(5);
  const float scale[3] = {2, 3, 4}, offset[3] = {10, 20, 30};
  cases[0] = {"identity", {}, {1, 2, 3, 1}, {1, 2, 3, 1}};
  Matrix4Identity(cases[0].matrix);
  cases[1] = {"scale", {}, {1, 1, 1, 1}, {2, 3, 4, 1}};
  Matrix4Scale(scale, cases[1].matrix);
  // A positive quarter turn about x takes +y to +z; the one about y below takes +x to −z. Both
  // follow the right-hand rule.
  cases[2] = {"rotate x a quarter", {}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  Matrix4RotateX(std::numbers::pi_v<float> / 2, cases[2].matrix);
  cases[3] = {"rotate y a quarter", {}, {1, 0, 0, 1}, {0, 0, -1, 1}};
  Matrix4RotateY(std::numbers::pi_v<float> / 2, cases[3].matrix);
  // translate x scale: scale first, then move.
  float translate[16], scaling[16];
  Matrix4Translate(offset, translate);
  Matrix4Scale(scale, scaling);
  // Scaling first gives (2, 3, 4), and moving by (10, 20, 30) then gives (12, 23, 34). The other
  // order would give (22, 63, 124).
  cases[4] = {"translate x scale", {}, {1, 1, 1, 1}, {12, 23, 34, 1}};
  Matrix4Multiply(translate, scaling, cases[4].matrix);
  for (const Case& c : cases) {
    float out[4];
    transform(c.matrix, c.in, out);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-5) << c.name << " [" << i << "]";
  }
  // The product may write over an operand.
  float a[16];
  Matrix4Translate(offset, a);
  // If the product were written straight into a, later entries would be computed from overwritten
  // ones.
  Matrix4Multiply(a, scaling, a);
  EXPECT_FLOAT_EQ(a[12], 10);
  EXPECT_FLOAT_EQ(a[0], 2);
}

TEST(FrustumTest, PlanesOfTheUnitCubeAndPointSets) {
  float identity[16];
  Matrix4Identity(identity);
  float planes[6][4];
  // A plane is four numbers a, b, c, d, and a point is inside where ax + by + cz + d > 0. With the
  // identity the planes bound the cube from −1 to 1, so plane 0 reads x + 1 > 0.
  FrustumExtractPlanes(identity, planes);
  EXPECT_FLOAT_EQ(planes[0][0], 1);  // x >= -1
  EXPECT_FLOAT_EQ(planes[0][3], 1);
  EXPECT_FLOAT_EQ(planes[1][0], -1);  // x <= 1
  struct Case {
    const char* name;
    std::vector<float> points;
    int expected;
  };
  // A set fails only if some single plane has all its points outside. The last case passes though
  // neither corner is in the cube, as each plane has one of them inside. The point (1, 0, 0) gives
  // −1 + 1 = 0, which is not greater than 0.
  const std::vector<Case> cases = {
      {"inside", {0, 0, 0}, 1},
      {"quad straddling x = 1", {0.5f, 0, 0, 1.5f, 0, 0, 1.5f, 0.5f, 0, 0.5f, 0.5f, 0}, 1},
      {"quad beyond x = 1", {1.5f, 0, 0, 2, 0, 0, 2, 0.5f, 0, 1.5f, 0.5f, 0}, 0},
      {"on the plane counts as outside", {1, 0, 0}, 0},
      {"corners on both sides of the cube", {-2, -2, 0, 2, 2, 0}, 1},
  };
  for (const Case& c : cases) {
    // The count passed is the number of floats, three for each point.
    EXPECT_EQ(FrustumTestPoints(planes, c.points.data(), static_cast<int>(c.points.size())), c.expected) << c.name;
  }
}

TEST(ProjectPointTest, WindowCoordinates) {
  float identity[16];
  Matrix4Identity(identity);
  const int viewport[4] = {10, 20, 100, 50};
  float x, y, z;
  // From −1…1 to the viewport: x = 10 + 1.5 ÷ 2 × 100 = 85, y = 20 + 0.5 ÷ 2 × 50 = 32.5, and z =
  // (0 + 1) ÷ 2 = 0.5.
  ProjectPoint(identity, viewport, identity, 0.5f, -0.5f, 0.0f, &x, &y, &z);
  EXPECT_FLOAT_EQ(x, 85);
  EXPECT_FLOAT_EQ(y, 32.5f);
  EXPECT_FLOAT_EQ(z, 0.5f);
  float flat[16];
  Matrix4Identity(flat);
  flat[15] = 0;  // w of every point becomes 0
  // Dividing by a w of 0 has no result, so all three outputs are set to 0. They still hold the
  // values of the call before, which shows that they are written.
  ProjectPoint(identity, viewport, flat, 1, 2, 3, &x, &y, &z);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(z, 0);
}

TEST(SegmentDistanceTest, Cases) {
  struct Case {
    const char* name;
    double p1[2], p2[2], t[2];
    double expected;
  };
  // The two cases beyond an end lie 3 along and 4 across from it, so the distance is 5 to the end
  // and not 4 to the line extended.
  const Case cases[] = {
      {"on an end", {0, 0}, {10, 0}, {0, 0}, 0},
      {"degenerate segment", {3, 3}, {3, 3}, {3, 7}, 4},
      {"beyond p1", {0, 0}, {10, 0}, {-3, 4}, 5},
      {"beyond p2", {0, 0}, {10, 0}, {13, 4}, 5},
      {"above the middle", {0, 0}, {10, 0}, {5, 2}, 2},
      {"on the segment", {0, 0}, {10, 0}, {4, 0}, 0},
  };
  for (const Case& c : cases) {
    double distance = -1;
    SegmentDistance(c.p1, c.p2, c.t, &distance);
    EXPECT_NEAR(distance, c.expected, 1e-6) << c.name;
  }
}

TEST(RectsOverlapTest, TouchingIsNotOverlapping) {
  struct Case {
    int x2, y2;
    int expected;
  };
  // Both squares have sides of 10, so an offset of 10 shares just an edge, while 9 still overlaps
  // by one unit.
  for (const Case c : {Case{5, 5, 1}, Case{10, 0, 0}, Case{-10, 0, 0}, Case{0, 10, 0}, Case{0, -10, 0}, Case{9, 9, 1},
                       Case{-9, -9, 1}, Case{20, 20, 0}}) {
    EXPECT_EQ(RectsOverlap(0, 0, 10, 10, c.x2, c.y2, 10, 10), c.expected) << c.x2 << "," << c.y2;
  }
}

// Sorts the kept indices, so the expected lists do not depend on the order in which DouglasPeucker
// finds them.
std::vector<int> simplify(const std::vector<double>& points, double tolerance) {
  CQArray<int> indices;
  DouglasPeucker(indices, points, tolerance);
  std::vector<int> out(indices.data(), indices.data() + indices.size());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(DouglasPeuckerTest, KeepsTheShape) {
  struct Case {
    const char* name;
    std::vector<double> points;
    double tolerance;
    std::vector<int> expected;
  };
  // Points are x, y pairs and the results are point indices. The bump of 0.05 is below the
  // tolerance of 0.1 and goes. The closed ring leaves out index 4, which repeats point 0, and a
  // line of equal points gives index 0 twice.
  const std::vector<Case> cases = {
      {"collinear", {0, 0, 1, 1, 2, 2}, 0.1, {0, 2}},
      {"a corner", {0, 0, 5, 0, 5, 5}, 0.1, {0, 1, 2}},
      {"a bump within tolerance", {0, 0, 5, 0.05, 10, 0}, 0.1, {0, 2}},
      {"closed ring", {0, 0, 10, 0, 10, 10, 0, 10, 0, 0}, 0.1, {0, 1, 2, 3}},
      {"all one point", {3, 3, 3, 3, 3, 3}, 0.1, {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(simplify(c.points, c.tolerance), c.expected) << c.name;
}

TEST(NameHashTest, KnownValues) {
  struct Case {
    std::string_view text;
    int32_t hash1, hash2;
  };
  // Both hashes return the byte itself for a single character and part from the second one on;
  // empty text gives 0.
  for (const Case c : {Case{"a", 97, 97}, Case{"ab", 12805, 2147284991}, Case{"compass.png", 1680857957, 652622404},
                       Case{"", 0, 0}}) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.text.data());
    EXPECT_EQ(NameHash1(bytes, c.text.size()), c.hash1) << c.text;
    EXPECT_EQ(NameHash2(bytes, c.text.size()), c.hash2) << c.text;
  }
}

}  // namespace
