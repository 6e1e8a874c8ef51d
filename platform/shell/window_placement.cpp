/*
 * Picks video drivers and a window zoom from plain values, without asking the display itself.
 */
#include "platform/shell/window_placement.hpp"

#include <algorithm>
#include <array>

namespace platform {
namespace {

// Room a window manager's title bar and borders take beside the window's own pixels.
constexpr double kDecorationPixels = 48;

bool named(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

// Both set gives "x11,wayland", in that order; neither gives an empty string.
std::string videoDriversForDisplays(const char* x11Display, const char* waylandDisplay) {
  std::string drivers;
  if (named(x11Display)) drivers = "x11";
  if (named(waylandDisplay)) drivers += drivers.empty() ? "wayland" : ",wayland";
  return drivers;
}

bool isWindowingVideoDriver(std::string_view driver) {
  return !driver.empty() && driver != "offscreen" && driver != "dummy" && driver != "evdev";
}

double fittingWindowZoom(Size windowPixels, Size usablePixels) {
  constexpr std::array<double, 5> steps = {1, 0.75, 0.5, 0.375, 0.25};
  // An unknown display size leaves the window unscaled.
  if (usablePixels.width <= 0 || usablePixels.height <= 0) return 1;
  for (const double zoom : steps) {
    // A 640x1136 window on 1366x768 gets 0.5: at 0.75 it needs 852 + 48 = 900 rows, at 0.5 only
    // 616.
    if (windowPixels.width * zoom <= usablePixels.width &&
        windowPixels.height * zoom + kDecorationPixels <= usablePixels.height) {
      return zoom;
    }
  }
  return steps.back();
}

double clampedWindowZoom(double requested, Size windowPixels, Size usablePixels) {
  if (usablePixels.width <= 0 || usablePixels.height <= 0 || windowPixels.width <= 0 || windowPixels.height <= 0) {
    return requested;
  }
  // The same window fits up to (768 - 48) / 1136, about 0.63, so a request for 1 is cut to that.
  const double fits = std::min(usablePixels.width / windowPixels.width,
                               (usablePixels.height - kDecorationPixels) / windowPixels.height);
  // The lower limit is applied last and wins even where the window then doesn't fit.
  return std::max(kSmallestWindowZoom, std::min(requested, fits));
}

}  // namespace platform
