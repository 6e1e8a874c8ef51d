// The line overlay with recorded map actions: the stop markers' images, the course segments, and
// how a new line, the other direction, a chosen stop and clearing move the map.
#include <gtest/gtest.h>

#include "core/coordinate_transformer.hpp"
#include "markers/gv_annotation_view.hpp"
#include "markers/gv_focus_annotation.hpp"
#include "markers/gv_mini_callout_view.hpp"
#include "search/busline/busline_overlay.hpp"
#include "tests/search/busline/busline_test_support.hpp"

using platform::Value;
using namespace buslinetest;

namespace {

// A client point `metres` west of the point (to within a map unit).
_ZGMapPoint westOf(_ZGMapPoint point, double metres) {
  // Steps west one map unit at a time until the distance is no longer short of the metres, so the
  // result is at least as far away as asked.
  int32_t dx = 0;
  while (CoordinateTransformer::distanceBetweenClientPoint1({point.x - dx, point.y}, point) < metres) ++dx;
  return {point.x - dx, point.y};
}

class OverlayTest : public ManagerTest {
 protected:
  // The base fixture's constructor has made the manager by now, so the overlay can be built on it
  // here. The recorders append to moves in call order, and the tests compare whole lists, so an
  // extra action fails them as well as a wrong order.
  OverlayTest() {
    BuslineMapActions actions;
    actions.clearRouteGroup = [this](int type) { moves.push_back("clear " + std::to_string(type)); };
    actions.showRoute = [this](const std::vector<double>& pairs, const std::vector<OverlayLineInfo>& segments, int) {
      routePairs = pairs;
      routeSegments = segments;
      // Each course point is two numbers, so 22 of them are recorded as "route 11".
      moves.push_back("route " + std::to_string(pairs.size() / 2));
    };
    // Recorded nowhere, so these calls need not appear in the expected lists.
    actions.setSelectedRoute = [](int, int) {};
    actions.fitRect = [this](const GVRect& rect, const platform::EdgeInsets& padding) {
      fitted = rect;
      moves.push_back("fit " + std::to_string(int(padding.top)) + "," + std::to_string(int(padding.left)));
    };
    actions.centre = [this](_ZGMapPoint point, int level) {
      centredOn = point;
      moves.push_back("centre " + std::to_string(level));
    };
    // Read when the overlay asks, so a test can move the user between two lines.
    actions.userPosition = [this] { return user; };
    actions.clearCallouts = [] {};
    overlay = std::make_shared<BuslineOverlay>(manager, std::move(actions));
    auto& center = platform::NotificationCenter::defaultCenter();
    observers.push_back(center.addObserver(GVFocusAnnotationNotification, [this](const platform::Notification& n) {
      if (const auto* focus = std::any_cast<GVFocusAnnotation>(&n.object)) {
        focused = focus->annotation;
        // to_string writes 0.9 as "0.900000"; three characters keep "0.9".
        moves.push_back("focus " + std::to_string(focus->delaySeconds).substr(0, 3) + (focus->notCentered ? " not centred" : ""));
      }
    }));
    observers.push_back(center.addObserver(kGVHidePOIMiniDetailNotification,
                                           [this](const platform::Notification&) { moves.push_back("hide card"); }));
  }
  const JsonBusStationPOIInfo* focusedStop() const {
    // Null when nothing has been focused yet or the annotation is no bus stop. The raw pointer
    // serves to compare identity with the manager's own stops.
    const auto* station = dynamic_cast<const BusStationAnnotation*>(focused.get());
    return station ? station->stop().get() : nullptr;
  }

