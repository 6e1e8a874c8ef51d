// A headless session of the application: the finger takes the zoom slider's thumb and drags it
// down; halfway the track is open, the thumb follows the finger and the map has zoomed out; at
// the end the map is two levels out and the track has closed again.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "app/shell/base_view_controller.hpp"
#include "app/shell/startup_archive.hpp"
#include "core/coordinate_transformer.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/graphics/image_library.hpp"
#include "settings/setting_keys.hpp"
#include "tests/app/shell/repeat_launch.hpp"
#include "tests/app/shell/settled_frames.hpp"
#include "tests/platform/ui/golden_image.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

TEST(ZoomSliderSession, DraggingTheThumbDownZoomsOutAndTheTrackClosesAfter) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  testsupport::TemporarySandbox sandbox;
  auto& application = shelltest::prepareRepeatLaunch();
  // The map at level 16 on the sample city's centre.
  const auto archive = sandbox.root() / "startup2.dat";
  ASSERT_TRUE(shelltest::writeArchiveAtSampleCentre(archive, 16));
  auto app = std::make_shared<shelltest::TileWaitingAppDelegate>(std::string(VURN_SOURCE_DIR) + "/resources/map/");
  app->setArchivePath(archive);
  // The right hand's slider runs from below the search bar down to the location button: long
  // enough below its middle for two levels.
  UserDefaults::standard().setBool(kSettingUseLeftHand, false);
  application.setDelegate(app);

  const auto folder = sandbox.root() / "shots";
  // The thumb rests in the middle of the right-hand slider: (296, 255) in the main view, 20 points
  // lower in the window. The drag's measure begins at its first move, 2.7 points down (whole
  // points: 277), so the finger ends 160 points below it: two levels out. The picture is taken at
  // four fifths of the way; the track closes 0.3 + 3 + 0.2 s after the finger lifts.
  ASSERT_EQ(shelltest::playSessionScript("2.0 drag 296 275 296 437 1.0\n"
                                         "2.8 snapshot dragging.png\n"
                                         "7.0 quit\n",
                                         folder, 7.0),
            0);

  BaseViewController* screen = app->baseViewController();
  ASSERT_TRUE(screen && screen->mapView());
  EXPECT_FALSE(screen->useLeftHand());
  EXPECT_EQ(screen->zoomSlideViewFrame().center(), (Point{296, 255})) << "where the script takes the thumb";
  EXPECT_EQ(screen->mapView()->scale(), 14);
  EXPECT_NEAR(screen->mapView()->getScale(), std::pow(2.0f, -5.0f), 1e-6);
  EXPECT_TRUE(screen->zoomSlideView()->isHidden());
  EXPECT_EQ(screen->zoomButton()->imageForState(ControlStateNormal), imageNamed("ic_drag_normal"));
  EXPECT_EQ(screen->zoomButton()->center(), screen->zoomSlideViewFrame().center());

  auto dragging = Image::fromFile(folder / "dragging.png");
  ASSERT_TRUE(dragging);
  // Map labels differ at glyph edges between machines; the open track and the held thumb (about
  // 2 % of the picture) and a map not zoomed differ far more.
  constexpr ui_golden::Tolerance kTolerance{48, 0.003};
  EXPECT_TRUE(ui_golden::matches(*dragging, "zoom_slider_dragging", kTolerance, "app"));

  application.setDelegate(nullptr);
  UserDefaults::resetStandardForTesting();
}

}  // namespace
