// A headless session of the street-view recommendations on the real main screen against
// vurnmap-service on 127.0.0.1, playing docs/sessions/streetview.txt: discover, the
// recommendations the service configured, a spot's panorama, two steps to the scenic area's
// gate, the area with its scene bar, another scene, and back to the map, which draws again. What
// must be there is checked by table at the script's snapshot times; the pictures are for the look.
#include <gtest/gtest.h>


#include "app/launcher/streetview/street_view_plug.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "deals/screens/deals_screens.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "streetview/screens/street_view_controller.hpp"
#include "streetview/screens/streetview_config_data_manager.hpp"
#include "streetview/screens/streetview_recommend_view_controller.hpp"
#include "tests/app/shell/repeat_launch.hpp"
#include "tests/app/shell/scripted_session.hpp"
#include "tests/app/shell/session_samples.hpp"
#include "tests/app/shell/session_timeline.hpp"
#include "tests/app/shell/settled_frames.hpp"
#include "tests/support/service_process.hpp"

using namespace platform;

namespace {

// Plays a scripted visit to the street-view recommendations and compares what the screens showed
// with fixed expectations. While the script runs, the delegate's sample turns the current state of
// the main screen into a ScreensMoment, using topmost to find the screen in front, and the moments
// gather in the delegate's timeline. The checks start only after the script has ended, so the test
// can look up the moments by time in whatever order it likes. Fields that belong to a screen not
// in front keep their defaults, which is how a closed list or panorama shows up.
struct ScreensMoment {
  bool listShown = false;
  int listRows = 0;
  bool panoramaShown = false;
  bool mapLentItsDrawing = false;
  std::string svid;
  std::string title;
  bool parkView = false;
  size_t scenes = 0;
  int selectedScene = -1;
  std::string sceneLabel;
  int configVersion = 0;
  std::string top;  // which screen is on top, for the failure messages
};

// The controller on top of whatever the main screen's window shows.
ViewController* topmost(ViewController* controller) {
  // Each round goes one level deeper. A presented controller is followed before a navigation
  // stack's top because it covers that stack: with a presented navigation whose top is street
  // view, the walk goes from the root to that navigation and then to street view. A null start
  // skips the loop and is returned as it is.
  while (controller) {
    if (ViewController* presented = controller->presentedViewController()) {
      controller = presented;
    } else if (auto* navigation = dynamic_cast<NavigationController*>(controller); navigation && navigation->topViewController()) {
      // A stack that named itself as its own top would keep the loop going forever.
      if (navigation->topViewController() == controller) break;
      controller = navigation->topViewController();
    } else {
      break;
    }
  }
  return controller;
}

class StreetViewScreensDelegate : public shelltest::TimelineAppDelegate<ScreensMoment> {
 public:
  ScreensMoment sample(BaseViewController& screen, double) override {
    ScreensMoment m;
    m.mapLentItsDrawing = screen.isOpeningOfStreetView();
    m.configVersion = StreetviewConfigDataManager::defaultManager()->recommendSource()->version();
    ViewController* root = frameController();
    ViewController* top = topmost(root);
    m.top = top == nullptr ? "none" : top->title().empty() ? "a screen without a title" : top->title();
    // With nothing on top both casts give null, and the moment keeps "none" and its defaults.
    if (auto* list = dynamic_cast<StreetviewRecommendViewController*>(top)) {
      // A view can exist without being on screen, so being in a window is what counts as shown.
      m.listShown = list->view()->window() != nullptr;
      if (list->tableView()) m.listRows = list->tableView()->numberOfRowsInSection(0);
      m.top = "list of " + std::to_string(m.listRows);
    }
    if (auto* street = dynamic_cast<StreetViewController*>(top)) {
      m.top = "street view";
      QStreetView* view = street->streetView();
      // Until the view and its world exist, the svid stays empty and the scene index -1; the bar's
      // title below is read in either case.
      if (view && view->world()) {
        shelltest::givePanoramaRequestsTime(*view);
        m.panoramaShown = view->window() != nullptr;
        const _StreetViewInfo info = view->streetviewInfo();
        // A null svid must become an empty string here, since std::string cannot be built from a
        // null pointer.
        m.svid = info.svid ? info.svid : "";
        m.parkView = street->isParkView();
        m.scenes = view->streetViewBarList().size();
        m.selectedScene = view->streetViewBarSelectIndex();
        m.sceneLabel = view->streetViewBarLabel() ? view->streetViewBarLabel()->text() : "";
        panorama_ = view->weak_from_this();
      }
      m.title = street->navigationBar() ? street->navigationBar()->title().value_or("") : "";
    }
    return m;
  }
  // The last panorama view sampled. It is weak so that the delegate does not keep the view alive,
  // and it is not cleared when street view closes, so the test can ask afterwards whether the view
  // was destroyed.
  std::weak_ptr<View> panorama_;
};

TEST(StreetViewScreensSession, RecommendationsSpotWalkScenicAreaSceneAndBackToTheMap) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  testsupport::ServiceProcess service;
  shelltest::ScriptedSession session;
  shelltest::pointServersAt(service.address());
  registerDealsScreens();
  BaseViewController::setTabScreenBuilder(TablebarIdDiscover, makeDiscoverTabScreen);
  // Undoes the process-wide settings made for this test. It is handed over before the first
  // ASSERT, because a failed ASSERT returns from the test at once and would skip cleanup written
  // at the end of the body.
  session.atEnd([] {
    unplugStreetView();
    BaseViewController::setTabScreenBuilder(TablebarIdDiscover, {});
    URLConnection::closeIdleConnections();
    Settings::shared().clearOverridesForTesting();
  });

