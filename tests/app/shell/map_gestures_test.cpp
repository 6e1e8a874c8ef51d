// The main map screen's answers to taps, label clicks, focus requests and clearing requests, and
// its nearby entry. The cases that select markers run on the real map (OpenGL ES) on a
// hand-driven clock; clearing and the nearby page of a given place need no map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/base_view_controller.hpp"
#include "streetview/screens/streetview_config_data_manager.hpp"
#include "app/shell/base_view_ui_mode.hpp"
#include "core/coordinate_transformer.hpp"
#include "core/place/json_poi_info.hpp"
#include "map/view/text_annotation_data_manager.hpp"
#include "markers/gv_callout_view.hpp"
#include "markers/gv_focus_annotation.hpp"
#include "markers/gv_mini_callout_view.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/screen.hpp"
#include "search/poi_search_data_manager.hpp"
#include "search/reverse_point_data_manager.hpp"
#include "search/reverse_point_result_overlay.hpp"
#include "tests/platform/ui/ui_test_support.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

const std::string kGesturesMapRoot = std::string(VURN_SOURCE_DIR) + "/resources/map/";

// The names of the notifications it hears, in order.
class NotificationLog {
 public:
  explicit NotificationLog(std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
      tokens_.push_back(NotificationCenter::defaultCenter().addObserver(
          name, [this](const Notification& n) { names_.push_back(n.name); }));
    }
  }
  const std::vector<std::string>& names() const { return names_; }
  size_t count(std::string_view name) const { return std::count(names_.begin(), names_.end(), name); }
  void clear() { names_.clear(); }

 private:
  std::vector<std::string> names_;
  std::vector<ObserverToken> tokens_;
};

// A place record at a map point (client units).
std::shared_ptr<JsonPOIInfo> placeAt(_ZGMapPoint point, const char* name) {
  return JsonPOIInfo::initWithContent(Value::dictionary({{"name", Value(name)},
                                                         {"pointx", Value(CoordinateTransformer::clientToServerX(point.x))},
                                                         {"pointy", Value(CoordinateTransformer::clientToServerY(point.y))}}));
}

// The main screen inside a navigation controller, in a window; with the sample city's map when
// `withMap`, else with an empty map folder (no map view).
class MainScreenGestures : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    UserDefaults::resetStandardForTesting();
    Screen::mainScreen().setBounds({0, 0, 320, 568});
  }
  void TearDown() override {
    ReversePointDataManager::defaultManager()->clear();
    TextAnnotationDataManager::defaultManager().clear();
    if (auto* mini = GVMiniCalloutView::existingCalloutView()) mini->doClear();
    if (auto* callout = GVCalloutView::existingCalloutView()) callout->clear();
    BaseViewController::setNearbyPageBuilder({});
    window.reset();
    navigation.reset();
    screen.reset();
    UiTest::TearDown();
    UserDefaults::resetStandardForTesting();
  }
  static bool glAvailable() { return GLContext::isAvailable(nullptr); }
  void load(bool withMap) {
    screen = std::make_shared<BaseViewController>(withMap ? kGesturesMapRoot : sandbox.root().string() + "/");
    navigation = std::make_shared<NavigationController>(screen);
    window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    settle();
  }
  // Holds a long-pressed point a little off the map centre; its marker.
  std::shared_ptr<GVAnnotationView> holdLongPressPoint() {
    const _ZGMapPoint centre = screen->mapView()->centerCoordinate();
    ReversePointDataManager::defaultManager()->replaceReversePointWithPOI(
        placeAt({centre.x + 2000, centre.y + 1500}, "长按的点"));
    settle();
    const auto& views = screen->reversePointOverlay()->annotationViewSet();
    return views.empty() ? nullptr : views.front();
  }

  testsupport::TemporarySandbox sandbox;
  std::shared_ptr<BaseViewController> screen;
  std::shared_ptr<NavigationController> navigation;
  std::shared_ptr<Window> window;
};

