// The demonstration's map screen in a window with its marker layer: the user's position, the
// locate button and the scale bar over the map, and a tapped map label opening its callout. The
// screen is compared with a golden picture (map tiles drawn by llvmpipe, text by the platform).
#include <gtest/gtest.h>

#include "app/launcher/demo/demo_home_view_controller.hpp"
#include "map/engine/gl_map_world.hpp"
#include "markers/gv_callout_view.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/text.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/ui/renderer.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/window.hpp"
#include "tests/app/launcher/demo/located_demo_home.hpp"
#include "tests/map/view/find_map_label.hpp"
#include "tests/platform/ui/golden_image.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

TEST(DemoHomeMarkersTest, UserPositionButtonsScaleBarAndATappedLabel) {
  std::string reason;
  if (!platform::GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  demotest::LocatedDemoHome demo;
  ASSERT_TRUE(demo.open());
  auto& window = demo.window;
  auto& home = demo.home;
  GVMapView* map = demo.map;
  auto& loop = platform::RunLoop::main();

  // Located, centred on the fix at level 16 with every tile drawn, the marker and the button in
  // their located look.
  ASSERT_TRUE(loop.runUntil([&] { return GLMapRequestVisibleTiles(map->engine()) == 1; }, 60));
  loop.runFor(0.5);
  ASSERT_EQ(home->locationOverlay()->annotationViewSet().size(), 1u);
  EXPECT_NE(home->locationOverlay()->userLocationView()->itemId(), nullptr);
  EXPECT_TRUE(home->locationButton()->locationValid());
  EXPECT_EQ(map->scaleView()->labelScale(), "50米");

  // A tap on a label of the map opens the bubble of the label's place.
  // Below the search field, clear of the buttons on the right.
  const auto label = maplabel::findLabel(
      *map, {20, 48, map->bounds().width() - 80, map->bounds().height() - 68});
  ASSERT_TRUE(label) << "no label on the map";
  const platform::Point tapAt = map->convertPointToView(label->first, nullptr);
  window->touchDown(1, tapAt);
  loop.runFor(0.05);
  window->touchUp(1, tapAt);
  ASSERT_TRUE(loop.runUntil([&] { return GVCalloutView::existingCalloutView() &&
                                          GVCalloutView::existingCalloutView()->user(); }, 5));
  GVAnnotationView* owner = GVCalloutView::existingCalloutView()->user();
  EXPECT_EQ(owner->overlay(), home->labelOverlay());
  EXPECT_EQ(owner->annotation()->title(), label->second);
  loop.runFor(1.0);  // the bubble's pop and the map's move into view end
  ASSERT_TRUE(loop.runUntil([&] { return GLMapRequestVisibleTiles(map->engine()) == 1; }, 60));
  loop.runFor(0.5);

  const auto picture = platform::Renderer::renderWindow(*window, 2);
  ASSERT_TRUE(picture);
  // Map tiles and glyph edges may differ by a few levels between drivers: 3 % of the pixels may
  // differ by more than 40 of 255.
  EXPECT_TRUE(ui_golden::matches(*picture, "demo_home_markers", {40, 0.03}, "app/launcher"));

  GVCalloutView::existingCalloutView()->clear();
  home->stopDisplayLink();
  platform::UserDefaults::resetStandardForTesting();
}

}  // namespace
