// Launch URLs reaching the launched application: each kind of link against the real main screen
// with things open over it (a pushed and a presented screen, an alert, a sheet, another mode and
// tab, the introduction), a link the application was started with, and links forwarded by later
// processes over the single-instance socket.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "app/shell/app_launch_url_receiver.hpp"
#include "app/shell/base_view_ui_mode.hpp"
#include "app/shell/introduce_view_controller.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "app/urls/single_instance.hpp"
#include "core/coordinate_transformer.hpp"
#include "markers/gv_mini_callout_view.hpp"
#include "markers/location_overlay.hpp"
#include "markers/place_marker_overlay.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/ui/action_sheet.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/panel_presenter.hpp"
#include "search/reverse_point_data_manager.hpp"
#include "search/reverse_point_result_overlay.hpp"
#include "settings/setting_keys.hpp"
#include "tests/app/shell/repeat_launch.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

const std::string kMapRoot = std::string(VURN_SOURCE_DIR) + "/resources/map/";

// A place in the sample city, away from where the map opens and from the user.
constexpr double kPlaceLongitude = 117.2900;
constexpr double kPlaceLatitude = 31.8700;
const std::string kPlaceURL = "vurnpoi://coord=117.2900,31.8700&n=%E5%A4%A9%E5%AE%89%E9%97%A8&a=%E4%B8%9C%E5%9F%8E";

// The application launched over a fresh sandbox, by a user located before (so that the first fix
// does not move the map) who lets every activation follow the user again: only a link's stop of
// automatic locating keeps the map on the place.
class LaunchedApplication {
 public:
  explicit LaunchedApplication(const Value& launchOptions = {}, std::string socketPath = {})
      : application_(shelltest::prepareRepeatLaunch()) {
    UserDefaults::standard().setBool(kFirstLocatedKey, true);
    UserDefaults::standard().setBool(kSettingAutoTrackingLocation, true);
    ReversePointDataManager::defaultManager()->clear();
    delegate_ = std::make_shared<RIZarAppDelegate>(kMapRoot);
    delegate_->setArchivePath(sandbox_.root() / "startup2.dat");
    delegate_->setLaunchURLSocketPath(std::move(socketPath));
    application_.setDelegate(delegate_);
    launched_ = application_.launch(launchOptions);
  }
  ~LaunchedApplication() {
    PanelPresenter::dismissAll();
    ReversePointDataManager::defaultManager()->clear();
    if (GVMiniCalloutView* callout = GVMiniCalloutView::existingCalloutView()) callout->doClear();
    application_.setDelegate(nullptr);
    delegate_.reset();
    RunLoop::main().runUntilIdle();
    UserDefaults::resetStandardForTesting();
  }

  bool launched() const { return launched_; }
  Application& application() { return application_; }
  RIZarAppDelegate& delegate() { return *delegate_; }
  BaseViewController& screen() { return *delegate_->baseViewController(); }
  GVMapView* map() { return screen().mapView(); }

 private:
  testsupport::TemporarySandbox sandbox_;
  Application& application_;
  std::shared_ptr<RIZarAppDelegate> delegate_;
  bool launched_ = false;
};

std::shared_ptr<JsonPOIInfo> heldPoint() { return ReversePointDataManager::defaultManager()->reversePoint(); }

// Whether the map has the held point selected (its card's mini callout belongs to it), centred on it.
bool placeFocused(LaunchedApplication& app) {
  const auto place = heldPoint();
  GVMiniCalloutView* callout = GVMiniCalloutView::existingCalloutView();
  if (!place || !callout || !callout->user() || !app.map()) return false;
  if (PlaceMarkerOverlay::placeOf(callout->user()->annotation().get()) != place) return false;
  const _ZGMapPoint centre = app.map()->centerCoordinate();
  const _ZGMapPoint expected = CoordinateTransformer::coordinateToClientPoint({kPlaceLongitude, kPlaceLatitude});
  return std::abs(centre.x - expected.x) < 64 && std::abs(centre.y - expected.y) < 64;
}

