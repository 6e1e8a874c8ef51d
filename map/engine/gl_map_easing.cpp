#include "map/engine/gl_map_easing.hpp"

namespace {

double fourthPower(double b) {
  const double square = b * b;
  return square * square;
}

// The ease-in share of the way done; curves 1 and 2 end 0.001 s early so they rest on `to`
// during the animation's last frame.
double quarticInShare(double elapsed, double duration) {
  const double b = elapsed / (duration - 0.001);
  return b > 1.0 ? 1.0 : fourthPower(b);
}

}  // namespace

double GLMapInterpolate(int32_t curve, double from, double to, double elapsed, double duration) {
  switch (curve) {
    case 0: {
      const double b = elapsed / (duration * 0.5);
      if (b < 1.0) return from + (to - from) * 0.5 * fourthPower(b);
      if (b < 2.0) return to + (from - to) * 0.5 * fourthPower(2.0 - b);
      return to;
    }
    case 1:
      return from + (to - from) * quarticInShare(elapsed, duration);
    case 2:
      return to + (from - to) * (1.0 - quarticInShare(elapsed, duration));
    default:
      return from + (to - from) * elapsed / duration;
  }
}
