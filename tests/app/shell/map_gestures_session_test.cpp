// A headless session of the application in which the user long-presses the map and then taps an
// empty spot: the press holds the pressed point and shows it (a picture), its address lookup
// goes to the location service, and the tap on empty map takes the point away again.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/shell/ri_zar_app_delegate.hpp"
#include "app/shell/startup_archive.hpp"
#include "core/coordinate_transformer.hpp"
#include "core/server_addresses.hpp"
#include "markers/gv_mini_callout_view.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "search/reverse_point_data_manager.hpp"
#include "tests/app/shell/repeat_launch.hpp"
#include "tests/app/shell/settled_frames.hpp"
#include "tests/platform/ui/golden_image.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

using shelltest::TileWaitingAppDelegate;

// The share of the pixels of a window-point rectangle in which two pictures of the 320-point wide
// screen differ by more than the tolerance.
double differingShare(const Image& a, const Image& b, const Rect& area, int tolerance) {
  const double scale = a.pixelWidth() / 320.0;
  const Data pa = a.rgbaPixels(true), pb = b.rgbaPixels(true);
  int differing = 0, all = 0;
  for (int y = int(area.y() * scale); y < int(area.maxY() * scale) && y < a.pixelHeight(); ++y) {
    for (int x = int(area.x() * scale); x < int(area.maxX() * scale) && x < a.pixelWidth(); ++x) {
      const size_t i = (size_t(y) * a.pixelWidth() + x) * 4;
      int d = 0;
      for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(pa[i + c]) - int(pb[i + c])));
      differing += d > tolerance;
      ++all;
    }
  }
  return all ? double(differing) / all : 0;
}

TEST(MapGesturesSession, LongPressShowsThePointAndAnEmptyTapTakesItAway) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  testsupport::TemporarySandbox sandbox;
  auto& application = shelltest::prepareRepeatLaunch();

  // The location service takes the lookup and keeps it running, so the point shows as pressed
  // ("长按选择的点") for the whole session, whatever the timing.
  testsupport::HTTPTestServer locationService;
  locationService.setHandler([](const testsupport::RecordedHTTPRequest&) {
    testsupport::HTTPTestResponse silent;
    silent.neverAnswer = true;
    return silent;
  });
  Settings::shared().setOverrideForTesting(kLocationServiceServerSetting, Value(locationService.url("/")));

  // The map opens at level 16 on the sample city; the first fix then centres it on the user.
  const auto archive = sandbox.root() / "startup2.dat";
  ASSERT_TRUE(shelltest::writeArchiveAtSampleCentre(archive, 16));
  auto app = std::make_shared<TileWaitingAppDelegate>(std::string(VURN_SOURCE_DIR) + "/resources/map/");
  app->setArchivePath(archive);
  application.setDelegate(app);

  std::vector<std::string> heldPoints;
  std::vector<bool> tapHits;
  auto& center = NotificationCenter::defaultCenter();
  auto held = center.addObserver(GVReversePointChangedNotification, [&](const Notification&) {
    const auto& point = ReversePointDataManager::defaultManager()->reversePoint();
    heldPoints.push_back(point ? point->name() : "");
  });
  auto taps = center.addObserver(kGVMapViewDidSingleTapNotification, [&](const Notification& n) {
    if (const bool* hit = std::any_cast<bool>(&n.object)) tapHits.push_back(*hit);
  });

  const auto folder = sandbox.root() / "shots";
  // Window points: the press below and left of the user's position, the tap on a street-free
  // spot of the map's upper right (no label, no marker there).
  ASSERT_EQ(shelltest::playSessionScript("2.0 press 110 360 0.8\n"
                                         "3.6 snapshot pressed.png\n"
                                         "3.8 tap 250 150\n"
                                         "4.6 snapshot tapped.png\n",
                                         folder),
            0);

  // The press held the point under its placeholder name and asked for its address; the tap hit
  // nothing and took it away.
  ASSERT_FALSE(heldPoints.empty());
  EXPECT_EQ(heldPoints.front(), ReversePointDataManager::kPlaceholderName);
  EXPECT_TRUE(locationService.waitForRequestCount(1, 5));
  EXPECT_EQ(tapHits, std::vector<bool>{false});
  EXPECT_EQ(heldPoints.back(), "") << "the tap cleared the point";
  EXPECT_FALSE(ReversePointDataManager::defaultManager()->isReversePointValid());
  const GVMiniCalloutView* mini = GVMiniCalloutView::existingCalloutView();
  EXPECT_TRUE(!mini || !mini->user());

  auto pressed = Image::fromFile(folder / "pressed.png");
  auto tapped = Image::fromFile(folder / "tapped.png");
  ASSERT_TRUE(pressed && tapped);
  // Text and map labels differ at glyph edges between machines; a marker missing or misplaced
  // differs far more.
  constexpr ui_golden::Tolerance kTolerance{48, 0.003};
  EXPECT_TRUE(ui_golden::matches(*pressed, "main_screen_long_press", kTolerance, "app"));
  // The marker stands on the pressed point: above it, the two pictures differ after the tap.
  EXPECT_GT(differingShare(*pressed, *tapped, Rect(95, 320, 30, 40), kTolerance.maxChannelDifference), 0.2)
      << "the point is gone after the tap";

  held.remove();
  taps.remove();
  application.setDelegate(nullptr);
  app.reset();
  Settings::shared().setOverrideForTesting(kLocationServiceServerSetting, Value());
  UserDefaults::resetStandardForTesting();
}

}  // namespace