TEST(LaunchURLEntries, EachLinkClosesWhatIsOpenAndShowsWhatThisBuildCanShow) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;

  struct Case {
    std::string url;
    bool closes;                     // the main screen went back to the plain map
    std::optional<std::string> place;  // the held point afterwards, by name
    std::string logged;              // a line the link leaves ("" for none)
  };
  const std::vector<Case> cases = {
      {kPlaceURL, true, "天安门", ""},
      // Out of range: nothing at all happens besides the introduction going.
      {"vurnpoi://coord=200,31.87&n=X", false, std::nullopt, ""},
      // The screens of these entries are not part of this build: the plain map, and a line that says so.
      {"vurnsv://pano=10011&coord=117.29,31.87&n=A", true, std::nullopt, "street view is not available"},
      {"vurnmap://from=A&fromcoord=117.28,31.86&to=B&tocoord=117.29,31.87", true, std::nullopt,
       "the route search screen is not available"},
      // An end that names nothing known closes the screens and stops there.
      {"vurnmap://from=%E5%AE%B6&to=B&tocoord=117.29,31.87", true, std::nullopt, ""},
      {"corvath://?sessionId=s1", true, std::nullopt, "location sharing is not available"},
      {"corvath://?nothing=1", false, std::nullopt, ""},
      {"dunami7c41e0b95d3f2a68://oauth?code=1", false, std::nullopt, ""},  // to the messaging app's adapter
      {"KX05FBA666://", false, std::nullopt, ""},  // to the messenger's adapter
  };

  LaunchedApplication app;
  ASSERT_TRUE(app.launched());
  ASSERT_NE(app.map(), nullptr);
  BaseViewController& screen = app.screen();
  auto& loop = RunLoop::main();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    ReversePointDataManager::defaultManager()->clear();
    // What the user had open.
    screen.handleSwitchTablebar(TablebarIdMe);
    screen.setUiMode(BaseViewUIModeRouteResult);
    auto pushed = std::make_shared<ViewController>();
    app.delegate().frameController()->pushViewController(pushed, false);
    auto presented = std::make_shared<ViewController>();
    pushed->presentViewController(presented, false);
    auto alert = std::make_shared<AlertView>("A", "", std::weak_ptr<AlertViewDelegate>(), "OK");
    alert->show();
    auto sheet = std::make_shared<ActionSheet>("S", std::weak_ptr<ActionSheetDelegate>(), "Cancel", std::nullopt);
    sheet->showInView(*screen.view());
    app.delegate().showIntroduceView();
    loop.runFor(0.5);
    app.delegate().setStopAutomaticLocating(false);

    testing::internal::CaptureStderr();
    // Taken when it led somewhere (a process that handed it over hears so); else refused. The
    // share apps' returns go to their adapters.
    const bool toShareAdapter = c.url.starts_with("dunami7c41e0b95d3f2a68") || c.url.starts_with("KX05FBA666");
    EXPECT_EQ(app.application().handleOpenURL(c.url), c.closes || !c.logged.empty() || toShareAdapter);
    const std::string log = testing::internal::GetCapturedStderr();

    // Every link: the introduction goes, and the next activation leaves the map where it is.
    EXPECT_FALSE(app.delegate().introduceViewController()->isShowing());
    EXPECT_TRUE(app.delegate().stopAutomaticLocating());
    EXPECT_EQ(!alert->isVisible() && !sheet->isVisible(), c.closes) << "alerts and sheets with their cancel buttons";
    EXPECT_EQ(app.delegate().frameController()->topViewController() == &screen, c.closes) << "pushed screens";
    EXPECT_EQ(app.delegate().frameController()->presentedViewController() == nullptr, c.closes)
        << "the presented screen";
    EXPECT_EQ(screen.uiMode() == BaseViewUIModeMain, c.closes);
    EXPECT_EQ(screen.getTablebarId() == TablebarIdMap, c.closes);
    if (c.logged.empty()) {
      EXPECT_EQ(log.find("not available"), std::string::npos) << log;
    } else {
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
    if (c.place) {
      ASSERT_NE(heldPoint(), nullptr);
      EXPECT_EQ(heldPoint()->name(), *c.place);
      EXPECT_EQ(heldPoint()->category(), kSharedPlaceCategory);
      EXPECT_EQ(app.map()->userTrackingMode(), 0) << "the map stops following the user";
      EXPECT_TRUE(loop.runUntil([&] { return placeFocused(app); }, 10)) << "selected and centred";
    } else {
      EXPECT_EQ(heldPoint(), nullptr) << "nothing is made up for an entry that cannot open";
    }

    // Clean up what stayed open.
    PanelPresenter::dismissAll();
    app.delegate().frameController()->dismissViewControllerAnimated(false);
    app.delegate().frameController()->popToRootViewControllerAnimated(false);
    screen.setUiMode(BaseViewUIModeMain);
    loop.runFor(0.3);
  }
}

// A place link stops the map following the user even when the main screen has no marker of the
// place to select (here: its overlays are gone).
TEST(LaunchURLEntries, APlaceLinkStopsFollowingTheUserWithoutAMarkerToSelect) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  LaunchedApplication app;
  ASSERT_TRUE(app.launched());
  ASSERT_NE(app.map(), nullptr);
  RunLoop::main().runFor(0.3);
  app.screen().releaseOverlays();
  app.map()->setUserTrackingMode(1);
  ASSERT_EQ(app.map()->userTrackingMode(), 1);
  EXPECT_TRUE(app.application().handleOpenURL(kPlaceURL));
  RunLoop::main().runFor(0.1);
  ASSERT_NE(heldPoint(), nullptr);
  EXPECT_EQ(heldPoint()->name(), "天安门");
  EXPECT_EQ(app.map()->userTrackingMode(), 0);
  app.screen().initOverlays();
}