// What a tap on empty map and a click on a map label leave behind, by UI mode and by whether a
// mini card was open. The shared callout always closes on an empty tap; the mini card and the
// long-pressed point go only on the plain map.
TEST_F(MainScreenGestures, EmptyTapsAndLabelClicksByModeAndMiniCard) {
  if (!glAvailable()) GTEST_SKIP() << "no OpenGL ES 1 context";
  load(true);
  ASSERT_NE(screen->mapView(), nullptr);
  GVMapView& map = *screen->mapView();
  struct Case {
    int mode;
    bool miniCard;
    // A tap on empty map.
    bool tapKeepsMiniCard, tapKeepsPoint;
    // A click on a label.
    bool labelClicked, clickKeepsMiniCard, clickKeepsPoint;
  };
  const Case cases[] = {
      {BaseViewUIModeMain, false, true, false, true, true, true},
      {BaseViewUIModeMain, true, false, false, false, false, false},
      {BaseViewUIModeRouteResult, false, true, true, true, true, true},
      {BaseViewUIModeRouteResult, true, true, true, false, true, true},
      {BaseViewUIModeSearchAround, false, true, true, true, true, true},
      {BaseViewUIModeSearchAround, true, true, true, false, true, true},
  };
  const auto& mini = GVMiniCalloutView::defaultCalloutView();
  const auto& bubble = GVCalloutView::defaultCalloutView();
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.miniCard ? " with" : " without") + " a mini card");
    if (c.mode != BaseViewUIModeMain) screen->setUiMode(c.mode);
    // Marks as a tap or a label would leave them: the point held, the bubble open on it, the
    // mini card on it when asked.
    auto arrange = [&] {
      auto marker = holdLongPressPoint();
      ASSERT_TRUE(marker);
      bubble->setOwner(marker.get());
      mini->doClear();
      if (c.miniCard) mini->setUser(marker.get());
    };
    auto pointHeld = [] { return ReversePointDataManager::defaultManager()->isReversePointValid(); };

    arrange();
    NotificationCenter::defaultCenter().post(kGVMapViewDidSingleTapNotification, true);
    EXPECT_NE(bubble->user(), nullptr) << "a tap that hit something changes nothing";
    EXPECT_EQ(mini->user() != nullptr, c.miniCard);
    EXPECT_TRUE(pointHeld());

    NotificationCenter::defaultCenter().post(kGVMapViewDidSingleTapNotification, false);
    EXPECT_EQ(bubble->user(), nullptr) << "an empty tap";
    EXPECT_EQ(mini->user() != nullptr, c.miniCard && c.tapKeepsMiniCard) << "an empty tap";
    EXPECT_EQ(pointHeld(), c.tapKeepsPoint) << "an empty tap";

    arrange();
    ASSERT_NE(map.delegate(), nullptr);
    EXPECT_EQ(map.delegate()->mapViewShouldClickTextAnnotation(map), c.labelClicked);
    EXPECT_EQ(mini->user() != nullptr, c.miniCard && c.clickKeepsMiniCard) << "a label click";
    EXPECT_EQ(pointHeld(), c.clickKeepsPoint) << "a label click";

    if (c.mode != BaseViewUIModeMain) screen->restoreUiMode();
    ASSERT_EQ(screen->uiMode(), BaseViewUIModeMain);
  }
}

