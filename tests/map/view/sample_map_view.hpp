#pragma once
// The map view over the sample city, as the map view's GL tests open it: a 320 × 480 screen at
// scale 2 and the hand-driven clock of the view tests; the view either filling a window, at
// level 15 over the city's centre, drawing fully from its first frame, or on its own (the
// phone's 320 × 568) for the tests that drive its frames and fixes by hand. Skips the test where
// no OpenGL ES 1 context can be made; the context is let go when the test ends.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "map/view/gv_map_view.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/window.hpp"
#include "tests/map/view/tile_test_support.hpp"
#include "tests/platform/ui/ui_test_support.hpp"

class SampleMapViewTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    std::string reason;
    if (!platform::GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
    platform::Screen::mainScreen().setBounds({0, 0, 320, 480});
    platform::Screen::mainScreen().setScale(2);
  }
  void TearDown() override {
    UiTest::TearDown();
    platform::GLContext::clearCurrent();
  }

  // A new map view over the sample city in no window; null when it could not be made.
  static std::shared_ptr<GVMapView> makeSampleMap() {
    return GVMapView::create({0, 0, 320, 568}, nullptr, tiletest::sampleRoot());
  }
  static void centreOnSample(GVMapView& map, int level) {
    map.setCenterCoordinate(_ZGMapPoint{tiletest::sampleCentre().x, tiletest::sampleCentre().y}, level, false, true);
  }

  // A new map view, shown in `window`; null (with a failure) when it could not be made.
  static std::shared_ptr<GVMapView> openSampleMap(platform::Window& window) {
    auto map = GVMapView::create({0, 0, 320, 480}, nullptr, tiletest::sampleRoot());
    EXPECT_TRUE(map) << "no map view";
    if (!map) return nullptr;
    window.addSubview(map);
    window.layoutIfNeeded();
    centreOnSample(*map, 15);
    map->setFirstDrawing(false);
    return map;
  }
};