// Started with a link, the application opens it before it becomes active: the activation leaves
// the map on the place instead of moving it back to the user.
TEST(LaunchURLEntries, ALinkAtLaunchKeepsTheMapOnThePlace) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  LaunchedApplication app(Value::dictionary({{std::string(ApplicationLaunchOptionsURLKey), Value(kPlaceURL)}}));
  ASSERT_TRUE(app.launched());
  ASSERT_NE(app.map(), nullptr);
  ASSERT_NE(heldPoint(), nullptr);
  EXPECT_EQ(heldPoint()->name(), "天安门");
  EXPECT_FALSE(app.delegate().stopAutomaticLocating()) << "spent by the activation";
  EXPECT_EQ(app.map()->userTrackingMode(), 0);
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return placeFocused(app); }, 10));
}

// Later processes hand their links over the socket; the application comes forward for one while
// in the background, and the socket goes when the application terminates.
TEST(LaunchURLEntries, LinksForwardedOverTheSocketReachTheMainScreen) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  testsupport::TemporaryFolder runtime;
  auto path = singleInstanceSocketPath(runtime.path().c_str());
  ASSERT_TRUE(path.ok()) << path.error().description;
  LaunchedApplication app({}, *path);
  ASSERT_TRUE(app.launched());
  ASSERT_TRUE(app.delegate().isListeningForLaunchURLs());
  app.application().enterBackground();

  auto& loop = RunLoop::main();
  // A later process's side, on a thread of its own while the main loop runs.
  auto forward = [&](const std::string& url) {
    ForwardResult result = ForwardResult::NoInstance;
    std::atomic<bool> done{false};
    std::thread sender([&] {
      result = forwardLaunchURL(*path, url);
      done = true;
    });
    loop.runUntil([&] { return done.load(); }, 20);
    sender.join();
    return result;
  };
  EXPECT_EQ(forward(kPlaceURL), ForwardResult::Delivered);
  EXPECT_EQ(app.application().applicationState(), ApplicationState::Active) << "brought forward by the link";
  EXPECT_EQ(app.map()->userTrackingMode(), 0) << "the activation after the link left the map alone";
  ASSERT_NE(heldPoint(), nullptr);
  EXPECT_EQ(heldPoint()->name(), "天安门");
  EXPECT_TRUE(loop.runUntil([&] { return placeFocused(app); }, 10));

  app.application().terminate();
  EXPECT_FALSE(app.delegate().isListeningForLaunchURLs());
  EXPECT_FALSE(std::filesystem::exists(*path));
  EXPECT_EQ(forward(kPlaceURL), ForwardResult::NoInstance);
}

}  // namespace

// The open platform's sign-in return and app-to-app requests reach the handler the launch plugs,
// whole, without closing what the user has open; unplugged, they are refused and say so.
TEST(LaunchURLEntries, OpenPlatformURLsReachThePluggedFacade) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  LaunchedApplication app;
  ASSERT_TRUE(app.launched());
  const std::string signIn = "corvath100378214://qzapp/mqzone/0?generalpastboard=1";
  const std::string request = "corvathapi.vurnmap.reqContent://kCorvthReqContent/kCorvathReqContent?kPastboardName=p";

  testing::internal::CaptureStderr();
  EXPECT_FALSE(app.application().handleOpenURL(signIn));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("the open platform is not available"), std::string::npos);

  std::vector<std::string> handed;
  bool answer = true;
  AppLaunchURLReceiver::setOpenPlatformURLHandler([&](const std::string& url) {
    handed.push_back(url);
    return answer;
  });
  auto presented = std::make_shared<ViewController>();
  app.delegate().frameController()->presentViewController(presented, false);
  EXPECT_TRUE(app.application().handleOpenURL(signIn));
  EXPECT_TRUE(app.application().handleOpenURL(request));
  answer = false;
  EXPECT_FALSE(app.application().handleOpenURL(signIn)) << "the facade's refusal reaches the sender";
  EXPECT_EQ(handed, (std::vector<std::string>{signIn, request, signIn}));
  EXPECT_NE(app.delegate().frameController()->presentedViewController(), nullptr) << "the sign-in's own screens stay";
  AppLaunchURLReceiver::setOpenPlatformURLHandler(nullptr);
  app.delegate().frameController()->dismissViewControllerAnimated(false);
}
