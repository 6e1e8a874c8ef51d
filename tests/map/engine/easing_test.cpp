#include <gtest/gtest.h>

#include "map/engine/gl_map_easing.hpp"

namespace {

struct EasingCase {
  int curve;
  double elapsed;
  double duration;
  double expected;  // from 10 to 20
};

TEST(GLMapEasingTest, CurveTables) {
  const EasingCase cases[] = {
      // 0: quartic in-out, half of the way at half time, on `to` exactly at the duration.
      {0, 0.0, 1.0, 10.0},
      {0, 0.25, 1.0, 10.3125},
      {0, 0.5, 1.0, 15.0},
      {0, 0.75, 1.0, 19.6875},
      {0, 0.999, 1.0, 20.0 - 10.0 * 0.5 * 0.002 * 0.002 * 0.002 * 0.002},
      {0, 1.0, 1.0, 20.0},
      // 1: quartic in over duration − 0.001 s, then resting on `to`.
      {1, 0.0, 1.001, 10.0},
      {1, 0.5, 1.001, 10.625},
      {1, 1.0, 1.001, 20.0},
      {1, 1.0005, 1.001, 20.0},
      // 2: the same values as 1.
      {2, 0.5, 1.001, 10.625},
      {2, 1.0, 1.001, 20.0},
      {2, 1.0005, 1.001, 20.0},
      // 3 and unknown curves: linear.
      {3, 0.25, 1.0, 12.5},
      {3, 0.1, 0.2, 15.0},
      {7, 0.25, 1.0, 12.5},
      {-1, 0.75, 1.0, 17.5},
  };
  for (const EasingCase& c : cases) {
    EXPECT_NEAR(GLMapInterpolate(c.curve, 10.0, 20.0, c.elapsed, c.duration), c.expected, 1e-9)
        << "curve " << c.curve << " at " << c.elapsed << " of " << c.duration;
  }
}

TEST(GLMapEasingTest, CurvesRunDownwardsToo) {
  for (int curve = 0; curve <= 3; ++curve) {
    EXPECT_NEAR(GLMapInterpolate(curve, 20.0, 10.0, 0.0, 1.0), 20.0, 1e-9) << curve;
    const double late = GLMapInterpolate(curve, 20.0, 10.0, 0.9, 1.0);
    EXPECT_LT(late, 20.0) << curve;
    EXPECT_GE(late, 10.0) << curve;
  }
}

}  // namespace
