// A headless session of the application itself: the launch brings the main map screen up over
// the sample city, the tabs build their screens once, a trip to the background and back stops
// and restarts the frame loop, and the screen matches its picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "app/shell/introduce_view_controller.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "app/shell/startup_archive.hpp"
#include "core/coordinate_transformer.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/ui/screen.hpp"
#include "settings/setting_keys.hpp"
#include "stats/software_version_manager.hpp"
#include "stats/stats_keys.hpp"
#include "tests/app/shell/repeat_launch.hpp"
#include "tests/app/shell/settled_frames.hpp"
#include "tests/platform/ui/golden_image.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

// Pictures repeat: each frame waits for the map's tiles.
class WaitingForTilesDelegate : public shelltest::TileWaitingAppDelegate {
 public:
  using TileWaitingAppDelegate::TileWaitingAppDelegate;
  bool applicationDidFinishLaunchingWithOptions(Application& application, const Value& options) override {
    const bool launched = TileWaitingAppDelegate::applicationDidFinishLaunchingWithOptions(application, options);
    introductionAtLaunch = introduceViewController() && introduceViewController()->isShowing();
    return launched;
  }
  void applicationDidEnterBackground(Application& application) override {
    RIZarAppDelegate::applicationDidEnterBackground(application);
    linkInBackground = baseViewController()->displayLink() != nullptr;
    threadInBackground = baseViewController()->mapView()->texturesThreadRunning();
  }
  bool linkInBackground = true;
  bool threadInBackground = true;
  bool introductionAtLaunch = false;
};

TEST(MainScreenSession, LaunchTabsAndABackgroundTrip) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  testsupport::TemporarySandbox sandbox;
  auto& application = shelltest::prepareRepeatLaunch();

  std::map<int, int> built;
  for (int id : {TablebarIdRoute, TablebarIdDiscover, TablebarIdMe}) {
    BaseViewController::setTabScreenBuilder(id, [&built, id] {
      ++built[id];
      auto screen = std::make_shared<ViewController>();
      screen->view()->setBackgroundColor(Color::white(0.9));
      return screen;
    });
  }
  // The archive puts the map at level 16 on the sample city's centre; the first fix of a fresh
  // installation then centres it on the user.
  const auto archive = sandbox.root() / "startup2.dat";
  ASSERT_TRUE(shelltest::writeArchiveAtSampleCentre(archive, 16));
  auto app = std::make_shared<WaitingForTilesDelegate>(std::string(VURN_SOURCE_DIR) + "/resources/map/");
  app->setArchivePath(archive);
  application.setDelegate(app);

  const auto folder = sandbox.root() / "shots";
  // Tab buttons across the bottom (window points): map 40, route 120, discover 200, me 280. The
  // first picture waits for the map's move to the first fix and its labels' fade to end.
  ASSERT_EQ(shelltest::playSessionScript(
                "2.0 snapshot main.png\n"
                "2.2 tap 120 545\n2.4 tap 200 545\n2.6 tap 280 545\n2.8 tap 120 545\n3.0 tap 40 545\n3.2 tap 280 545\n"
                "3.4 tap 40 545\n"
                "3.6 background\n3.8 foreground\n4.4 snapshot back.png\n",
                folder),
            0);

  BaseViewController* screen = app->baseViewController();
  ASSERT_TRUE(screen && screen->mapView());
  EXPECT_EQ(app->window()->rootViewController(), app->frameController());
  EXPECT_EQ(screen->view()->subviews().front().get(), screen->mapView()) << "the map lies under everything";
  EXPECT_EQ(GVMapView::defaultMapView(), screen->mapView());
  EXPECT_EQ(ReverseAnimated::mapScreen().get(), static_cast<ReverseAnimatedMapScreen*>(screen))
      << "the transitions bring this screen to the front";
  EXPECT_TRUE(UserDefaults::standard().boolForKey(kSettingUseLeftHand)) << "created on the first launch";
  EXPECT_TRUE(screen->useLeftHand());
  EXPECT_FALSE(app->introductionAtLaunch);
  EXPECT_EQ(app->introduceViewController(), nullptr);
  EXPECT_TRUE(application.isIdleTimerDisabled()) << "KeepScreenAlive is off, but the map follows the user";
  EXPECT_EQ(screen->mapView()->scale(), 16) << "the archive's level";
  EXPECT_FALSE(screen->mapView()->currentCity().empty()) << "the archive's place lies in the sample city";
  EXPECT_EQ(built, (std::map<int, int>{{TablebarIdRoute, 1}, {TablebarIdDiscover, 1}, {TablebarIdMe, 1}}));
  EXPECT_EQ(screen->getTablebarId(), TablebarIdMap);
  EXPECT_FALSE(app->linkInBackground);
  EXPECT_FALSE(app->threadInBackground);
  EXPECT_GT(screen->mapView()->framesDrawn(), 0);
  // Leaving the foreground wrote the archive back.
  EXPECT_TRUE(readStartupArchive(archive).has_value());

  auto main = Image::fromFile(folder / "main.png");
  auto back = Image::fromFile(folder / "back.png");
  ASSERT_TRUE(main && back);
  // Text and map labels differ at glyph edges between machines; a moved bar or button, or a
  // map not drawn, moves far more.
  constexpr ui_golden::Tolerance kTolerance{48, 0.003};
  EXPECT_TRUE(ui_golden::matches(*main, "main_screen", kTolerance, "app"));
  EXPECT_TRUE(ui_golden::matches(*back, "main_screen", kTolerance, "app")) << "the same screen after the trip";

  for (int id : {TablebarIdRoute, TablebarIdDiscover, TablebarIdMe}) BaseViewController::setTabScreenBuilder(id, {});
  application.setDelegate(nullptr);
  UserDefaults::resetStandardForTesting();
}

}  // namespace