// A focus request selects its annotation once its delay has passed, after the map stopped
// following the user; notCentered leaves the camera where it is.
TEST_F(MainScreenGestures, FocusAfterTheDelayCentredUnlessAskedNotTo) {
  if (!glAvailable()) GTEST_SKIP() << "no OpenGL ES 1 context";
  load(true);
  ASSERT_NE(screen->mapView(), nullptr);
  GVMapView& map = *screen->mapView();
  const auto& mini = GVMiniCalloutView::defaultCalloutView();
  NotificationLog log({kGVStopTrackingLocationNotification});
  struct Case {
    bool notCentered;
    bool mapMoves;
  };
  for (const Case& c : {Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(c.notCentered ? "not centred" : "centred");
    auto marker = holdLongPressPoint();
    ASSERT_TRUE(marker);
    mini->doClear();
    log.clear();
    const _ZGMapPoint before = map.centerCoordinate();
    GVFocusAnnotation request{marker->annotation(), false, c.notCentered, 0.5};
    NotificationCenter::defaultCenter().post(GVFocusAnnotationNotification, request);
    wait(0.45);
    EXPECT_EQ(mini->user(), nullptr) << "not before the delay";
    EXPECT_EQ(log.count(kGVStopTrackingLocationNotification), 0u);
    wait(0.1);
    EXPECT_EQ(mini->user(), marker.get()) << "the point's marker is selected";
    EXPECT_EQ(log.names(), std::vector<std::string>{std::string(kGVStopTrackingLocationNotification)});
    const _ZGMapPoint after = map.centerCoordinate();
    const _ZGMapPoint target = marker->annotation()->coordinate();
    if (c.mapMoves) {
      EXPECT_NEAR(after.x, target.x, 2);
      EXPECT_NEAR(after.y, target.y, 2);
    } else {
      EXPECT_EQ(after.x, before.x);
      EXPECT_EQ(after.y, before.y);
    }
  }
}

// A return to a saved UI mode focuses its annotation again through the same request.
TEST_F(MainScreenGestures, RefocusAfterAModeReturnSelectsAtOnce) {
  if (!glAvailable()) GTEST_SKIP() << "no OpenGL ES 1 context";
  load(true);
  ASSERT_NE(screen->mapView(), nullptr);
  auto marker = holdLongPressPoint();
  ASSERT_TRUE(marker);
  const auto& mini = GVMiniCalloutView::defaultCalloutView();
  mini->doClear();
  screen->refocusAnnotation(marker->annotation(), 0);
  EXPECT_EQ(mini->user(), marker.get());
}

TEST_F(MainScreenGestures, ADelayedFocusDiesWithTheScreen) {
  if (!glAvailable()) GTEST_SKIP() << "no OpenGL ES 1 context";
  load(true);
  ASSERT_NE(screen->mapView(), nullptr);
  auto marker = holdLongPressPoint();
  ASSERT_TRUE(marker);
  NotificationCenter::defaultCenter().post(GVFocusAnnotationNotification,
                                           GVFocusAnnotation{marker->annotation(), true, false, 0.5});
  window.reset();
  navigation.reset();
  screen.reset();
  NotificationLog log({kGVStopTrackingLocationNotification});
  wait(1);
  EXPECT_TRUE(log.names().empty()) << "nothing ran for the screen that went";
}

// The nearby button opens the nearby page around the user, or before the first fix around the
// map centre, named "地图中心点", in server units.
TEST_F(MainScreenGestures, NearbyButtonAroundTheUserOrTheMapCentre) {
  if (!glAvailable()) GTEST_SKIP() << "no OpenGL ES 1 context";
  load(true);
  ASSERT_NE(screen->mapView(), nullptr);
  GVMapView& map = *screen->mapView();
  std::shared_ptr<JsonPOIInfo> centre;
  auto page = std::make_shared<ViewController>();
  BaseViewController::setNearbyPageBuilder([&](std::shared_ptr<JsonPOIInfo> place, bool) {
    centre = std::move(place);
    return page;
  });
  ASSERT_EQ(map.userLocation(), nullptr) << "no fix yet";
  screen->handleCircumButton();
  ASSERT_TRUE(centre);
  const _ZGMapPoint mapCentre = map.centerCoordinate();
  EXPECT_EQ(centre->name(), "地图中心点");
  EXPECT_EQ(centre->pointx().asInt(), CoordinateTransformer::clientToServerX(mapCentre.x));
  EXPECT_EQ(centre->pointy().asInt(), CoordinateTransformer::clientToServerY(mapCentre.y));
  wait(1);
  EXPECT_EQ(navigation->topViewController(), page.get()) << "pushed on the main screen's navigation";

  navigation->popViewControllerAnimated(false);
  settle();
  map.updateUserLocation(Location({31.87, 117.29}, 0, 30, -1, -1, -1, Date(0)));
  ASSERT_NE(map.userLocation(), nullptr);
  screen->handleCircumButton();
  EXPECT_EQ(centre, map.userLocation()) << "the user's own record";
}

// A place from elsewhere opens the nearby page around it, told whether the discover tab was
// selected; without a plugged page nothing is pushed.
TEST_F(MainScreenGestures, NearbyPageOfAPlaceKnowsTheDiscoverTab) {
  load(false);
  auto place = placeAt({100, 100}, "某处");
  NotificationCenter::defaultCenter().post(GVSetCircumSearchPointNotification, place);
  settle();
  EXPECT_EQ(navigation->topViewController(), screen.get()) << "no nearby page in this build";

  struct Opened {
    std::shared_ptr<JsonPOIInfo> centre;
    bool fromDiscover;
  };
  std::vector<Opened> opened;
  BaseViewController::setNearbyPageBuilder([&](std::shared_ptr<JsonPOIInfo> centre, bool fromDiscover) {
    opened.push_back({std::move(centre), fromDiscover});
    return std::make_shared<ViewController>();
  });
  for (int tab : {TablebarIdMap, TablebarIdDiscover}) {
    screen->switchSelectButton(screen->tabButton(tab));
    NotificationCenter::defaultCenter().post(GVSetCircumSearchPointNotification, place);
    wait(1);
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back().centre, place);
    EXPECT_EQ(opened.back().fromDiscover, tab == TablebarIdDiscover) << "tab " << tab;
    EXPECT_NE(navigation->topViewController(), screen.get());
    navigation->popToRootViewControllerAnimated(false);
    settle();
  }
}

