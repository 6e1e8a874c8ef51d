// A headless session of the route on the map, on the real main screen against vurnmap-service on
// 127.0.0.1, playing docs/sessions/route-on-map.txt: a car route chosen on the route screen shows
// on the map with its card, the card pulled to full lists the steps, a tapped step opens the step
// preview whose pager moves the map, the map at levels 13 and 17. What must show is checked by
// table at the script's snapshot times; the pictures are written for the look, and the test adds
// tilted ones of the same moments (the 3D switch is out of the script's reach in these modes).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "app/shell/base_view_ui_mode.hpp"
#include "app/shell/common_query_parameters.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "map/engine/gl_map_overlay_manager.hpp"
#include "map/engine/gl_map_world.hpp"
#include "map/engine/gl_route_overlay.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/shell/screen_snapshot.hpp"
#include "platform/ui/label.hpp"
#include "route/cards/car_route_detail_header_view_controller.hpp"
#include "route/cards/car_route_detail_view_controller.hpp"
#include "route/cards/route_detail_container_controller.hpp"
#include "route/results/route_detail_for_map_view_controller.hpp"
#include "route/results/route_search_result_overlay.hpp"
#include "route/route_search_data_manager.hpp"
#include "route/search/gv_route_search_view_controller.hpp"
#include "route/search/route_search_screens.hpp"
#include "tests/app/shell/repeat_launch.hpp"
#include "tests/app/shell/scripted_session.hpp"
#include "tests/app/shell/session_samples.hpp"
#include "tests/app/shell/session_timeline.hpp"
#include "tests/app/shell/settled_frames.hpp"
#include "tests/stats/stats_test_support.hpp"

using namespace platform;

namespace {

// The readings of one sampled frame. The defaults stand for "not there", so a part of the screen
// that is missing at a checked time fails its expectation instead of passing by chance.
struct RouteOnMapMoment {
  int mode = 0;
  bool cardShown = false;
  int cardState = 0;
  int cards = 0;
  // Stays -1 until the selected card is a car card whose step list has loaded.
  int stepRows = -1;
  // Stays -9 while the pager is not in the view tree, which the check for a segment of at least 0
  // catches.
  int segment = -9;
  std::string pagerSentence;
  int level = 0;
  float skew = 0;
  size_t markers = 0;
  size_t routesDrawn = 0;
  size_t trafficStretches = 0;
  bool selectedRouteOnScreen = false;
};

// Sampling here also acts on the session: it slows frames during a route search and takes the
// tilted pictures, so it is not a pure read.
class RouteOnMapDelegate : public shelltest::TimelineAppDelegate<RouteOnMapMoment> {
 public:
  RouteOnMapMoment sample(BaseViewController& screen, double now) override {
    auto* page = dynamic_cast<GVRouteSearchViewController*>(screen.existingTabScreen(TablebarIdRoute));
    if (page && page->searchingView() && !page->searchingView()->isHidden()) {
      // Blocks the frame for 20 ms of real time while the searching view is up, giving the
      // service's process time to answer before the script runs on.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    GVMapView* map = screen.mapView();
    // The tilted pictures: the 3D switch's tilt at the script's moments, a picture, flat again.
    for (auto& [at, name] : tiltedShots) {
      // An emptied name marks a picture already taken. The loop binds by reference so that the
      // clearing lasts from frame to frame.
      if (name.empty() || now < at) continue;
      if (map->skew() == 0) {
        // Tilting and shooting fall in different frames. For a time of 63.2 the first frame from
        // then on tilts the map, and the first from 63.7 on takes the picture and flattens it
        // again.
        map->setSkew(true, false);
      } else if (now >= at + 0.5) {
        // The ASSERT macros return without a value and cannot be used in a function that returns a
        // moment, so a failed write is added as a non-fatal failure. The name is still cleared, so
        // it is not tried again.
        if (!writeScreenSnapshot(folder / name).ok()) ADD_FAILURE() << "cannot write " << name;
        tiltedLevels[name] = map->scale();
        map->setSkew(false, false);
        name.clear();
      }
    }
    RouteOnMapMoment m;
    m.mode = screen.uiMode();
    if (auto* cards = screen.existingRouteDetailContainerController(); cards && cards->isViewLoaded()) {
      // Being unhidden is not enough: a view with no parent is not on the screen.
      m.cardShown = !cards->view()->isHidden() && cards->view()->superview();
      m.cardState = cards->cardState();
      m.cards = static_cast<int>(cards->cardViewControllers().size());
      if (auto* car = dynamic_cast<CarRouteDetailHeaderViewController*>(cards->selectCurrentCardViewController())) {
        if (auto* list = car->detailViewController(); list && list->isViewLoaded()) {
          m.stepRows = list->carRouteDetailTableView()->numberOfRowsInSection(0);
        }
      }
    }
    if (auto* pager = screen.routeMapController(); pager->isViewLoaded() && pager->view()->superview()) {
      m.segment = pager->currentSegment();
      m.pagerSentence = shelltest::pagerSentenceInView(*pager, RouteDetailForMapViewController::kSentenceTag);
    }
    m.level = map->scale();
    m.skew = map->skew();
    if (auto* overlay = screen.routeSearchOverlay()) m.markers = overlay->annotationSet().size();
    // Counts what the engine holds for drawing, separately from the markers, which come from the
    // overlay object. Without a group both route counts stay 0.
    if (auto* group = map->engine()->overlays().lastGroup(RouteSearchResultOverlay::kOverlayType)) {
      m.routesDrawn = group->routes().size();
      if (auto* selected = group->selectedRoute()) m.trafficStretches = selected->lines().size();
    }
    return m;
  }
  // Pairs of session second and file name; sample() empties the name once the picture is done.
  std::vector<std::pair<double, std::string>> tiltedShots;
  std::map<std::string, int> tiltedLevels;
  // Must be set before the script plays, since sample() writes the tilted pictures into it.
  std::filesystem::path folder;
};

TEST(RouteOnMapSession, ACarRouteShowsOnTheMapWithItsCardStepsAndPager) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  stats_test::RunningService service;
  // Declared after the service and therefore destroyed before it, so the service outlives the
  // session.
  shelltest::ScriptedSession session;
  shelltest::pointServersAt(service.address());
  registerRouteSearchScreens(commonQueryParameters);
  BaseViewController::setTabScreenBuilder(TablebarIdRoute, makeRouteTabScreen);
  // The builder is static and would carry over into later tests in this process, so an empty one
  // is put back.
  session.atEnd([] { BaseViewController::setTabScreenBuilder(TablebarIdRoute, {}); });