  auto app = std::make_shared<StreetViewScreensDelegate>();
  plugStreetView(app);
  session.launch(app);
  const auto folder = session.folder();
  ASSERT_EQ(session.play("streetview.txt"), 0);

  auto at = [&](double seconds) { return app->timeline.at(seconds); };
  const ScreensMoment list = at(6.9);
  EXPECT_TRUE(list.listShown) << "街景推荐 opens the recommendations";
  EXPECT_GT(list.configVersion, 1) << "the service's configuration replaced the shipped one at launch";
  EXPECT_GE(list.listRows, 3);
  const ScreensMoment spot = at(11.9);
  // Lists the top screen every 0.2 s from 6.9 to 11.9 s, 26 entries, each time cut to four
  // characters: "6.900000" becomes "6.90" and "11.900000" becomes "11.9". It runs only if the
  // ASSERT that streams it fails.
  auto topsAroundTheTap = [&] {
    std::string tops;
    for (double t = 6.9; t < 12.0; t += 0.2) tops += "\n  " + std::to_string(t).substr(0, 4) + " s: " + at(t).top;
    return tops;
  };
  ASSERT_TRUE(spot.panoramaShown) << "a spot opens its panorama; on top:" << topsAroundTheTap();
  EXPECT_TRUE(spot.mapLentItsDrawing);
  EXPECT_EQ(spot.svid, "0100HF0003");
  EXPECT_FALSE(spot.parkView);
  const ScreensMoment gate = at(20.9);
  EXPECT_EQ(gate.svid, "0100HF0005") << "two steps east reach the gate";
  const ScreensMoment area = at(25.9);
  EXPECT_EQ(area.svid, "0100HF0006") << "the entrance leads into the area";
  EXPECT_TRUE(area.parkView);
  EXPECT_EQ(area.scenes, 3u) << "the quit item and two scenes";
  // The quit item holds index 0, so the scenes are 1 and 2: the area opens on the first, and the
  // later moment must show 2.
  EXPECT_EQ(area.selectedScene, 1);
  EXPECT_FALSE(area.sceneLabel.empty());
  const ScreensMoment scene = at(30.4);
  EXPECT_EQ(scene.svid, "0100HF0007") << "the second scene";
  EXPECT_EQ(scene.selectedScene, 2);
  const ScreensMoment back = at(33.9);
  EXPECT_FALSE(back.panoramaShown);
  EXPECT_FALSE(back.mapLentItsDrawing) << "the map has its drawing back";
  EXPECT_TRUE(back.listShown) << "street view closes onto the list it was opened from";
  // A weak pointer that was never set is expired too, so this check relies on the earlier ASSERT
  // that a panorama was really shown.
  EXPECT_TRUE(app->panorama_.expired()) << "the panorama view went with its screen";
  const ScreensMoment map = at(37.9);
  EXPECT_FALSE(map.listShown);
  EXPECT_FALSE(map.mapLentItsDrawing);
  for (const char* shot : {"streetview-2-recommendations.png", "streetview-3-spot.png", "streetview-5-area.png",
                           "streetview-6-scene.png", "streetview-8-map.png"}) {
    EXPECT_TRUE(std::filesystem::exists(folder / shot)) << shot;
  }
}

}  // namespace
