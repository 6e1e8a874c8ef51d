// The overlays of the main map screen: their stacking order and the UI modes that hide them; and,
// against the real vurnmap-service on 127.0.0.1, the application as launched: a tapped label
// becomes the clicked text annotation, a long press holds the pressed point under the name of the
// nearest place, and every place request carries the common parameters (read from the service's
// request log), the coupon count lighting its badge chain.
#include <gtest/gtest.h>

#include "app/shell/badge_chain_manager.hpp"
#include "app/shell/base_view_ui_mode.hpp"
#include "app/shell/common_query_parameters.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "core/server_addresses.hpp"
#include "map/view/text_annotation_data_manager.hpp"
#include "markers/gv_text_annotation_overlay.hpp"
#include "markers/location_overlay.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/window.hpp"
#include "route/results/route_search_result_overlay.hpp"
#include "search/busline/busline_overlay.hpp"
#include "search/poi_dot_data_manager.hpp"
#include "search/poi_dot_overlay.hpp"
#include "search/poi_search_data_manager.hpp"
#include "search/poi_search_result_overlay.hpp"
#include "search/reverse_point_data_manager.hpp"
#include "search/reverse_point_result_overlay.hpp"
#include "stats/software_version_manager.hpp"
#include "stats/stats_keys.hpp"
#include "stats/user_op_data_manager.hpp"
#include "taxi/screens/gv_taxi_overlay.hpp"
#include "tests/app/shell/repeat_launch.hpp"
#include "tests/map/view/find_map_label.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temporary_folder.hpp"
#include "widgets/gv_toast_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"
#include "widgets/gv_web_browser.hpp"

using namespace platform;

namespace {

const std::string kMapRoot = std::string(VURN_SOURCE_DIR) + "/resources/map/";

TEST(MainScreenOverlays, StackedInOrderAndHiddenByTheModes) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  testsupport::TemporarySandbox sandbox;
  UserDefaults::resetStandardForTesting();
  Screen::mainScreen().setBounds({0, 0, 320, 568});
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 568));
  auto screen = std::make_shared<BaseViewController>(kMapRoot);
  window->setRootViewController(screen);
  window->makeKeyAndVisible();
  GVMapView* map = screen->mapView();
  ASSERT_NE(map, nullptr);

  // Bottom to top: the user's own position, the clicked label, the dots, the route, the
  // numbered results, the long-pressed point, the bus line, the taxis.
  const std::vector<const GVMapOverlay*> expected = {
      static_cast<const GVMapOverlay*>(screen->locationOverlay()),
      static_cast<const GVMapOverlay*>(screen->textAnnotationOverlay()),
      static_cast<const GVMapOverlay*>(screen->poiDotOverlay()),
      static_cast<const GVMapOverlay*>(screen->routeSearchOverlay()),
      static_cast<const GVMapOverlay*>(screen->poiSearchOverlay()),
      static_cast<const GVMapOverlay*>(screen->reversePointOverlay()),
      static_cast<const GVMapOverlay*>(screen->busLineOverlay()),
      static_cast<const GVMapOverlay*>(screen->taxiOverlay())};
  std::vector<const GVMapOverlay*> stacked;
  for (const auto& overlay : map->overlays()) stacked.push_back(overlay.get());
  EXPECT_EQ(stacked, expected);
  for (const auto* overlay : expected) EXPECT_NE(overlay, nullptr);

  struct Shown {
    bool results, dots, reversePoint, route, busLine;
    bool operator==(const Shown&) const = default;
  };
  auto shown = [&] {
    return Shown{!screen->poiSearchOverlay()->hidden(), !screen->poiDotOverlay()->hidden(),
                 !screen->reversePointOverlay()->hidden(), !screen->routeSearchOverlay()->hidden(),
                 !screen->busLineOverlay()->hidden()};
  };
  EXPECT_EQ(shown(), (Shown{true, true, true, false, true})) << "the plain map";
  // Picking a point leaves the plain map (its search overlays go) and hides the pressed point.
  screen->setUiMode(BaseViewUIModePointPicker);
  EXPECT_EQ(shown(), (Shown{false, false, false, false, false}));
  screen->restoreUiMode();
  EXPECT_EQ(shown(), (Shown{true, true, true, false, true}));
  // A route result keeps the results' overlays hidden and the pressed point too; the route shows.
  screen->setUiMode(BaseViewUIModeRouteResult);
  EXPECT_EQ(shown(), (Shown{false, false, false, true, false}));
  screen->restoreUiMode();
  EXPECT_EQ(shown(), (Shown{true, true, true, false, true}));
  // The location-share map hides the bus line while it is up.
  screen->setUiMode(BaseViewUIModeLocationShare);
  EXPECT_TRUE(screen->busLineOverlay()->hidden());
  screen->restoreUiMode();
  EXPECT_FALSE(screen->busLineOverlay()->hidden());
  // The taxis show in taxi ordering only.
  EXPECT_TRUE(screen->taxiOverlay()->hidden());
  screen->setUiMode(BaseViewUIModeTaxi);
  EXPECT_FALSE(screen->taxiOverlay()->hidden());
  screen->restoreUiMode();
  EXPECT_TRUE(screen->taxiOverlay()->hidden());

  window.reset();
  screen.reset();
  UserDefaults::resetStandardForTesting();
}

