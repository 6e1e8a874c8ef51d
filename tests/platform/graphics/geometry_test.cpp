/*
 * Checks rectangle arithmetic and affine transforms against results worked out by hand. The
 * rectangle cases share one convention: a rectangle holds points on its left and top edges but not
 * on its right and bottom ones, and insetting too far or intersecting apart gives the null
 * rectangle. The transform cases fix the order of composition.
 */
#include "platform/graphics/geometry.hpp"

#include <gtest/gtest.h>

#include <numbers>

namespace platform {
namespace {

TEST(Rect, InsetIntersectionUnionAndIntegral) {
  Rect r(10, 20, 100, 50);
  EXPECT_EQ(r.insetBy(5, 10), Rect(15, 30, 90, 30));
  EXPECT_EQ(r.insetBy(-5, -5), Rect(5, 15, 110, 60));
  EXPECT_TRUE(r.insetBy(60, 0).isNull()) << "insetting past the middle gives the null rectangle";
  // Insets are given as top, left, bottom, right: x is 10 + 2, y is 20 + 1, the width 100 - 2 - 4
  // and the height 50 - 1 - 3.
  EXPECT_EQ(r.inset({1, 2, 3, 4}), Rect(12, 21, 94, 46));

  EXPECT_EQ(r.intersection(Rect(50, 0, 100, 30)), Rect(50, 20, 60, 10));
  EXPECT_TRUE(r.intersection(Rect(500, 500, 1, 1)).isNull());
  EXPECT_FALSE(r.intersects(Rect(110, 20, 10, 10))) << "touching edges do not intersect";
  EXPECT_EQ(r.unionWith(Rect(0, 0, 5, 5)), Rect(0, 0, 110, 70));
  EXPECT_EQ(Rect::null().unionWith(r), r);

  // Edges move outward to whole numbers: x 0.5 to 10.7 becomes 0 to 11, and y 1.2 to 4.5 becomes 1
  // to 5.
  EXPECT_EQ(Rect(0.5, 1.2, 10.2, 3.3).integral(), Rect(0, 1, 11, 4));
  EXPECT_EQ(Rect(10, 10, -4, -6).standardized(), Rect(6, 4, 4, 6));
}

TEST(Rect, ContainmentIsHalfOpen) {
  Rect r(0, 0, 10, 10);
  struct Case { Point p; bool inside; } cases[] = {
      {{0, 0}, true}, {{9.99, 9.99}, true}, {{10, 5}, false}, {{5, 10}, false}, {{-0.01, 5}, false}};
  for (const auto& c : cases) EXPECT_EQ(r.contains(c.p), c.inside) << c.p.x << "," << c.p.y;
  // A rectangle contains itself, although its corner (10, 10) as a point is outside.
  EXPECT_TRUE(r.contains(Rect(0, 0, 10, 10)));
  EXPECT_FALSE(r.contains(Rect(1, 1, 10, 1)));
  EXPECT_FALSE(Rect::null().contains(Point{0, 0}));
}

TEST(AffineTransform, OperationsApplyBeforeTheExistingTransform) {
  // Translating then scaling a context: a point is first scaled, then moved.
  AffineTransform t = AffineTransform::identity().translated(10, 20).scaled(2, 3);
  Point p = t.apply(Point{1, 1});
  EXPECT_DOUBLE_EQ(p.x, 12);
  EXPECT_DOUBLE_EQ(p.y, 23);

  AffineTransform r = AffineTransform::rotation(std::numbers::pi / 2);
  Point q = r.apply(Point{1, 0});
  EXPECT_NEAR(q.x, 0, 1e-12);
  EXPECT_NEAR(q.y, 1, 1e-12);

  Point back = t.inverted().apply(p);
  EXPECT_NEAR(back.x, 1, 1e-12);
  EXPECT_NEAR(back.y, 1, 1e-12);
  EXPECT_EQ(AffineTransform::scaling(0, 0).inverted(), AffineTransform::scaling(0, 0))
      << "a singular transform is returned unchanged";
  EXPECT_EQ(t.apply(Rect(0, 0, 1, 1)), Rect(10, 20, 2, 3));
}

}  // namespace
}  // namespace platform
