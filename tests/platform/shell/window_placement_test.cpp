#include "platform/shell/window_placement.hpp"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(WindowPlacementTest, OnlyTheDisplaysThatAreNamedAreTried) {
  struct Case {
    const char* x11;
    const char* wayland;
    const char* drivers;
  };
  const Case cases[] = {
      {":0", nullptr, "x11"},  {nullptr, "wayland-0", "wayland"}, {":1", "wayland-0", "x11,wayland"},
      {"", "", ""},            {nullptr, nullptr, ""},            {":55", "", "x11"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(videoDriversForDisplays(c.x11, c.wayland), c.drivers) << (c.x11 ? c.x11 : "null");
  }
}

TEST(WindowPlacementTest, OffscreenDriversShowNoWindow) {
  for (const char* driver : {"offscreen", "dummy", "evdev", ""}) EXPECT_FALSE(isWindowingVideoDriver(driver)) << driver;
  for (const char* driver : {"x11", "wayland", "kmsdrm"}) EXPECT_TRUE(isWindowingVideoDriver(driver)) << driver;
}

// The phone's 640 x 1136 pixels on common screens: whole where they fit with a title bar, else
// the largest step that does.
TEST(WindowPlacementTest, ZoomFitsTheUsableAreaOfTheScreen) {
  struct Case {
    Size usable;
    double zoom;
  };
  const Case cases[] = {
      {{1920, 1200}, 1},    {{800, 1184}, 1},     {{800, 1183}, 0.75}, {{1920, 1080}, 0.75}, {{1920, 1050}, 0.75},
      {{1366, 768}, 0.5},   {{1024, 600}, 0.375}, {{600, 400}, 0.25},  {{100, 100}, 0.25},   {{0, 0}, 1},
      {{500, 2000}, 0.75},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fittingWindowZoom({640, 1136}, c.usable), c.zoom) << c.usable.width << "x" << c.usable.height;
  }
}

// A zoom the user chose stays unless the window would not fit; then it shrinks to what fits.
TEST(WindowPlacementTest, AChosenZoomShrinksToTheScreen) {
  struct Case {
    double requested;
    Size usable;
    double zoom;
  };
  const Case cases[] = {
      {4, {1920, 1080}, (1080.0 - 48) / 1136},  // taller than the screen: limited by the height
      {4, {1000, 4000}, 1000.0 / 640},          // wider than the screen: by the width
      {0.5, {1920, 1080}, 0.5},                 // fits: as chosen
      {1, {640, 1184}, 1},                      // exactly fits
      {4, {0, 0}, 4},                           // no usable area known: as chosen
      {4, {20, 20}, kSmallestWindowZoom},       // never below the smallest zoom
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(clampedWindowZoom(c.requested, {640, 1136}, c.usable), c.zoom)
        << c.requested << " on " << c.usable.width << "x" << c.usable.height;
  }
}

}  // namespace
}  // namespace platform
