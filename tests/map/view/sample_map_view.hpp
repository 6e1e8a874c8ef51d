#pragma once
// The map view over the sample city in a window, as the map view's GL tests open it: a 320 × 480
// screen at scale 2, the view filling a window, at level 15 over the city's centre, drawing
// fully from its first frame. Skips the test where no OpenGL ES 1 context can be made.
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

  // A new map view, shown in `window`; null (with a failure) when it could not be made.
  static std::shared_ptr<GVMapView> openSampleMap(platform::Window& window) {
    auto map = GVMapView::create({0, 0, 320, 480}, nullptr, tiletest::sampleRoot());
    EXPECT_TRUE(map) << "no map view";
    if (!map) return nullptr;
    window.addSubview(map);
    window.layoutIfNeeded();
    map->setCenterCoordinate(_ZGMapPoint{tiletest::sampleCentre().x, tiletest::sampleCentre().y}, 15, false, true);
    map->setFirstDrawing(false);
    return map;
  }
};
