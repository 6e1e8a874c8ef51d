#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "map/render/polygon_clipper.hpp"
#include "map/render/raster_canvas.hpp"
#include "map/render/triangulator.hpp"

namespace {

struct Vec {
  double x, y;
};

// Even-odd point-in-polygon, independent of the filler.
bool insideEvenOdd(const std::vector<Vec>& polygon, double x, double y) {
  bool inside = false;
  for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const Vec& a = polygon[i];
    const Vec& b = polygon[j];
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

// Coverage of each pixel by 16 x 16 point samples.
std::vector<double> referenceCoverage(const std::vector<Vec>& polygon, int w, int h) {
  std::vector<double> out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int hits = 0;
      for (int sy = 0; sy < 16; ++sy) {
        for (int sx = 0; sx < 16; ++sx) hits += insideEvenOdd(polygon, x + (sx + 0.5) / 16, y + (sy + 0.5) / 16);
      }
      out[static_cast<size_t>(y) * w + x] = hits / 256.0;
    }
  }
  return out;
}

// With clipRight, columns to its right are cut away; with clip, everything outside it.
std::vector<double> fillerCoverage(const std::vector<Vec>& polygon, int w, int h, int clipRight = -1,
                                   const SubPolygonClipRectangle* clip = nullptr) {
  auto canvas = RasterCanvas::create(nullptr, ZGPixelType32, w, h);
  if (clipRight >= 0) canvas->setClip(0, 0, clipRight, h - 1);
  if (clip) canvas->setClip(clip->x0, clip->y0, clip->x1, clip->y1);
  std::vector<FixedPoint> points;
  for (const auto& p : polygon) points.push_back({static_cast<int32_t>(std::lround(p.x * 65536)), static_cast<int32_t>(std::lround(p.y * 65536))});
  canvas->fillPolygonFixed(points, 0xFFFFFFFF);
  std::vector<double> out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) out[static_cast<size_t>(y) * w + x] = (canvas->pixel32(x, y) & 0xFF) / 255.0;
  }
  return out;
}

}  // namespace

TEST(SubPolygonFillerTest, AgreesWithPointSamplingOnRandomPolygons) {
  constexpr int kSize = 48;
  std::mt19937 random(20261214);
  std::uniform_real_distribution<double> coordinate(-6, kSize + 6);
  std::uniform_int_distribution<int> pointCount(3, 12);
  for (int round = 0; round < 40; ++round) {
    std::vector<Vec> polygon(static_cast<size_t>(pointCount(random)));
    for (auto& p : polygon) p = {coordinate(random), coordinate(random)};
    const auto expected = referenceCoverage(polygon, kSize, kSize);
    const auto actual = fillerCoverage(polygon, kSize, kSize);
    double totalExpected = 0, totalActual = 0, worst = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
      totalExpected += expected[i];
      totalActual += actual[i];
      worst = std::max(worst, std::fabs(expected[i] - actual[i]));
    }
    // Eight samples a pixel: a pixel may be off by a few eighths on slivers, the area hardly at all.
    EXPECT_LE(worst, 0.5) << "round " << round;
    EXPECT_NEAR(totalActual, totalExpected, 2.0 + 0.02 * totalExpected) << "round " << round;
  }
}

// One outline crossing each row many times far apart (a road's stroke winding over a tile), with
// sloped and vertical sides, whole and partly covered pixels, and a clip that cuts a run short.
TEST(SubPolygonFillerTest, ManyFarApartCrossingsOfARowAgreeWithPointSampling) {
  constexpr int kWidth = 160, kHeight = 12;
  std::vector<Vec> comb = {{1.3, 1.5}};
  for (double x = 4; x < kWidth - 10; x += 13) {
    comb.push_back({x, 10.6});
    comb.push_back({x + 0.4, 1.5});
    comb.push_back({x + 4.7, 1.5});
    comb.push_back({x + 6.1, 10.6});
  }
  comb.push_back({kWidth - 3.0, 1.5});
  comb.push_back({kWidth - 3.0, 11.2});
  comb.push_back({1.3, 11.2});
  for (const int clipRight : {-1, 41, 100}) {
    const auto actual = fillerCoverage(comb, kWidth, kHeight, clipRight);
    auto expected = referenceCoverage(comb, kWidth, kHeight);
    for (int y = 0; y < kHeight && clipRight >= 0; ++y) {
      for (int x = clipRight + 1; x < kWidth; ++x) expected[static_cast<size_t>(y) * kWidth + x] = 0;
    }
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_LE(std::fabs(expected[i] - actual[i]), 0.5) << "clip " << clipRight << ", pixel " << i % kWidth << "," << i / kWidth;
    }
  }
}

