#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "map/engine/vertex_array_holder.hpp"

namespace {

struct Triangle {
  Point p[3];
  float s[3];
  float t[3];
};

// Tessellates and collects the triangles the batches would draw.
std::vector<Triangle> build(const std::vector<Point>& points, double weight, PolylineOptions options = {},
                            bool selected = true, bool plain = false, std::vector<Color> colours = {}) {
  if (colours.empty()) colours.assign(points.size(), Color{1, 0, 0, 1});
  std::vector<Triangle> out;
  const vertex_array_holder::Sink sink = [&](const vertex_array_holder& batch) {
    EXPECT_EQ(batch.mode(), vertex_array_holder::Triangles);
    for (int i = 0; i + 2 < batch.count(); i += 3) {
      Triangle t;
      for (int k = 0; k < 3; ++k) {
        t.p[k] = {batch.vertices()[2 * (i + k)], batch.vertices()[2 * (i + k) + 1]};
        t.s[k] = batch.texCoords()[2 * (i + k)];
        t.t[k] = batch.texCoords()[2 * (i + k) + 1];
      }
      out.push_back(t);
    }
  };
  tessellate(points.data(), colours.data(), weight, static_cast<int>(points.size()), options, 3, selected, plain, sink);
  return out;
}

double area(const Triangle& t) { return 0.5 * (t.p[1] - t.p[0]).cross(t.p[2] - t.p[0]); }

double distanceToPolyline(Point p, const std::vector<Point>& line) {
  double best = 1e300;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const Point a = line[i], b = line[i + 1], ab = b - a;
    const double len2 = ab.dot(ab);
    const double k = len2 > 0 ? std::clamp((p - a).dot(ab) / len2, 0.0, 1.0) : 0.0;
    best = std::min(best, (p - (a + ab * k)).length());
  }
  return best;
}

bool inside(const Triangle& t, Point p) {
  const double d1 = (t.p[1] - t.p[0]).cross(p - t.p[0]), d2 = (t.p[2] - t.p[1]).cross(p - t.p[1]),
               d3 = (t.p[0] - t.p[2]).cross(p - t.p[2]);
  const double eps = 1e-6;
  return (d1 >= -eps && d2 >= -eps && d3 >= -eps) || (d1 <= eps && d2 <= eps && d3 <= eps);
}

struct Shape {
  std::string name;
  std::vector<Point> points;
  double reach;  // how far beyond the half width a joint's corner may stand, in half widths
};

// Straight, turning, U-turn, repeated and self-crossing lines: every triangle has an area, every
// vertex stays within the line's width (joint corners within their miter), and the centre line is
// covered without gaps.
TEST(PolylineTessellation, ShapesAreCoveredWithinTheirWidth) {
  const double weight = 20.0;
  const std::vector<Shape> shapes = {
      {"straight", {{0, 0}, {100, 0}, {200, 0}, {300, 0}}, 1.0},
      {"right angle", {{0, 0}, {100, 0}, {100, 100}}, 1.5},
      {"zig-zag", {{0, 0}, {60, 40}, {120, 0}, {180, 40}, {240, 0}}, 2.0},
      {"u-turn", {{0, 0}, {200, 0}, {200, 30}, {0, 30}}, 1.5},
      {"full reversal", {{0, 0}, {200, 0}, {100, 0}}, 1.0},
      {"repeated points", {{0, 0}, {0, 0}, {100, 0}, {100, 0}, {100, 0}, {200, 50}}, 1.5},
      {"self-crossing", {{0, 0}, {200, 200}, {200, 0}, {0, 200}}, 3.0},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const auto triangles = build(shape.points, weight);
    ASSERT_FALSE(triangles.empty());
    for (const auto& t : triangles) {
      EXPECT_GT(std::abs(area(t)), 1e-6);
      for (const auto& p : t.p) EXPECT_LE(distanceToPolyline(p, shape.points), weight / 2 * shape.reach + 1e-6);
    }
    // The centre line, 1 unit in from each end (butt ends pull back by one unit), is covered.
    for (size_t i = 0; i + 1 < shape.points.size(); ++i) {
      const Point a = shape.points[i], b = shape.points[i + 1];
      const double length = (b - a).length();
      for (double d = 1.5; d < length - 1.5; d += 3.0) {
        const Point p = a + (b - a) * (d / length);
        const bool covered = std::any_of(triangles.begin(), triangles.end(), [&](const Triangle& t) { return inside(t, p); });
        EXPECT_TRUE(covered) << "gap at " << p.x << ", " << p.y;
        if (!covered) break;
      }
    }
  }
}

TEST(PolylineTessellation, StraightLineHasExactlyItsWidth) {
  const auto triangles = build({{0, 0}, {50, 0}, {100, 0}, {150, 0}}, 12.0);
  for (const auto& t : triangles) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(std::abs(t.p[k].y), 6.0, 1e-4);
      // Side s is 1 on one edge and 0 on the other, the same way all along.
      EXPECT_EQ(t.s[k], t.p[k].y > 0 ? 1.0f : 0.0f);
    }
  }
}

