// A headless session of transit routes, on the real main screen against vurnmap-service on
// 127.0.0.1, playing docs/sessions/transit.txt: the bus plans of a route search, one opened on the
// map with its transit card, the card pulled up to its detail list, a ride unfolded into its
// stops, the first walk into its steps, a ride tapped (the route preview at that segment, the map
// on it) and the pager moved on. What must show is checked by table at the script's snapshot
// times; the pictures are written for the look.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "app/shell/base_view_ui_mode.hpp"
#include "app/shell/common_query_parameters.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/ui/label.hpp"
#include "route/cards/route_detail_container_controller.hpp"
#include "route/cards/transit/bus_route_detail_header_view_controller.hpp"
#include "route/cards/transit/bus_route_detail_rows.hpp"
#include "route/cards/transit/bus_route_detail_view_controller.hpp"
#include "route/cards/transit/transit_route_cards.hpp"
#include "route/model/route_utillity.hpp"
#include "route/results/route_detail_for_map_view_controller.hpp"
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

// Plays a scripted transit search and checks the card, its unfolding list and the segment pager
// against the route the search really returned. During the session the delegate's sample copies
// the visible state into a TransitMoment on the timeline. Afterwards the test takes the selected
// route from the shared RouteSearchDataManager and derives the expected row counts, time and
// sentences from it, so no plan of the service is written into the test. Two defaults mean
// absence: listRows is -1 while the detail list is not loaded, and segment is -9 while the pager
// is not on screen.
struct TransitMoment {
  int mode = 0;
  bool cardShown = false;
  int cardState = 0;
  bool transitCard = false;
  std::string cardTime;
  int listRows = -1;
  int segment = -9;
  std::string pagerSentence;
  GVRect visible;
};

class TransitDelegate : public shelltest::TimelineAppDelegate<TransitMoment> {
 public:
  TransitMoment sample(BaseViewController& screen, double) override {
    auto* page = dynamic_cast<GVRouteSearchViewController*>(screen.existingTabScreen(TablebarIdRoute));
    // While the page shows that it is searching, each sample gives up 20 ms of real time, so that
    // the service's reply can arrive before the script has run far ahead of it.
    if (page && page->searchingView() && !page->searchingView()->isHidden()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    TransitMoment m;
    m.mode = screen.uiMode();
    // The container may not have been made yet, or may have no view. The card fields then keep
    // their defaults, the same values as for a hidden card.
    if (auto* cards = screen.existingRouteDetailContainerController(); cards && cards->isViewLoaded()) {
      m.cardShown = !cards->view()->isHidden() && cards->view()->superview();
      m.cardState = cards->cardState();
      // Another kind of route card fails this cast and leaves transitCard false, so the table also
      // proves which card is in front.
      if (auto* card = dynamic_cast<BusRouteDetailHeaderViewController*>(cards->selectCurrentCardViewController())) {
        m.transitCard = true;
        if (card->isViewLoaded()) m.cardTime = card->timeLabel()->text();
        // The list has a view of its own that can load later than the card's. This is why the mini
        // card at 35 s is expected with -1 rows, not 0.
        if (auto* list = card->detailViewController(); list && list->isViewLoaded()) {
          m.listRows = list->busRouteDetailTableView()->numberOfRowsInSection(0);
        }
      }
    }
    // Requiring a superview keeps a pager that is loaded but not in use from reporting an old
    // segment.
    if (auto* pager = screen.routeMapController(); pager->isViewLoaded() && pager->view()->superview()) {
      m.segment = pager->currentSegment();
      m.pagerSentence = shelltest::pagerSentenceInView(*pager, RouteDetailForMapViewController::kBusSentenceTag);
    }
    m.visible = screen.mapView()->visibleMapRect();
    return m;
  }
};

// The points of one segment of a bus plan: from its first point to the next segment's first.
std::vector<RoutePoint> segmentPoints(const JsonRoute& route, size_t index) {
  // The range is half open: with segments starting at 0, 12 and 40 in a route of 55 points, index
  // 1 gives points 12 to 39, and index 2, the last, runs to the end and gives 40 to 54. An index
  // past the segments throws from at(). The end is clamped to the number of points, but the start
  // is not, so coorStart must lie within them.
  const auto& points = route.points();
  const size_t from = static_cast<size_t>(route.segmentsTest.at(index)->coorStart);
  const size_t to = index + 1 < route.segmentsTest.size() ? static_cast<size_t>(route.segmentsTest[index + 1]->coorStart) : points.size();
  return std::vector<RoutePoint>(points.begin() + long(from), points.begin() + long(std::min(to, points.size())));
}

bool contains(const GVRect& rect, const RoutePoint& p) {
  // All four edges count as inside: a rect from x 100 with width 50 takes both 100 and 150.
  return p.x >= rect.origin.x && p.x <= rect.origin.x + rect.size.width && p.y >= rect.origin.y &&
         p.y <= rect.origin.y + rect.size.height;
}

TEST(TransitSession, BusPlansOpenOnTheMapWithTheirCardListAndSegments) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  stats_test::RunningService service;
  shelltest::ScriptedSession session;
  shelltest::pointServersAt(service.address());
  registerRouteSearchScreens(commonQueryParameters);
  registerTransitRouteCards();
  BaseViewController::setTabScreenBuilder(TablebarIdRoute, makeRouteTabScreen);
  // Empty builders take back the ones registered above, which would otherwise stay in place for
  // later tests in the same process.
  session.atEnd([] {
    BaseViewController::setTabScreenBuilder(TablebarIdRoute, {});
    RouteDetailContainerController::setOtherRouteCardBuilder({});
  });