  std::shared_ptr<BuslineOverlay> overlay;
  std::vector<std::string> moves;
  std::optional<_ZGMapPoint> user;
  std::vector<double> routePairs;
  std::vector<OverlayLineInfo> routeSegments;
  GVRect fitted{};
  _ZGMapPoint centredOn{};
  std::shared_ptr<GVAnnotation> focused;
};

TEST_F(OverlayTest, ANewLineOpensAtTheStopNearTheUserElseShowsTheWholeLine) {
  // Built only to learn where the first stop falls in client coordinates, which the cases need
  // before the manager has the line.
  const JsonBuslineInfo probe(line("L", {0, 5, 10}));
  const _ZGMapPoint firstStop = probe.annotations()[0]->coordinate();
  struct Case {
    std::optional<_ZGMapPoint> user;
    std::vector<std::string> moves;
  };
  // At 1500 m the first stop counts as near and is centred. At 2500 m, or without a position, the
  // whole line is fitted, the focus is posted without centring and the card is hidden.
  const std::vector<Case> cases = {
      {westOf(firstStop, 1500), {"clear 6", "route 11", "centre 15", "focus 0.9"}},
      {westOf(firstStop, 2500), {"clear 6", "route 11", "fit 66,10", "focus 0.0 not centred", "hide card"}},
      {std::nullopt, {"clear 6", "route 11", "fit 66,10", "focus 0.0 not centred", "hide card"}},
  };
  for (const Case& c : cases) {
    user = c.user;
    moves.clear();
    manager->querySelectedBuslineInfo("L");
    // Drops what the query itself may have moved, so that only the answer's moves are compared.
    moves.clear();
    answerLast(detailAnswer(line("L", {0, 5, 10})), true);
    EXPECT_EQ(moves, c.moves);
    EXPECT_EQ(overlay->annotationSet().size(), 3u);
    if (c.moves[2] == "centre 15") {
      EXPECT_EQ(centredOn, firstStop);
      EXPECT_EQ(focusedStop(), manager->selectedBusline()->annotations()[0].get());
    } else {
      EXPECT_EQ(fitted, manager->selectedBusline()->lineFrame());
    }
  }
}

TEST_F(OverlayTest, TheOtherDirectionShowsTheWholeLineAndAChosenStopIsCentred) {
  Value forward = line("F", {0, 5, 10});
  forward.set("reverse", "R");
  select(forward);
  manager->queryReverseBuslineInfo();
  moves.clear();
  answerLast(detailAnswer(line("R", {0, 4, 10})), true);
  // There is no user position here either, yet the focus keeps its 0.9 delay and no card is
  // hidden, unlike a new line that is fitted.
  EXPECT_EQ(moves, (std::vector<std::string>{"clear 6", "route 11", "fit 66,10", "focus 0.9 not centred"}));

  manager->setFocusStationIndex(2);
  moves.clear();
  // The post makes the overlay clear and draw the course again before it centres stop 2; the delay
  // it carries comes back in the focus.
  platform::NotificationCenter::defaultCenter().post(GVSelectedBusLinePresentationChangedNoitfication,
                                                     Value::dictionary({{"delay", 0.9}}));
  EXPECT_EQ(moves, (std::vector<std::string>{"clear 6", "route 11", "centre 15", "focus 0.9"}));
  EXPECT_EQ(centredOn, manager->selectedBusline()->annotations()[2]->coordinate());
  EXPECT_EQ(focusedStop(), manager->selectedBusline()->annotations()[2].get());
}

TEST_F(OverlayTest, StartAndEndMarksWhateverTheirKindAndStopsByKind) {
  Value dictionary = line("L", {0, 3, 6, 10});
  // The first stop has the same kind as the third and the last the same as the second, so only
  // their place in the line can give them the start and end images.
  Value stations = Value::array({station("甲", 13050000, 3745400, 2), station("乙", 13050300, 3745400, 1),
                                 station("丙", 13050600, 3745400, 2), station("丁", 13051000, 3745400, 1)});
  dictionary.set("stations", stations);
  select(dictionary);
  std::vector<std::string> images;
  for (const auto& view : overlay->annotationViewSet()) {
    images.push_back(view->imageName());
    EXPECT_TRUE(view->canShowCallout());
  }
  EXPECT_EQ(images, (std::vector<std::string>{"start_point_in_map.png", "bus_stop_in_map.png", "metro_station_in_map.png",
                                              "end_point_in_map.png"}));
  Value single = line("S", {0});
  select(single);
  ASSERT_EQ(overlay->annotationViewSet().size(), 1u);
  EXPECT_EQ(overlay->annotationViewSet()[0]->imageName(), "end_point_in_map.png") << "the last stop is tested first";
}

TEST_F(OverlayTest, CourseSegmentsRunFromStopToStopTheLastOneEmpty) {
  select(line("L", {0, 10}));
  // Each stop gives one segment, from its course index to the next stop's: stops at 0 and 10 give
  // 0 to 10, then 10 to 10, since nothing follows the last.
  ASSERT_EQ(routeSegments.size(), 2u);
  EXPECT_EQ(routeSegments[0].startIndex, 0);
  EXPECT_EQ(routeSegments[0].endIndex, 10);
  EXPECT_EQ(routeSegments[1].startIndex, 10);
  EXPECT_EQ(routeSegments[1].endIndex, 10);
  EXPECT_EQ(routeSegments[0].style, 5);
  ASSERT_EQ(routePairs.size(), 22u);
  // A pair starts with the longitude, converted from the server's x.
  EXPECT_NEAR(routePairs[0], CoordinateTransformer::serverXToLongitude(13050000), 1e-5);
}

TEST_F(OverlayTest, ClearingLeavesNoStopsAndNoCourse) {
  select(line("L", {0, 5, 10}));
  ASSERT_FALSE(overlay->annotationSet().empty());
  moves.clear();
  manager->clear();
  EXPECT_TRUE(overlay->annotationSet().empty());
  // Clearing still calls showRoute, with no points, and no fit, centre or focus follows.
  EXPECT_EQ(moves, (std::vector<std::string>{"clear 6", "route 0"}));
  EXPECT_TRUE(routeSegments.empty());
}

TEST_F(OverlayTest, OpeningAStopsCalloutFocusesItAndNamesTheLine) {
  // The callout reaches the shared manager: select the line there.
  auto shared = BuslsDataManager::defaultManager();
  // The shared manager is emptied under a default environment; the recording one is set
  // afterwards, so sent holds just the query below.
  shared->setEnvironment(BuslsEnvironment{});
  shared->setFirstPage(Value(), 0, "");
  BuslsEnvironment sending;
  sending.addTask = [this](const std::shared_ptr<GVConnectionItem>& item) { sent.push_back(item); };
  shared->setEnvironment(sending);
  Value dictionary = line("L", {0, 5, 10});
  dictionary.set("from", "站1");
  dictionary.set("to", "站3");
  shared->querySelectedBuslineInfo("L");
  // answerLast would answer the fixture's own manager, so the shared one is handed its finished
  // item directly.
  shared->connectionItemDidFinish(finished(sent.back(), detailAnswer(dictionary), true));
  const auto stop = shared->selectedBusline()->annotations()[2];
  BusStationAnnotation(stop).calloutWillAppear();
  EXPECT_EQ(shared->focusStationIndex(), 2);
  // The line's name is "1路(站1-站9)": the text keeps 1路 but takes both ends from the from and to
  // fields, hence 站3.
  EXPECT_EQ(stop->addr(), "1路(站1 - 站3)");
  shared->clear();
  // The recording environment captures this fixture, which the shared manager outlives, so it has
  // to be replaced before the test ends.
  shared->setEnvironment(BuslsEnvironment::standard());
}

}  // namespace