TEST(PolylineTessellation, TwoPointsMakeOneQuadInGreyOrBlue) {
  const std::vector<Point> line = {{0, 0}, {100, 0}};
  const float grey = 1.0f / 12, blue = 11.0f / 12, red = 0.25f;
  struct Case {
    bool selected, plain;
    float band;
    uint8_t cap;
    double start, end;
  } cases[] = {
      {true, false, red, PolylineOptions::Butt, 1, 99},
      {false, false, grey, PolylineOptions::Butt, 1, 99},
      {false, true, blue, PolylineOptions::Butt, 1, 99},
      // A square end reaches out by half the width and the fade, less the one unit.
      {true, false, red, PolylineOptions::Square, -5 - 1.08 + 1, 105 + 1.08 - 1},
  };
  for (const auto& c : cases) {
    PolylineOptions options;
    options.cap = c.cap;
    const auto triangles = build(line, 10.0, options, c.selected, c.plain);
    ASSERT_EQ(triangles.size(), 2u);
    double minX = 1e9, maxX = -1e9;
    for (const auto& t : triangles) {
      for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(t.t[k], c.band);
        minX = std::min(minX, t.p[k].x), maxX = std::max(maxX, t.p[k].x);
      }
    }
    EXPECT_NEAR(minX, c.start, 1e-4);
    EXPECT_NEAR(maxX, c.end, 1e-4);
  }
}

TEST(PolylineTessellation, JointKinds) {
  const std::vector<Point> turn = {{0, 0}, {100, 0}, {100, 100}};
  PolylineOptions bevel;
  bevel.joint = PolylineOptions::Bevel;
  PolylineOptions round;
  round.joint = PolylineOptions::Round;
  // Bevel: two halves of two triangles and one joint triangle; rounded adds the arc's fan.
  EXPECT_EQ(build(turn, 20.0, bevel).size(), 5u);
  EXPECT_GT(build(turn, 20.0, round).size(), 5u);
  // Nearly straight: the miter wedge (two triangles) whatever the option, never an arc.
  const std::vector<Point> almost = {{0, 0}, {100, 0}, {200, 0.1}};
  EXPECT_EQ(build(almost, 20.0, round).size(), 6u);
  // A very small turn with a rounded joint still gets its arc's one step.
  const std::vector<Point> small = {{0, 0}, {100, 0}, {200, 3}};
  EXPECT_GE(build(small, 20.0, round).size(), 5u);
}

TEST(PolylineTessellation, LongLinesContinueAcrossBatches) {
  std::vector<Point> line;
  for (int i = 0; i < 400; ++i) line.push_back({i * 10.0, (i % 2) * 4.0});
  const auto triangles = build(line, 6.0);
  // More vertices than one batch holds: nothing is lost at the seams.
  EXPECT_GT(triangles.size() * 3, static_cast<size_t>(vertex_array_holder::kCapacity));
  for (double x = 5; x < 3980; x += 7) {
    const Point p{x, 2.0};
    EXPECT_TRUE(std::any_of(triangles.begin(), triangles.end(), [&](const Triangle& t) { return inside(t, p); })) << x;
  }
}

TEST(PolylineTessellation, IntersectCodes) {
  Point out;
  double ua = 0, ub = 0;
  EXPECT_EQ(Point::intersect({0, 0}, {2, 0}, {1, -1}, {1, 1}, &out, &ua, &ub), 1);
  EXPECT_DOUBLE_EQ(out.x, 1);
  EXPECT_EQ(Point::intersect({0, 0}, {2, 0}, {0, 1}, {2, 1}, &out, &ua, &ub), 0);
  EXPECT_EQ(Point::intersect({0, 0}, {2, 0}, {4, 0}, {6, 0}, &out, &ua, &ub), 2);
  EXPECT_EQ(Point::intersect({0, 0}, {2, 0}, {5, -1}, {5, 1}, &out, &ua, &ub), 3);
  EXPECT_EQ(Point::intersect({0, 0}, {2, 0}, {1, 1}, {1, 3}, &out, &ua, &ub), 4);
  EXPECT_EQ(Point::intersect({0, 0}, {2, 0}, {5, 1}, {5, 3}, &out, &ua, &ub), 5);
}

TEST(PolylineTessellation, ColourBands) {
  EXPECT_FLOAT_EQ(vertex_array_holder::bandOf({0, 0, 1, 1}), 11.0f / 12);
  EXPECT_FLOAT_EQ(vertex_array_holder::bandOf({0, 0, 0.5f, 1}), 0.75f);
  EXPECT_FLOAT_EQ(vertex_array_holder::bandOf({0, 1, 0, 1}), 7.0f / 12);
  EXPECT_FLOAT_EQ(vertex_array_holder::bandOf({1, 1, 0, 1}), 5.0f / 12);
  EXPECT_FLOAT_EQ(vertex_array_holder::bandOf({1, 0, 0, 1}), 0.25f);
  EXPECT_FLOAT_EQ(vertex_array_holder::bandOf({0.4f, 0.4f, 0.4f, 1}), 1.0f / 12);
}

}  // namespace