TEST(SubPolygonFillerTest, SelfOverlapIsAHole) {
  // Two overlapping squares as one outline: the overlap is filled an even number of times.
  const std::vector<Vec> polygon = {{2, 2}, {20, 2}, {20, 20}, {10, 20}, {10, 10}, {30, 10}, {30, 30}, {2, 30}};
  const auto actual = fillerCoverage(polygon, 32, 32);
  EXPECT_DOUBLE_EQ(actual[5 * 32 + 5], 1.0);
  EXPECT_DOUBLE_EQ(actual[15 * 32 + 15], 0.0);  // inside both loops
  EXPECT_DOUBLE_EQ(actual[25 * 32 + 25], 1.0);
}

TEST(SubPolygonFillerTest, PolygonLeftOfTheCanvasFillsNothing) {
  const std::vector<Vec> polygon = {{-30, 2}, {-2, 2}, {-2, 20}};
  const auto actual = fillerCoverage(polygon, 16, 16);
  for (double c : actual) EXPECT_EQ(c, 0.0);
}

TEST(SubPolygonFillerTest, SixteenBitFillsConvertTheColour) {
  auto canvas = RasterCanvas::create(nullptr, ZGPixelType565, 8, 8);
  const FixedPoint square[] = {{0, 0}, {8 << 16, 0}, {8 << 16, 8 << 16}, {0, 8 << 16}};
  canvas->fillPolygonFixed(square, 0xFF0000FF);
  EXPECT_EQ(canvas->pixel16(4, 4), 0xF800);
  EXPECT_EQ(canvas->pixel16(0, 0), 0xF800);
  EXPECT_EQ(canvas->pixel16(7, 7), 0xF800);
}

TEST(PolygonClipperTest, Cases) {
  struct Case {
    const char* name;
    std::vector<ClipPoint> polygon;
    bool kept;
    std::vector<ClipPoint> expected;
  };
  const ClipRectangle rect{0, 0, 10, 10};
  const std::vector<Case> cases = {
      {"inside", {{1, 1}, {9, 1}, {5, 8}}, true, {{1, 1}, {9, 1}, {5, 8}}},
      {"outside", {{20, 20}, {30, 20}, {25, 30}}, false, {}},
      {"square over the right side", {{5, 2}, {15, 2}, {15, 6}, {5, 6}}, true, {{5, 2}, {10, 2}, {10, 6}, {5, 6}}},
      {"left of the rectangle", {{-9, 1}, {-1, 1}, {-5, 9}}, false, {}},
      {"corner cut", {{-4, 5}, {5, -4}, {14, 5}, {5, 14}}, true, {}},
  };
  for (const auto& c : cases) {
    std::vector<ClipPoint> out, work;
    EXPECT_EQ(clipPolygonToRectangle(c.polygon, rect, out, work), c.kept) << c.name;
    if (c.kept && !c.expected.empty()) {
      EXPECT_EQ(out, c.expected) << c.name;
    }
    for (const auto& p : out) {
      EXPECT_GE(p.x, rect.x0) << c.name;
      EXPECT_LE(p.x, rect.x1) << c.name;
      EXPECT_GE(p.y, rect.y0) << c.name;
      EXPECT_LE(p.y, rect.y1) << c.name;
    }
  }
}

TEST(PolygonClipperTest, IntersectionsRoundHalvesAwayFromZero) {
  // The edge (0, 0)-(4, 1) meets x = 2 at y = 0.5, which rounds to 1.
  const std::vector<ClipPoint> polygon = {{0, 0}, {4, 1}, {4, 8}, {0, 8}};
  std::vector<ClipPoint> out, work;
  ASSERT_TRUE(clipPolygonToRectangle(polygon, {2, 0, 10, 10}, out, work));
  EXPECT_NE(std::find(out.begin(), out.end(), ClipPoint{2, 1}), out.end());
}

TEST(TriangulatorTest, Cases) {
  struct Case {
    const char* name;
    std::vector<TriangulatorPoint> points;
    bool ok;
    size_t triangles;
  };
  const std::vector<Case> cases = {
      {"two points", {{0, 0}, {1, 0}}, false, 0},
      {"triangle", {{0, 0}, {4, 0}, {0, 3}}, true, 1},
      {"square clockwise", {{0, 0}, {0, 4}, {4, 4}, {4, 0}}, true, 2},
      {"square anticlockwise", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true, 2},
      {"L shape", {{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 6}, {0, 6}}, true, 4},
      {"collinear", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, false, 0},
  };
  for (const auto& c : cases) {
    std::vector<uint16_t> indices;
    EXPECT_EQ(triangulatePolygon(c.points, indices), c.ok) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(indices.size(), c.triangles * 3) << c.name;
    // The triangles cover exactly the polygon's area.
    double area = 0, polygonArea = 0;
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
      const auto& a = c.points[indices[i]];
      const auto& b = c.points[indices[i + 1]];
      const auto& d = c.points[indices[i + 2]];
      area += std::fabs((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x)) / 2;
    }
    for (size_t i = 0, j = c.points.size() - 1; i < c.points.size(); j = i++) {
      polygonArea += c.points[j].x * c.points[i].y - c.points[i].x * c.points[j].y;
    }
    EXPECT_DOUBLE_EQ(area, std::fabs(polygonArea) / 2) << c.name;
  }
}

