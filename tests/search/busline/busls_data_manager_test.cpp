// The bus-line manager with a recording pool: the search and detail requests, the answers and
// their notifications, the first page of a place search, the focus, the opposite direction, and
// failures and bad answers.
#include <gtest/gtest.h>

#include "tests/search/busline/busline_test_support.hpp"

using platform::Value;
using namespace buslinetest;

namespace {

// Each test drives the manager through its public calls, then compares its state and the events
// vector, where requests, notifications and alerts stand as strings in the order they happened.
// Comparing the whole vector also checks order and the absence of extra events. Clearing events
// belongs after the set-up and before the call under test, or the set-up's own entries would be
// counted. The flag of answerLast says whether the reply is deflated first, which detail replies
// need and search replies do not.
constexpr const char* kResults = "GVBusLineSearchResultsChangeNotification";
constexpr const char* kSelected = "GVSelectedBusLineInfoUpdateNotification";

// The total and the number of pois are set apart, so a reply can be one page of a longer list:
// searchAnswer(23, 10) claims 23 lines and carries L0 to L9. Type 16 is accepted for a search; 18
// belongs to detail replies.
std::string searchAnswer(int total, int count, int type = 16) {
  Value pois = Value::array();
  for (int i = 0; i < count; ++i) pois.push(Value::dictionary({{"uid", "L" + std::to_string(i)}, {"name", "线" + std::to_string(i)}}));
  return *platform::writeJSON(Value::dictionary({{"info", Value::dictionary({{"type", type}, {"error", 0}, {"total", total}})},
                                                 {"detail", Value::dictionary({{"pois", pois}})}}));
}

using BuslsManager = ManagerTest;

TEST_F(BuslsManager, SearchAsksForPageZeroThenTheNextPageEscapingCityAndKeyword) {
  manager->searchBusLine("1 & 2", true);
  // The ampersand in the keyword has to go out as %26, since a bare one would end the wd parameter
  // and turn the rest of the keyword into another parameter.
  EXPECT_EQ(events, (std::vector<std::string>{"send qt=busls&s=2&fm=0&tp=1&c=%E5%90%88%E8%82%A5%E5%B8%82&wd=1%20%26%202&pn=0&rn=10&pf=linux"}))
      << "the map's city";
  answerLast(searchAnswer(23, 10), false);
  EXPECT_EQ(manager->resultPager().results().size(), 10u);
  EXPECT_EQ(manager->resultPager().totalCount(), 23);
  events.clear();
  EXPECT_TRUE(manager->resultPager().nextPage());
  EXPECT_NE(events.at(0).find("&pn=1&rn=10"), std::string::npos) << events.at(0);
  EXPECT_NE(events.at(0).find("wd=1%20%26%202"), std::string::npos) << "the stored keyword";
}

TEST_F(BuslsManager, ARejectedSearchAnswerStillTellsTheListAndChangesNothing) {
  manager->searchBusLine("1路", true);
  for (std::string_view text : {std::string_view("not json"), std::string_view("[]")}) {
    events.clear();
    answerLast(text, false);
    EXPECT_EQ(events, std::vector<std::string>{kResults}) << text;
  }
  events.clear();
  // This reply is well formed and carries five lines, so its type 18 alone makes the manager
  // refuse it.
  answerLast(searchAnswer(5, 5, 18), false);
  EXPECT_EQ(events, std::vector<std::string>{kResults});
  EXPECT_TRUE(manager->resultPager().results().empty());
  EXPECT_EQ(manager->resultPager().currentPage(), -1);
}

TEST_F(BuslsManager, FirstPageOfAPlaceSearchOrClearing) {
  manager->setFirstPage(Value::array({line("A", {0}), line("B", {0})}), 12, "合肥市");
  EXPECT_EQ(manager->resultPager().results().size(), 2u);
  EXPECT_EQ(manager->resultPager().currentPage(), 0);
  EXPECT_EQ(manager->resultPager().totalCount(), 12);
  EXPECT_EQ(manager->city(), "合肥市");
  EXPECT_TRUE(events.empty());
  // Each pair breaks one condition: a line with total 0, an empty array with total 3, and a null
  // value with total 3. A page therefore needs both lines and a non-zero total; otherwise the call
  // clears, and even the city passed in is not kept.
  for (const auto& [lines, total] : std::vector<std::pair<Value, int>>{{Value::array({line("A", {0})}), 0}, {Value::array(), 3}, {Value(), 3}}) {
    events.clear();
    manager->setFirstPage(lines, total, "合肥市");
    EXPECT_EQ(events, (std::vector<std::string>{kResults, kSelected}));
    EXPECT_TRUE(manager->resultPager().results().empty());
    EXPECT_FALSE(manager->city());
  }
}

TEST_F(BuslsManager, DetailQuerySendsTheUidUnescapedAndAnAnswerSelectsTheLine) {
  manager->querySelectedBuslineInfo("");
  EXPECT_TRUE(events.empty()) << "an empty uid sends nothing and posts nothing";
  manager->querySelectedBuslineInfoFocusStationName("a&b c", "站2");
  EXPECT_EQ(events, (std::vector<std::string>{"GVSetBaseViewModeNotification 1", kSelected,
                                             "send qt=dt&s=2&fm=1&enable_xp=1&uid=a&b c&tp=3&pf=linux",
                                             "GVWipeUpSearchResultNotification {\"searchType\":\"POI\"}"}));
  events.clear();
  answerLast(detailAnswer(line("a&b c", {0, 5, 10})), true);
  EXPECT_EQ(events, (std::vector<std::string>{std::string(kSelected) + " {\"sourceType\":\"new\"}",
                                             "GVSwitchTablebarNotification 100"}));
  ASSERT_TRUE(manager->selectedBusline());
  // The name given with the query is kept until the reply and then looked up among 站1, 站2 and 站3,
  // which gives index 1.
  EXPECT_EQ(manager->focusStationIndex(), 1);
  EXPECT_EQ(manager->focusStation()->name(), "站2");
  EXPECT_FALSE(manager->reverseBusline());
}

TEST_F(BuslsManager, ANameNotOnTheLineFocusesTheFirstStation) {
  manager->querySelectedBuslineInfoFocusStationName("L", "别处");
  answerLast(detailAnswer(line("L", {0, 5, 10})), true);
  EXPECT_EQ(manager->focusStationIndex(), 0);
  // An index outside the line is no error: three stops allow 0 to 2, so 3 and -1 both simply yield
  // no station.
  manager->setFocusStationIndex(3);
  EXPECT_FALSE(manager->focusStation());
  manager->setFocusStationIndex(-1);
  EXPECT_FALSE(manager->focusStation());
}

TEST_F(BuslsManager, BadDetailAnswersAreDroppedSilently) {
  select(line("L", {0, 5, 10}));
  const auto held = manager->selectedBusline();
  manager->querySelectedBuslineInfoNewQurey("M", false);
  events.clear();
  const std::vector<std::pair<std::string, bool>> answers = {
      {detailAnswer(line("M", {0})), false},               // not a zlib stream
      {"{\"info\":", true},                                // not JSON
      {detailAnswer(line("M", {0}), 16), true},            // another type
      {detailAnswer(line("M", {0}), 18, 1), true},         // an error
      {detailAnswer(Value("M")), true},                    // no line object
  };
  // Every reply here goes to the same request for M, and the good one after the loop is still
  // accepted, so a dropped reply must not end the query.
  for (const auto& [text, deflate] : answers) {
    answerLast(text, deflate);
    EXPECT_TRUE(events.empty()) << text;
    EXPECT_EQ(manager->selectedBusline(), held) << text;
  }
  // A line without course points: accepted, without stops on the map.
  answerLast(detailAnswer(Value::dictionary({{"uid", "M"}, {"stations", Value::array({station("甲", 1, 2)})}})), true);
  ASSERT_TRUE(manager->selectedBusline());
  EXPECT_TRUE(manager->selectedBusline()->annotations().empty());
  EXPECT_FALSE(manager->focusStation());
}

TEST_F(BuslsManager, ReverseFetchesOnceThenSwapsWithoutARequest) {
  Value forward = line("F", {0, 5, 10});
  forward.set("reverse", "R");
  select(forward);
  manager->setFocusStationIndex(1);
  manager->queryReverseBuslineInfo();
  EXPECT_EQ(events.at(1), "send qt=dt&s=2&fm=1&enable_xp=1&uid=R&tp=3&pf=linux");
  // The stop is carried over by name, because the opposite direction numbers its own stops. Here
  // 站2 is at course point 5 on F and at course point 3 on R.
  EXPECT_EQ(manager->nameOfStationToFocus(), "站2");
  Value backward = line("R", {0, 3, 10});
  backward.set("reverse", "F");
  events.clear();
  answerLast(detailAnswer(backward), true);
  EXPECT_EQ(events.front(), std::string(kSelected) + " {\"sourceType\":\"reverse\"}");
  EXPECT_EQ(manager->selectedBusline()->uid(), "R");
  EXPECT_EQ(manager->reverseBusline()->uid(), "F");
  EXPECT_EQ(manager->focusStationIndex(), 1) << "the stop of the same name";

  // R is showing and F is held as its reverse, so the first call exchanges them to F and the
  // second back to R, without fetching either again.
  for (const char* expected : {"F", "R"}) {
    events.clear();
    manager->queryReverseBuslineInfo();
    EXPECT_EQ(events, std::vector<std::string>{kSelected}) << "no request";
    EXPECT_EQ(manager->selectedBusline()->uid(), expected);
  }
}

TEST_F(BuslsManager, ReverseWithoutAnOppositeDirectionChangesOnlyTheNameToFocus) {
  manager->queryReverseBuslineInfo();
  EXPECT_TRUE(events.empty()) << "no line";
  select(line("F", {0, 5, 10}));
  manager->setFocusStationIndex(2);
  manager->queryReverseBuslineInfo();
  EXPECT_TRUE(events.empty());
  // The name is stored even though the line has no reverse uid to ask for: index 2 gives 站3. Index
  // 9 lies past the three stops and replaces it with an empty name.
  EXPECT_EQ(manager->nameOfStationToFocus(), "站3");
  manager->setFocusStationIndex(9);
  manager->queryReverseBuslineInfo();
  EXPECT_EQ(manager->nameOfStationToFocus(), "");
}

TEST_F(BuslsManager, FailuresTellTheListAndAlertAsTheNetworkSays) {
  manager->searchBusLine("1路", true);
  manager->connectionItemDidFailWithError(sent.back(), platform::Error{"NSURLErrorDomain", -1004, "refused", Value()});
  EXPECT_EQ(events.back(), std::string("alert ") + BuslsDataManager::kNetworkFailureMessage);
  EXPECT_EQ(events.at(events.size() - 2), kResults);
  select(line("L", {0, 5}));
  unreachable = true;
  manager->querySelectedBuslineInfo("M");
  events.clear();
  manager->connectionItemDidFailWithError(sent.back(), platform::Error{"NSURLErrorDomain", -1009, "offline", Value()});
  // A failed detail query leaves the list alone, so the alert is its only event.
  EXPECT_EQ(events, std::vector<std::string>{std::string("alert ") + BuslsDataManager::kNoNetworkMessage});
}

TEST_F(BuslsManager, ClearForgetsEverythingAndTellsBoth) {
  manager->searchBusLine("1路", true);
  answerLast(searchAnswer(3, 3), false);
  select(line("L", {0, 5}));
  events.clear();
  manager->clear();
  EXPECT_EQ(events, (std::vector<std::string>{kResults, kSelected}));
  EXPECT_FALSE(manager->selectedBusline());
  EXPECT_FALSE(manager->searchKeyWord());
  EXPECT_TRUE(manager->resultPager().results().empty());
}

}  // namespace