// The service on 127.0.0.1 with its request log read line by line.
class LoggedService {
 public:
  LoggedService()
      : process_({VURN_SERVICE_PROGRAM, "--port", "0", "--speech-port", "0", "--login-port", "0", "--data", kMapRoot}) {
    const std::string first = process_.readNextLine();
    port_ = first.rfind("listening on 127.0.0.1:", 0) == 0 ? testsupport::portAtEnd(first) : 0;
  }
  int port() const { return port_; }
  // Runs the main loop until a logged request holds every needle; that request's line.
  std::string waitForRequest(const std::vector<std::string>& needles, double seconds) {
    std::string found;
    RunLoop::main().runUntil(
        [&] {
          for (std::string line = process_.readLine(5); !line.empty(); line = process_.readLine(5)) {
            bool all = true;
            for (const auto& needle : needles) all = all && line.find(needle) != std::string::npos;
            if (all) {
              found = line;
              return true;
            }
          }
          return false;
        },
        seconds);
    return found;
  }
  void stop() { process_.stop(); }

 private:
  testsupport::ChildProcess process_;
  int port_ = 0;
};

TEST(MainScreenOverlays, LaunchedAppAnswersLabelTapsLongPressesAndSendsTheCommonParameters) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  LoggedService service;
  ASSERT_NE(service.port(), 0);
  const Value address("http://127.0.0.1:" + std::to_string(service.port()) + "/");
  auto& settings = Settings::shared();
  settings.setOverrideForTesting(kRouteServiceServerSetting, address);
  settings.setOverrideForTesting(kLocationServiceServerSetting, address);

  testsupport::TemporarySandbox sandbox;
  auto& application = shelltest::prepareRepeatLaunch();
  UserDefaults::standard().setBool(kKeyUserActionStatUpLoad, true);
  auto app = std::make_shared<RIZarAppDelegate>(kMapRoot);
  app->setArchivePath(sandbox.root() / "startup2.dat");
  application.setDelegate(app);
  ASSERT_TRUE(app->applicationDidFinishLaunchingWithOptions(application, Value()));
  BaseViewController* screen = app->baseViewController();
  GVMapView* map = screen->mapView();
  ASSERT_NE(map, nullptr);
  Window& window = *app->window();
  auto& loop = RunLoop::main();
  ASSERT_TRUE(loop.runUntil([&] { return map->userLocationValid() && map->scale() == 16; }, 20));
  ASSERT_TRUE(loop.runUntil([&] { return GLMapRequestVisibleTiles(map->engine()) == 1; }, 60));
  loop.runFor(0.5);

  // The shared controls count into the usage statistics, and toasts go over the main screen.
  const auto counted = [] {
    const Value* counts = UserOpDataManager::sharedInstance()->uploadDataSet();
    return counts ? (*counts)["I_PD_EX"].asInt() : 0;
  };
  const int64_t before = counted();
  GVUserActionStatistics::accumulate("I_PD_EX");
  EXPECT_EQ(counted(), before + 1);
  EXPECT_EQ(GVToastView::topView(), screen->view().get());
  // The in-app browser hears the application's network state (its no-network alert).
  auto offline = OfflineMapDataManager::defaultManager();
  ASSERT_NE(offline, nullptr);
  const bool wasNotReachable = offline->isNotReachable();
  for (const bool notReachable : {true, false}) {
    offline->setIsNotReachable(notReachable);
    EXPECT_EQ(GVWebBrowser::isNetworkUnreachable(), notReachable);
  }
  offline->setIsNotReachable(wasNotReachable);

  // A tapped label: the text annotation overlay shows it and selects it.
  std::shared_ptr<GVAnnotationView> shownCard;
  auto cardObserver = NotificationCenter::defaultCenter().addObserver(
      kGVShowPOIMiniDetailNotification, [&](const Notification& n) {
        if (const auto* view = std::any_cast<std::shared_ptr<GVAnnotationView>>(&n.object)) shownCard = *view;
      });
  // Clear of the search bar's place, the buttons at the sides and the tab bar. The labels are laid
  // out after the tiles arrive, later under load: wait for one, bounded.
  std::optional<std::pair<Point, std::string>> label;
  ASSERT_TRUE(loop.runUntil([&] { return (label = maplabel::findLabel(*map, {60, 80, 200, 360})).has_value(); }, 20))
      << "no label on the map";
  const Point tapAt = map->convertPointToView(label->first, nullptr);
  window.touchDown(1, tapAt);
  loop.runFor(0.05);
  window.touchUp(1, tapAt);
  GVTextAnnotationOverlay* labels = screen->textAnnotationOverlay();
  ASSERT_TRUE(loop.runUntil([&] { return !labels->annotationViewSet().empty() && shownCard; }, 5));
  EXPECT_EQ(labels->annotationViewSet().front()->annotation()->title(), label->second);
  EXPECT_EQ(shownCard, labels->annotationViewSet().front()) << "the clicked label is selected";
  ASSERT_TRUE(TextAnnotationDataManager::defaultManager().isTextAnnotationPointValid());

  // A long press: the placeholder at once, then the nearest place's name; the lookup carried the
  // common parameters.
  const Point pressAt = map->convertPointToView({160, 300}, nullptr);
  window.touchDown(1, pressAt);
  ReversePointResultOverlay* pressed = screen->reversePointOverlay();
  ASSERT_TRUE(loop.runUntil([&] { return !pressed->annotationViewSet().empty(); }, 5));
  window.touchUp(1, pressAt);
  const auto point = pressed->annotationViewSet().front();
  EXPECT_EQ(point->annotation()->title(), ReversePointDataManager::kPlaceholderName);
  const std::string common = commonQueryParameters();
  EXPECT_NE(service.waitForRequest({"/loc?", common}, 10), "") << "the lookup ends with " << common;
  ASSERT_TRUE(loop.runUntil([&] { return point->annotation()->title() != ReversePointDataManager::kPlaceholderName; }, 10));
  const std::string name = point->annotation()->title();
  EXPECT_EQ(name.substr(name.size() - std::string("附近").size()), "附近") << name;

  // A searched name: its places show on the main map as numbered markers.
  POISearchDataManager::defaultManager()->poiSearch("银行", nullptr, 0, true, {});
  POISearchResultOverlay* results = screen->poiSearchOverlay();
  ASSERT_TRUE(loop.runUntil([&] { return !results->annotationViewSet().empty(); }, 10));
  EXPECT_EQ(results->annotationViewSet().front()->imageName(), "marker_poi_1.png");
  for (const auto& view : results->annotationViewSet()) {
    EXPECT_NE(view->itemId(), nullptr) << "every result is in the engine";
    EXPECT_NE(view->annotation()->title().find("银行"), std::string::npos) << view->annotation()->title();
  }
  POISearchDataManager::defaultManager()->clear();
  EXPECT_TRUE(results->annotationViewSet().empty());

  // The result dots and the coupon count of place search carry them too; new coupons around
  // the user light their badge chain.
  POIDotDataManager::defaultDataManager()->search("银行", map->visibleMapRect(), map->scale());
  EXPECT_NE(service.waitForRequest({"qt=synmks", common}, 10), "");
  auto badges = BadgeChainManager::defaultManager();
  ASSERT_FALSE(badges->hasChain(GVBadgeChainDiscountNew));
  auto places = POISearchDataManager::defaultManager();
  places->setCircumRadius(5000);
  places->setCity("合肥市");
  places->queryNewIncrease("优惠");
  const std::string count = service.waitForRequest({"qt=rn", common}, 10);
  EXPECT_NE(count, "");
  EXPECT_TRUE(loop.runUntil([&] { return badges->hasChain(GVBadgeChainDiscountNew); }, 10)) << count;

  cardObserver.remove();
  ReversePointDataManager::defaultManager()->clear();
  TextAnnotationDataManager::defaultManager().clear();
  badges->hideChain(GVBadgeChainDiscountNew);
  application.setDelegate(nullptr);
  app.reset();
  settings.setOverrideForTesting(kRouteServiceServerSetting, Value());
  settings.setOverrideForTesting(kLocationServiceServerSetting, Value());
  loop.runUntil([] { return URLConnection::closeIdleConnections(); }, 5);
  service.stop();
  UserDefaults::resetStandardForTesting();
}

}  // namespace