TEST(TriangulatorTest, BuildingOutlinesDropTheirClosingPoint) {
  const std::vector<BlockMapPoint> outline = {{100, 100}, {140, 100}, {140, 130}, {100, 130}, {100, 100}};
  const auto indices = triangulateBuildingOutline(outline);
  EXPECT_EQ(indices.size(), 6u);
  for (const uint16_t i : indices) EXPECT_LT(i, 4);
  EXPECT_TRUE(triangulateBuildingOutline(std::vector<BlockMapPoint>{{0, 0}, {5, 5}, {10, 10}}).empty());
}

// A stroke from a to b, halfWidth to each side: the quadrilateral the canvas fills for a line.
std::vector<Vec> strokeOutline(Vec a, Vec b, double halfWidth) {
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  const double nx = -(b.y - a.y) / length * halfWidth, ny = (b.x - a.x) / length * halfWidth;
  return {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
}

// The shapes that the filler's row paths treat differently: edges steep enough for a pixel row's
// eight samples to fall within eight columns (written as one word) or flatter ones, a row's
// crossings packed into a few columns, outlines past every side of the canvas (where the sample
// columns collapse onto the edge columns and the word reaches the spare mask bytes), and clips.
TEST(SubPolygonFillerTest, ThinStrokesEdgesAndClipsAgreeWithPointSampling) {
  constexpr int kSize = 40;
  std::vector<Vec> teeth = {{2.2, 30.5}};
  for (double x = 3; x < 12; x += 1.5) {
    teeth.push_back({x, 3.3});
    teeth.push_back({x + 0.7, 30.5});
  }
  struct Case {
    const char* name;
    std::vector<Vec> polygon;
    SubPolygonClipRectangle clip;
  };
  const SubPolygonClipRectangle whole{0, 0, kSize - 1, kSize - 1};
  const Case cases[] = {
      {"thin steep stroke", strokeOutline({10.3, 1.2}, {13.9, 38.6}, 0.35), whole},
      {"thin diagonal stroke", strokeOutline({1.1, 2.4}, {37.7, 36.9}, 0.3), whole},
      {"thin shallow stroke", strokeOutline({0.6, 20.2}, {39.2, 26.7}, 0.4), whole},
      {"thin stroke rising to the left", strokeOutline({35.2, 0.7}, {4.8, 39.1}, 0.5), whole},
      {"vertical hairline", strokeOutline({20.45, 0}, {20.45, 40}, 0.2), whole},
      {"wide steep stroke", strokeOutline({14, -3}, {19.5, 43}, 3.2), whole},
      {"many edges in a few columns", teeth, whole},
      {"stroke past the left side", strokeOutline({-9, -4}, {6, 44}, 1.5), whole},
      {"stroke past the right side", strokeOutline({33.5, -4}, {49, 44}, 1.5), whole},
      {"steep edge on the last column", {{39.2, -5}, {41, -5}, {41.3, 45}, {39.6, 45}}, whole},
      {"polygon over every side", {{-7, 12}, {20, -9}, {47, 18}, {25, 48}}, whole},
      {"steep stroke cut by the clip", strokeOutline({12, 0.4}, {27, 39.5}, 1.1), {15, 6, 22, 30}},
      {"clip a column wide", strokeOutline({18.4, 1}, {21.6, 39}, 2.5), {20, 0, 20, kSize - 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto actual = fillerCoverage(c.polygon, kSize, kSize, -1, &c.clip);
    auto expected = referenceCoverage(c.polygon, kSize, kSize);
    double totalExpected = 0, totalActual = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const size_t i = static_cast<size_t>(y) * kSize + x;
        if (x < c.clip.x0 || x > c.clip.x1 || y < c.clip.y0 || y > c.clip.y1) expected[i] = 0;
        EXPECT_LE(std::fabs(expected[i] - actual[i]), 0.5) << "pixel " << x << "," << y;
        // Crossings beyond a side are drawn about an eighth of a pixel inside it, so the outer
        // columns lose up to a sample a row; the area is compared without them.
        if (x == 0 || x == kSize - 1) continue;
        totalExpected += expected[i];
        totalActual += actual[i];
      }
    }
    EXPECT_NEAR(totalActual, totalExpected, 0.5 + 0.03 * totalExpected);
  }
}
