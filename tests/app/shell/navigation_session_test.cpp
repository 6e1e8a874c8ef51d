// A headless session of car navigation, on the real main screen against vurnmap-service on
// 127.0.0.1, playing docs/sessions/navigation.txt with simulated fixes: a car route's start
// button, the driving notice, the ready panel, guidance with its manoeuvre, the step list from
// the menu and the exit from it. What
// must show is checked by table at the script's moments; the spoken prompts land in WAV files.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/navigation/navigation_plug.hpp"
#include "app/shell/base_view_ui_mode.hpp"
#include "app/shell/common_query_parameters.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "platform/audio/wav_file.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/ui/label.hpp"
#include "route/navigation/route_detail_in_navigation_view_controller.hpp"
#include "route/navigation/route_navigation_data_manager.hpp"
#include "route/navigation/route_navigation_view_controller.hpp"
#include "route/search/route_search_screens.hpp"
#include "platform/foundation/notification_center.hpp"
#include "route/route_search_data_manager.hpp"
#include "search/cards/place_card_services.hpp"
#include "tests/app/shell/repeat_launch.hpp"
#include "tests/app/shell/scripted_session.hpp"
#include "tests/app/shell/session_timeline.hpp"
#include "tests/app/shell/settled_frames.hpp"
#include "tests/support/service_process.hpp"

using namespace platform;

namespace {

struct NavigationMoment {
  int mode = 0;
  bool navigating = false;
  bool guidanceShown = false;
  bool ready = false;
  bool manoeuvre = false;
  bool junctionPicture = false;
  bool stepList = false;
  int backgroundMode = -1;
  bool backgroundNoticeDue = false;
  std::string distance;
  std::string nextRoad;
  // The main screen's views that show under the guidance panels (each by its frame).
  std::vector<std::string> underPanels;
};

// What of the main screen lies visible under the guidance view's panels: the panels are the top of
// the screen during guidance, and a button under them was a ghost through them or cut off by them.
std::vector<std::string> viewsUnderPanels(BaseViewController& screen, RouteNavigationViewController& guidance) {
  std::vector<std::string> under;
  View* container = guidance.containerView();
  if (!container || container->isHidden()) return under;
  const Rect g = guidance.view()->frame();
  const Rect panels(g.x() + container->frame().x(), g.y() + container->frame().y(), container->frame().width(),
                    container->frame().height());
  for (const auto& view : screen.view()->subviews()) {
    if (view.get() == guidance.view().get() || view->isHidden() || view->alpha() <= 0.01) continue;
    const Rect f = view->frame();
    // The map itself lies under everything.
    if (f.width() >= screen.view()->bounds().width() && f.height() >= screen.view()->bounds().height()) continue;
    if (f.intersects(panels)) {
      under.push_back("(" + std::to_string(int(f.x())) + ", " + std::to_string(int(f.y())) + ", " +
                      std::to_string(int(f.width())) + " x " + std::to_string(int(f.height())) + ")");
    }
  }
  return under;
}

class NavigationDelegate : public shelltest::TimelineAppDelegate<NavigationMoment> {
 public:
  NavigationMoment sample(BaseViewController& screen, double) override {
    NavigationMoment m;
    m.mode = screen.uiMode();
    m.navigating = RouteNavigationDataManager::defaultManager()->isNavigating();
    m.backgroundMode = RouteNavigationDataManager::defaultManager()->backgroundMode();
    m.backgroundNoticeDue = RouteNavigationDataManager::defaultManager()->needsEnterBackgroundVoice();
    if (RouteNavigationViewController* guidance = pluggedGuidanceScreen(); guidance && guidance->isViewLoaded()) {
      m.guidanceShown = guidance->view()->superview() != nullptr;
      m.ready = !guidance->completionView()->isHidden();
      m.manoeuvre = !guidance->trafficView()->isHidden() && guidance->intersectionImageView()->image() != nullptr;
      m.junctionPicture = !guidance->enlargementView()->isHidden();
      m.distance = guidance->distanceLabel()->text();
      m.nextRoad = guidance->nextRoadLabel()->text();
      if (m.guidanceShown) m.underPanels = viewsUnderPanels(screen, *guidance);
    }
    if (RouteDetailInNavigationViewController* steps = pluggedStepList(); steps && steps->isViewLoaded()) {
      m.stepList = steps->view()->superview() != nullptr;
    }
    return m;
  }
};

TEST(NavigationSession, GuidanceFromARouteCardToTheExit) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  testsupport::ServiceProcess service;  // the whole sample data, junction pictures too
  shelltest::ScriptedSession session;
  shelltest::pointServersAt(service.address());
  Settings::shared().setOverrideForTesting("SimulateNavigation", Value(true));
  Settings::shared().setOverrideForTesting("SpeechOutputFile", Value((session.sandbox.root() / "speech.wav").string()));
  registerRouteSearchScreens(commonQueryParameters);
  BaseViewController::setTabScreenBuilder(TablebarIdRoute, makeRouteTabScreen);
  plugCarNavigation();
  session.atEnd([] {
    BaseViewController::setRouteNavigationScreen(nullptr);
    RouteNavigationDataManager::defaultManager()->resetForTesting();
    Settings::shared().setOverrideForTesting("SimulateNavigation", Value());
    Settings::shared().setOverrideForTesting("SpeechOutputFile", Value());
    BaseViewController::setTabScreenBuilder(TablebarIdRoute, {});
  });