// The update manager decides the first launch of a version once per process, when it is made:
// this case needs a process of its own (as ctest runs every case).
TEST(MainScreenSession, FirstLaunchOfAVersionShowsTheIntroductionUntilTappedThrough) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  testsupport::TemporarySandbox sandbox;
  UserDefaults::resetStandardForTesting();
  UserDefaults::standard().setObject(kSoftwareVersionOfLastUse, Value(std::string("0.9")));
  auto& application = Application::sharedApplication();
  application.resetForTesting();
  Screen::mainScreen().setBounds({0, 0, 320, 568});
  Screen::mainScreen().setScale(2);
  int firstUseAlerts = 0;
  auto observer = NotificationCenter::defaultCenter().addObserver(
      GVShowFirstUseAlert, [&firstUseAlerts](const Notification&) { ++firstUseAlerts; });
  auto app = std::make_shared<WaitingForTilesDelegate>(std::string(VURN_SOURCE_DIR) + "/resources/map/");
  app->setArchivePath(sandbox.root() / "startup2.dat");
  application.setDelegate(app);

  // Three taps anywhere: two turn the pages, the third reaches the empty page after the last.
  // (The snapshot only lets the last page turn finish.)
  ASSERT_EQ(shelltest::playSessionScript("1.0 tap 160 300\n1.6 tap 160 300\n2.2 tap 160 300\n2.8 snapshot end.png\n",
                                         sandbox.root()),
            0);

  EXPECT_TRUE(app->introductionAtLaunch) << "another version ran before";
  ASSERT_NE(app->introduceViewController(), nullptr);
  EXPECT_FALSE(app->introduceViewController()->isShowing()) << "tapped through";
  EXPECT_EQ(firstUseAlerts, 1);
  EXPECT_EQ(UserDefaults::standard().stringForKey(kSoftwareVersionOfLastUse), SoftwareVersionManager::currentVersion())
      << "the next launch of this version shows nothing";
  // Hiding what is gone already changes nothing.
  app->hideIntroduceView();
  EXPECT_FALSE(app->introduceViewController()->isShowing());

  application.setDelegate(nullptr);
  UserDefaults::resetStandardForTesting();
}