  auto app = std::make_shared<TransitDelegate>();
  session.launch(app);
  const auto folder = session.folder();
  ASSERT_EQ(session.play("transit.txt"), 0);

  auto at = [&](double seconds) { return app->timeline.at(seconds); };
  const auto result = RouteSearchDataManager::defaultManager().result();
  ASSERT_TRUE(result && result->hasRoutes());
  const auto route = result->selectedRoute();
  ASSERT_TRUE(route && route->isTypeBus());
  EXPECT_EQ(result->selectedRouteIndex, 0);

  // The rows the list must show for the chosen plan, folded.
  std::vector<BusRouteDetailEntry> rows;
  // Builds the entries from the route with the cards' own function, so the expectation follows
  // whatever plan the service gave.
  updateRouteDetailDataForBus(*route, rows);
  ASSERT_GE(rows.size(), 4u) << "a start, a ride, a walk and an end at least";
  // The folded table has one row more than there are entries: 4 entries make 5 rows.
  const int folded = static_cast<int>(rows.size()) + 1;
  // The start entry carries the first walk, whose steps unfold from it. std::get throws if either
  // of these two entries is of another kind.
  const auto& start = *std::get<std::shared_ptr<BusRouteDetailItem>>(rows[0]);
  const auto& ride = *std::get<std::shared_ptr<BusRouteDetailItem>>(rows[1]);
  ASSERT_EQ(ride.busRouteDetailType, BusRouteDetailItem::kBus) << "the first plan starts with a walk to a bus";

  struct Expect {
    double at;
    int mode;
    bool cardShown;
    int cardState;
    int listRows;
  };
  // Each row adds to the one before. With 4 entries and a ride of 3 stops, the list goes from 5
  // rows to 8 when the ride unfolds, one row for each stop, and then to 9 when the walk unfolds,
  // since all its steps together add a single row.
  const Expect table[] = {
      {35.0, BaseViewUIModeRouteResult, true, CardContainerStateMini, -1},
      {38.0, BaseViewUIModeRouteResult, true, CardContainerStateFull, folded},
      {40.0, BaseViewUIModeRouteResult, true, CardContainerStateFull, folded + int(ride.unfoldItemList.size())},
      {42.0, BaseViewUIModeRouteResult, true, CardContainerStateFull,
       folded + int(ride.unfoldItemList.size()) + (start.unfoldItemList.empty() ? 0 : 1)},
  };
  for (const Expect& e : table) {
    const TransitMoment m = at(e.at);
    EXPECT_EQ(m.mode, e.mode) << e.at;
    EXPECT_EQ(m.cardShown, e.cardShown) << e.at;
    EXPECT_EQ(m.cardState, e.cardState) << e.at;
    EXPECT_TRUE(m.transitCard) << e.at;
    // The time must stay the same through all card states, so it is compared at each moment and
    // not only when the card opens.
    EXPECT_EQ(m.cardTime, RouteUtillity::minutesToString(route->time)) << e.at;
    EXPECT_EQ(m.listRows, e.listRows) << e.at;
  }

  // The ride tapped: the preview at its segment, the map over that segment.
  const TransitMoment segment = at(45.0);
  EXPECT_EQ(segment.mode, BaseViewUIModeRoutePreview);
  EXPECT_FALSE(segment.cardShown);
  // Segments count from 0 with the first walk, so the ride is 1 and the pager's next page is 2.
  EXPECT_EQ(segment.segment, 1);
  EXPECT_EQ(segment.pagerSentence, BusRouteDetailViewController::segmentDescription(*route, 1).description);
  const auto ridePoints = segmentPoints(*route, 1);
  ASSERT_FALSE(ridePoints.empty());
  // Only the two ends of the ride are compared with the visible map; points between them are not
  // looked at.
  for (const RoutePoint& p : {ridePoints.front(), ridePoints.back()}) EXPECT_TRUE(contains(segment.visible, p));
  const TransitMoment next = at(48.0);
  EXPECT_EQ(next.segment, 2);
  EXPECT_EQ(next.pagerSentence, BusRouteDetailViewController::segmentDescription(*route, 2).description);

  for (const char* shot : {"transit-1-plans.png", "transit-2-card.png", "transit-3-list.png", "transit-4-stops.png",
                           "transit-5-steps.png", "transit-6-segment.png", "transit-7-next.png"}) {
    EXPECT_TRUE(Image::fromFile(folder / shot)) << shot;
  }
  // Keeps the pictures when the variable names a folder, replacing files of the same name. Failed
  // EXPECTs do not prevent this, but a failed ASSERT has already left the test.
  if (const char* keep = std::getenv("TRANSIT_SESSION_SHOTS")) {
    std::filesystem::copy(folder, keep, std::filesystem::copy_options::overwrite_existing | std::filesystem::copy_options::recursive);
  }
}

}  // namespace