  auto app = std::make_shared<NavigationDelegate>();
  session.launch(app);
  const auto folder = session.folder();
  ASSERT_EQ(session.play("navigation.txt"), 0);

  auto at = [&](double seconds) { return app->timeline.at(seconds); };
  const NavigationMoment card = at(45.0);
  EXPECT_EQ(card.mode, BaseViewUIModeRouteResult);
  EXPECT_FALSE(card.navigating);
  const NavigationMoment notice = at(48.0);
  EXPECT_FALSE(notice.navigating) << "the notice comes before navigation";
  EXPECT_TRUE(UserDefaults::standard().boolForKey(kDisclaimerAcceptedKey));
  const NavigationMoment ready = at(53.0);
  EXPECT_EQ(ready.mode, BaseViewUIModeNavigation);
  EXPECT_TRUE(ready.navigating);
  EXPECT_TRUE(ready.guidanceShown);
  EXPECT_EQ(ready.underPanels, std::vector<std::string>{}) << "views of the main screen under the ready panel";
  const NavigationMoment guiding = at(80.0);
  EXPECT_TRUE(guiding.manoeuvre);
  EXPECT_FALSE(guiding.distance.empty());
  EXPECT_EQ(guiding.nextRoad, "宿州路");
  EXPECT_EQ(guiding.underPanels, std::vector<std::string>{}) << "views of the main screen under the manoeuvre panel";
  EXPECT_TRUE(guiding.backgroundNoticeDue) << "not yet in the background";
  // Out of the foreground and back: guidance went on by voice, its notice spoken once.
  const NavigationMoment back = at(86.0);
  EXPECT_TRUE(back.navigating);
  EXPECT_FALSE(back.backgroundNoticeDue) << "spoken on leaving the foreground";
  EXPECT_EQ(back.backgroundMode, 0);
  EXPECT_TRUE(at(100.0).stepList);
  EXPECT_FALSE(at(102.5).stepList) << "返回 closed it";
  // The junction picture near a turn and gone past it: the whole-trip case of the navigation
  // suite drives to it fix by fix, far faster than a session's drawn frames would.
  const NavigationMoment ended = at(107.0);
  EXPECT_EQ(ended.mode, BaseViewUIModeRouteResult);
  EXPECT_FALSE(ended.navigating);
  EXPECT_FALSE(ended.guidanceShown);

  // Spoken: the ready notice and the prompts, each in its own file (the one still playing when
  // the session ends is written when its queue goes).
  int spoken = 0;
  for (int n = 1; n < 100; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "speech-%03d.wav", n);
    if (!std::filesystem::exists(session.sandbox.root() / name)) break;
    const auto audio = readWavFile(session.sandbox.root() / name);
    ASSERT_TRUE(audio.ok()) << name << ": " << audio.error().description;
    EXPECT_EQ(audio->sampleRate, 16000) << name;
    // A prompt cut off at the session's end may hold nothing; the others are heard whole.
    if (audio->samples.size() > 8000u) ++spoken;
  }
  EXPECT_GE(spoken, 2) << "the ready notice and at least one prompt";
  for (const char* shot : {"navigation-1-route.png", "navigation-3-ready.png", "navigation-4-guidance.png",
                           "navigation-6-steps.png", "navigation-9-ended.png"}) {
    EXPECT_TRUE(Image::fromFile(folder / shot)) << shot;
  }
}

}  // namespace

// Car navigation asked from a place card: the last route search is cleared first (its routes leave
// the route tab), then the search runs from the user's position to the place.
TEST(PlaceCardNavigation, TheLastRouteSearchIsClearedBeforeTheNewOneIsSet) {
  plugCarNavigation();
  ASSERT_TRUE(PlaceCardServices::shared().startNavigating);
  auto old = std::make_shared<RouteSearchParameter>();
  RouteSearchDataManager::defaultManager().setSearchParameter(old);
  int cleared = 0;
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      kGVClearRouteInTableBarNotification, [&](const platform::Notification&) { ++cleared; });
  auto end = GVPointInfo::initWithName("稻香淮南牛肉汤", {13053259, 3745421});
  PlaceCardServices::shared().startNavigating(end);
  EXPECT_EQ(cleared, 1);
  const auto& parameter = RouteSearchDataManager::defaultManager().searchParameter();
  ASSERT_NE(parameter, nullptr);
  EXPECT_NE(parameter, old);
  EXPECT_EQ(parameter->destPoint(), end);
  ASSERT_NE(parameter->startPoint(), nullptr);
  EXPECT_EQ(parameter->startPoint()->name(), GVPointInfo::kCurrentLocationName);
}