  auto app = std::make_shared<RouteOnMapDelegate>();
  session.launch(app);
  const auto folder = session.folder();
  app->folder = folder;
  // Both times come 0.2 s after the level readings at 63.0 and 68.0, so those readings precede the
  // tilt. The map is flat again about half a second later, well before the check at 72.0.
  app->tiltedShots = {{63.2, "route-on-map-tilted-13.png"}, {68.2, "route-on-map-tilted-17.png"}};
  ASSERT_EQ(session.play("route-on-map.txt"), 0);

  auto at = [&](double seconds) { return app->timeline.at(seconds); };
  // Read after the script has ended; its route and group counts are the expected values below, so
  // the test does not depend on how many the service returns.
  const auto result = RouteSearchDataManager::defaultManager().result();
  ASSERT_TRUE(result && result->hasRoutes());
  ASSERT_TRUE(result->isTypeCar());
  const auto route = result->selectedRoute();

  const RouteOnMapMoment shown = at(45.0);
  EXPECT_EQ(shown.mode, BaseViewUIModeRouteResult);
  EXPECT_TRUE(shown.cardShown);
  EXPECT_EQ(shown.cardState, CardContainerStateMini);
  EXPECT_EQ(shown.cards, static_cast<int>(result->routes.size()));
  EXPECT_EQ(shown.routesDrawn, result->routes.size()) << "the alternatives are drawn beside the chosen route";
  EXPECT_GT(shown.trafficStretches, 1u) << "the traffic colours cut the line into stretches";
  EXPECT_GE(shown.markers, 3u) << "start, end and the destination pin";

  const RouteOnMapMoment full = at(48.0);
  EXPECT_EQ(full.cardState, CardContainerStateFull);
  // With 5 groups, for example, the folded list has 5 + 3 = 8 rows.
  const int folded = static_cast<int>(route->segmentLayers.size()) + 3;  // start, groups, end, footer
  EXPECT_EQ(full.stepRows, folded);
  const RouteOnMapMoment unfolded = at(50.0);
  EXPECT_GT(unfolded.stepRows, folded) << "the group's steps under it";

  const RouteOnMapMoment preview = at(53.0);
  EXPECT_EQ(preview.mode, BaseViewUIModeRoutePreview);
  EXPECT_FALSE(preview.cardShown);
  // Fatal, because the next check adds 1 to this segment and would mean nothing without a pager.
  ASSERT_GE(preview.segment, 0);
  EXPECT_FALSE(preview.pagerSentence.empty());
  EXPECT_EQ(preview.routesDrawn, 1u) << "the preview draws the selected route alone";
  const RouteOnMapMoment next = at(56.0);
  EXPECT_EQ(next.segment, preview.segment + 1);
  EXPECT_NE(next.pagerSentence, preview.pagerSentence);

  EXPECT_EQ(at(63.0).level, 13);
  EXPECT_EQ(at(68.0).level, 17);
  // A picture that was never taken has no entry, and operator[] then gives 0, which fails here
  // too.
  EXPECT_EQ(app->tiltedLevels["route-on-map-tilted-13.png"], 13);
  EXPECT_EQ(app->tiltedLevels["route-on-map-tilted-17.png"], 17);
  const RouteOnMapMoment back = at(72.0);
  EXPECT_EQ(back.mode, BaseViewUIModeRouteResult);
  EXPECT_TRUE(back.cardShown);

  // The pictures only have to exist and load; their content is not compared.
  for (const char* shot : {"route-on-map-1-route.png", "route-on-map-2-steps.png", "route-on-map-4-preview.png",
                           "route-on-map-6-level13.png", "route-on-map-7-level17.png", "route-on-map-tilted-13.png",
                           "route-on-map-tilted-17.png", "route-on-map-8-back.png"}) {
    EXPECT_TRUE(Image::fromFile(folder / shot)) << shot;
  }
  // When the variable names a folder, the pictures are copied there, replacing older ones. This
  // overload of copy throws on failure, which fails the test.
  if (const char* keep = std::getenv("ROUTE_SESSION_SHOTS")) std::filesystem::copy(folder, keep, std::filesystem::copy_options::overwrite_existing | std::filesystem::copy_options::recursive);
}

}  // namespace
