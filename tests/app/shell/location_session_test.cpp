// A headless session of the application that cycles the locate-me button: launched following the
// user, the map turns with the heading (tilted, the compass icon) and back, twice, and the screen
// matches its pictures.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/shell/ri_zar_app_delegate.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/gl/gl_context.hpp"
#include "stats/stats_keys.hpp"
#include "stats/user_op_data_manager.hpp"
#include "tests/app/shell/repeat_launch.hpp"
#include "tests/app/shell/settled_frames.hpp"
#include "tests/platform/ui/golden_image.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

using shelltest::TileWaitingAppDelegate;

TEST(LocationSession, TheLocateMeButtonCyclesFollowAndHeading) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  testsupport::TemporarySandbox sandbox;
  auto& application = shelltest::prepareRepeatLaunch();
  UserDefaults::standard().setBool(kKeyUserActionStatUpLoad, true);
  auto app = std::make_shared<TileWaitingAppDelegate>(std::string(VURN_SOURCE_DIR) + "/resources/map/");
  app->setArchivePath(sandbox.root() / "startup2.dat");
  application.setDelegate(app);

  const auto folder = sandbox.root() / "shots";
  // The locate-me button (left hand, above the tab bar) is at 4…44 × 468…508 in the window.
  // Each picture waits for the icon's swap and the tilt to end.
  ASSERT_EQ(shelltest::playSessionScript("2.0 tap 24 488\n3.0 snapshot heading.png\n"
                                         "3.2 tap 24 488\n3.4 tap 24 488\n3.6 tap 24 488\n4.6 snapshot follow.png\n",
                                         folder),
            0);

  BaseViewController* screen = app->baseViewController();
  ASSERT_TRUE(screen && screen->mapView());
  EXPECT_EQ(screen->mapView()->userTrackingMode(), 1);
  EXPECT_EQ(screen->mapView()->skew(), 0) << "flat again";
  const Value* counts = UserOpDataManager::sharedInstance()->uploadDataSet();
  ASSERT_NE(counts, nullptr);
  EXPECT_EQ((*counts)["I_M_LOC_STATUS"].asString(), "1,2,1,2") << "launched following the user";
  EXPECT_TRUE(application.isIdleTimerDisabled()) << "following keeps the screen awake";

  auto heading = Image::fromFile(folder / "heading.png");
  auto follow = Image::fromFile(folder / "follow.png");
  ASSERT_TRUE(heading && follow);
  // Text and map labels differ at glyph edges between machines; a wrong icon, a map not tilted
  // or not flattened again moves far more.
  constexpr ui_golden::Tolerance kTolerance{48, 0.003};
  EXPECT_TRUE(ui_golden::matches(*heading, "location_heading", kTolerance, "app"));
  EXPECT_TRUE(ui_golden::matches(*follow, "location_follow", kTolerance, "app"));

  application.setDelegate(nullptr);
  UserDefaults::resetStandardForTesting();
}

}  // namespace