// A wipe of search results by type: the bus-line type leaves the place results alone (a new
// place search posts it); a missing or other type clears them.
TEST_F(MainScreenGestures, WipeUpSearchResultByType) {
  load(false);
  struct Case {
    const char* name;
    std::any object;
    bool placesCleared;
  };
  const Case cases[] = {
      {"POI", Value::dictionary({{"searchType", "POI"}}), true},
      {"Busls", Value::dictionary({{"searchType", "Busls"}}), false},
      {"no searchType", Value::dictionary(), true},
      {"no object", std::any(), true},
      {"another type", Value::dictionary({{"searchType", "all"}}), true},
  };
  NotificationLog log({GVPOIResultChangedNotification});
  for (const Case& c : cases) {
    log.clear();
    NotificationCenter::defaultCenter().post(GVWipeUpSearchResultNotification, c.object);
    EXPECT_EQ(log.count(GVPOIResultChangedNotification), c.placesCleared ? 1u : 0u) << c.name;
  }
}

TEST_F(MainScreenGestures, WipeUpAllClearsPointThenResultsThenLabelThenStreetViewSpot) {
  load(false);
  ReversePointDataManager::defaultManager()->replaceReversePointWithPOI(placeAt({100, 100}, "长按的点"));
  TextAnnotationDataManager::defaultManager().setName("某路", {200, 200});
  auto streetView = StreetviewConfigDataManager::defaultManager();
  streetView->setSelectedPOI(placeAt({300, 300}, "街景点"));
  NotificationLog log({GVReversePointChangedNotification, GVPOIResultChangedNotification,
                       GVTextAnnotationChangedNotification, GVStreetviewRecommendPOISelected});
  NotificationCenter::defaultCenter().post(GVWipeUpAllAnnotationsNotification);
  EXPECT_FALSE(ReversePointDataManager::defaultManager()->isReversePointValid());
  EXPECT_FALSE(TextAnnotationDataManager::defaultManager().isTextAnnotationPointValid());
  EXPECT_EQ(streetView->selectedPOI(), nullptr);
  EXPECT_EQ(log.names(), (std::vector<std::string>{std::string(GVReversePointChangedNotification),
                                                   std::string(GVPOIResultChangedNotification),
                                                   std::string(GVTextAnnotationChangedNotification),
                                                   std::string(GVStreetviewRecommendPOISelected)}));
}

}  // namespace
