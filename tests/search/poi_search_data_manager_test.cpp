// The place-search manager's handling of answers, failures, sub-categories and coupon counts,
// fed finished answers directly (the requests themselves are checked against the real service in
// poi_search_service_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/main_screen_notifications.hpp"
#include "search/map_search_around_title.hpp"
#include "tests/search/search_test_support.hpp"

namespace {

using platform::Value;
using search_test::Events;
using search_test::SearchFixture;

// Builds search answers as JSON, hands them to the manager as finished or failed connections, and
// checks the sequence of events and the state left behind. The fixture puts notifications, alerts,
// counts and delegate calls into one events list, so their order across channels can be compared.
// The manager keeps its results between deliveries, so tests that loop clear the events, reset the
// results or build a new manager where an earlier case could show through. The coupon tests use a
// command of their own and read the outcome back from the user defaults.
std::string placesJson(int count) {
  std::string pois;
  for (int i = 0; i < count; ++i) {
    if (i) pois += ",";
    pois += R"({"uid":"p)" + std::to_string(i) + R"(","name":"地点)" + std::to_string(i) + R"(","pointx":13050000,"pointy":3745000})";
  }
  return "[" + pois + "]";
}

// The number of places and rnum both come from records, while total is free to be larger, as with
// a first page of 10 out of 37. The extra texts are spliced in after the last field of info or
// detail, so each must begin with a comma.
std::string listAnswer(int records, int total, int foldType = 0, int foldNum = 0, const std::string& extraInfo = "",
                       const std::string& extraDetail = "") {
  return R"({"info":{"type":6,"error":0,"marks":1,"rnum":)" + std::to_string(records) + R"(,"total":)" +
         std::to_string(total) + R"(,"foldtype":)" + std::to_string(foldType) + R"(,"foldnum":)" +
         std::to_string(foldNum) + extraInfo + R"(},"detail":{"pois":)" + placesJson(records) + extraDetail + "}}";
}

class AnswerTest : public SearchFixture {
 protected:
  // Without the delegate, didFinish and didFail would be missing from the events these tests
  // compare.
  AnswerTest() { manager->setDelegate(delegate); }
};

TEST_F(AnswerTest, APageIsToldInTheOrderTheScreensRelyOn) {
  deliver(listAnswer(10, 37));
  // The results-changed notification comes before the delegate hears, and the list animation and
  // screen update come after.
  EXPECT_EQ(events, (Events{"bus lines 0 ", GVPOIResultChangedNotification.data(), "didFinish",
                            std::string(GVAnimateSearchResultNotification) + " list",
                            std::string(GVHandleBaseViewUIUpdateNotification)}));
  EXPECT_EQ(manager->resultPager().results().size(), 10u);
  EXPECT_EQ(manager->resultPager().totalCount(), 37);
  EXPECT_EQ(manager->resultPager().currentPage(), 0);
  EXPECT_TRUE(manager->hasMarks());
}

// The search-around bar names the answer's category, or the keyword searched when it has none;
// the screens that show results around a point have the main screen refresh it.
TEST_F(AnswerTest, TheSearchAroundTitleIsTheCategoryOrElseTheKeyword) {
  struct Case {
    const char* what;
    const char* extraDetail;
    const char* title;
  };
  // An empty category must be treated like a missing one, or the bar would show no title.
  for (const Case& c : {Case{"a category", R"(,"catalog_name":"宾馆")", "宾馆"},
                        Case{"an empty category", R"(,"catalog_name":"")", "酒店"},
                        Case{"no category", "", "酒店"}}) {
    manager->poiSearch("酒店", nullptr, 0, true, delegate);
    // The search is started just to set the keyword; the request is dropped at once and the answer
    // is delivered by hand.
    manager->cancel();
    deliver(listAnswer(3, 3, 0, 0, "", c.extraDetail));
    EXPECT_EQ(MapSearchAroundTitle::titleOf(*manager), c.title) << c.what;
  }

  std::vector<bool> refreshed;
  MapSearchAroundTitle::refresh(true);  // nothing plugged in: nothing happens
  MapSearchAroundTitle::setRefresher([&refreshed](bool showList) { refreshed.push_back(showList); });
  MapSearchAroundTitle::refresh(true);
  MapSearchAroundTitle::refresh(false);
  // The refresher holds a reference to the local vector, so it has to be unplugged before the test
  // returns.
  MapSearchAroundTitle::setRefresher({});
  EXPECT_EQ(refreshed, (std::vector<bool>{true, false}));
}

// Fold types 1 and 4 cut the places to foldnum, bounded by what the answer holds: 3 of 10 are
// kept, 20 of 4 gives 4, and -2 gives none. Type 2 ignores foldnum. The pager's total is capped at
// 100 apart from folding, so 250 becomes 100 while 99 stays.
TEST_F(AnswerTest, FoldAndTotalCap) {
  struct Case {
    const char* what;
    int records, total, foldType, foldNum;
    size_t taken;
    bool foldOn;
    int pagerTotal;
  };
  for (const Case& c : {Case{"folded (4) keeps foldnum", 10, 250, 4, 3, 3, true, 100},
                        Case{"folded (1) likewise", 10, 20, 1, 2, 2, true, 20},
                        Case{"fold type 2 keeps all", 10, 99, 2, 3, 10, false, 99},
                        Case{"never more than held", 4, 4, 4, 20, 4, true, 4},
                        Case{"a negative foldnum keeps none", 5, 5, 4, -2, 0, true, 5}}) {
    // Places from the case before would otherwise still be held and spoil the size check.
    manager->resetSearchResults();
    deliver(listAnswer(c.records, c.total, c.foldType, c.foldNum));
    EXPECT_EQ(manager->resultPager().results().size(), c.taken) << c.what;
    EXPECT_EQ(manager->isFoldOn(), c.foldOn) << c.what;
    EXPECT_EQ(manager->resultPager().totalCount(), c.pagerTotal) << c.what;
  }
}

// Finding nothing is a finished search, not a failed one, so the delegate gets didFinish after the
// alert. With a centre set, the no-result count must not be made.
TEST_F(AnswerTest, NothingFoundTellsTheUserAndCountsOnlyWithoutACentre) {
  deliver(R"({"info":{"type":6,"error":0,"rnum":0},"detail":{}})");
  EXPECT_EQ(events, (Events{"bus lines 0 ", GVPOIResultChangedNotification.data(), "alert 抱歉，没有找到结果",
                            "count I_P_NORESULT", GVSetMainPOISearchControllerTextNoitification.data(), "didFinish"}));
  events.clear();
  manager->setCentrePOI(search_test::placeAt(13050000, 3745000));
  deliver(R"({"info":{"type":6,"error":0,"rnum":0},"detail":{}})");
  EXPECT_EQ(std::count(events.begin(), events.end(), "count I_P_NORESULT"), 0);
}

// An HTML page, an error of 5, places that are no list and type 12 all take the same way out, so
// the user gets the alert and the delegate is not left waiting.
TEST_F(AnswerTest, UnusableAnswersEndAsNothingFound) {
  for (const char* text : {"<html><body>502 Bad Gateway</body></html>", R"({"info":{"type":6,"error":5}})",
                           R"({"info":{"type":6,"rnum":2},"detail":{"pois":"x"}})", R"({"info":{"type":12}})"}) {
    events.clear();
    deliver(text);
    EXPECT_NE(std::find(events.begin(), events.end(), "alert 抱歉，没有找到结果"), events.end()) << text;
    EXPECT_EQ(events.back(), "didFinish") << text;
  }
  // A body that is not deflated at all reads as no answer too.
  events.clear();
  auto item = GVConnectionItem::itemWithCmd(POISearchDataManager::kCommandSearch, "http://127.0.0.1:1/", nullptr, {});
  const std::string plain = listAnswer(3, 3);
  // The bytes are set by hand as plain JSON. Its content is a good answer with three places, so
  // the empty result below comes from the missing compression alone.
  item->setResponseData(platform::Data(plain.begin(), plain.end()));
  manager->connectionItemDidFinish(item);
  EXPECT_EQ(events.back(), "didFinish");
  EXPECT_TRUE(manager->resultPager().results().empty());
}

// Ten places are already held, so an unreadable next page raises no alert and still ends with
// didFinish, in the same third position as for a good page.
TEST_F(AnswerTest, AFailedPageKeepsTheEarlierPages) {
  deliver(listAnswer(10, 30));
  events.clear();
  deliver("<html>Service Unavailable</html>");
  EXPECT_EQ(manager->resultPager().results().size(), 10u);
  EXPECT_EQ(std::find(events.begin(), events.end(), "alert 抱歉，没有找到结果"), events.end());
  EXPECT_EQ(events[2], "didFinish");
}

// The 5 in the event comes from linetotal, not from the single line in the list. Lines alone count
// as a result although rnum is 0.
TEST_F(AnswerTest, OnlyBusLinesShowTheListWithoutAlert) {
  deliver(R"({"info":{"type":6,"error":0,"linetotal":5,"rnum":0},"detail":{"lines":[{"name":"1路"}]}})");
  EXPECT_EQ(events, (Events{"bus lines 5 ", GVPOIResultChangedNotification.data(), "didFinish",
                            std::string(GVAnimateSearchResultNotification) + " list",
                            std::string(GVHandleBaseViewUIUpdateNotification)}));
  EXPECT_TRUE(manager->isShowList());
}

TEST_F(AnswerTest, ListOrMap) {
  struct Case {
    const char* what;
    std::string answer;
    bool list;
  };
  // The last two answers also ask for the map with isshowmap 1, but results in other cities, or
  // hints without places, must override it and show the list.
  const Case cases[] = {
      {"the service asks for the map", listAnswer(1, 1, 0, 0, R"(,"isshowmap":1)"), false},
      {"the service does not", listAnswer(3, 3), true},
      {"results in other cities",
       R"({"info":{"type":8,"error":0,"isshowmap":1},"detail":{"result":[{"cities":[{"cname":"合肥市","cnum":3}]}]}})",
       true},
      {"correction hints and no places",
       R"({"info":{"type":6,"error":0,"isshowmap":1,"rnum":0},"detail":{"qchint":[{"word":"包河公园"}]}})", true},
  };
  for (const Case& c : cases) {
    manager->resetSearchResults();
    events.clear();
    deliver(c.answer);
    EXPECT_EQ(manager->isShowList(), c.list) << c.what;
    EXPECT_EQ(std::find(events.begin(), events.end(), "alert 抱歉，没有找到结果"), events.end()) << c.what;
  }
}

// The area's position wins over the city's, while the scale comes from the city's entry, looked up
// by name. The delegate gets didFail although the map moved, since the answer brings no places.
TEST_F(AnswerTest, ACityAnswerMovesTheMapAndFails) {
  deliver(R"({"info":{"type":9,"error":0},"detail":{"city":{"cname":"合肥市","pointx":"13054436","pointy":"3745303","ccode":340100},
              "area":{"pointx":"13048078","pointy":"3739672","ccode":340104}}})");
  ASSERT_EQ(events.size(), 5u);
  // Searching backwards from position 0 can match just at the start, so this tests for a prefix.
  EXPECT_EQ(events[0].rfind("move to scale ", 0), 0u);
  EXPECT_EQ(events[1], GVSetMainPOISearchControllerTextNoitification);
  EXPECT_EQ(events[2], "bus lines 0 ");
  EXPECT_EQ(events[3], GVPOIResultChangedNotification);
  EXPECT_EQ(events[4], "didFail");
  EXPECT_EQ(movedTo.x, CoordinateTransformer::serverToClientX(13048078));
  EXPECT_EQ(movedTo.y, CoordinateTransformer::serverToClientY(3739672));
  EXPECT_EQ(events[0], "move to scale " + std::to_string(CityDataManager::defaultManager().cityForKey("合肥市")->scale()));
  events.clear();
  deliver(R"({"info":{"type":9,"error":0},"detail":{"city":{"cname":"不在表里","pointx":1,"pointy":2}}})");
  // A city that is not in the table has no entry to take a scale from and gets the one for other
  // cities.
  EXPECT_EQ(events[0], "move to scale " + std::to_string(CityDataManager::scaleForOtherCity("不在表里")));
}

TEST_F(AnswerTest, AWiderRadiusIsTakenAfterTheDelegateHeard) {
  // The query is built first because its keyword becomes the token that ties the wider radius to
  // this search.
  manager->buildAroundSearchQuery("加油站", std::nullopt);
  deliver(listAnswer(2, 2, 0, 0, "", R"(,"center":{"radius":3000,"extend_type":1})"));
  EXPECT_EQ(manager->coverRadius(), 3000);
  EXPECT_EQ(manager->coverRadiusToken(), "加油站");
  EXPECT_EQ(manager->enlargeType(), 1);
  EXPECT_EQ(manager->circumRadius(), 3000);
}

// Here the delegate hears before the results-changed notification, the reverse of a finished
// answer, and the alert comes last. Its wording depends on whether the network is reachable.
TEST_F(AnswerTest, TransportFailureAlertsByNetworkState) {
  for (bool offline : {false, true}) {
    events.clear();
    unreachable = offline;
    // Set again in each round, so that the check below proves the failure itself clears it.
    manager->setNeedsUpdateSubcategory(true);
    manager->connectionItemDidFailWithError(
        GVConnectionItem::itemWithCmd(POISearchDataManager::kCommandSearch, "http://127.0.0.1:1/", nullptr, {}),
        platform::Error{});
    EXPECT_EQ(events, (Events{"didFail", GVPOIResultChangedNotification.data(),
                              GVSetMainPOISearchControllerTextNoitification.data(),
                              offline ? "alert 您的网络不可用，请检查网络设置!" : "alert 网络故障，请稍后重试！"}));
    EXPECT_FALSE(manager->needsUpdateSubcategory());
  }
}

TEST_F(AnswerTest, SubCategoriesAndSortOptions) {
  manager->setNeedsUpdateSubcategory(true);
  deliver(listAnswer(2, 2, 0, 0, "",
                     R"(,"subcatalog":{"美食":["火锅",{"id":1,"快餐":0},3]},"sort_field":[{"stype":"0","desc":"默认排序"},{"stype":"1","desc":"距离优先"}])"));
  ASSERT_TRUE(manager->subCategoryContent());
  // The key gives the whole, 全部美食, in front. The text entry is taken as it is, the dictionary adds
  // 快餐 but not id, and the number 3 is dropped.
  EXPECT_EQ(*manager->subCategoryContent(), (std::vector<std::vector<std::string>>{{"全部美食", "火锅", "快餐"}}));
  EXPECT_EQ(manager->categoryOfUserQueryKeyword(), "美食");
  EXPECT_FALSE(manager->isSubCategoryAlwaysOrphan());
  EXPECT_FALSE(manager->needsUpdateSubcategory());
  manager->setSortKey("1");
  EXPECT_EQ(manager->sortKeyDescription(), "距离优先");
  // A key the answer did not list has no description.
  EXPECT_EQ(manager->descriptionForSortKey("9"), std::nullopt);
}

// Acceptance needs a dictionary with exactly one key whose value is an array. Orphan is a separate
// question: it stays true unless a usable name stands beside the whole, so an empty list is
// accepted and still orphan.
TEST(ProcessSubCategoryTest, Table) {
  struct Case {
    const char* what;
    Value argument;
    bool accepted;
    bool orphan;
  };
  const Case cases[] = {
      {"not a dictionary", Value("美食"), false, true},
      {"two keys", Value::dictionary({{"a", Value::array({"x"})}, {"b", Value::array({"y"})}}), false, true},
      {"a value that is no array", Value::dictionary({{"美食", "火锅"}}), false, true},
      {"an empty list", Value::dictionary({{"美食", Value::array()}}), true, true},
      {"one name besides the whole", Value::dictionary({{"美食", Value::array({5, "火锅"})}}), true, false},
      {"only entries of no use", Value::dictionary({{"美食", Value::array({5, Value::array()})}}), true, true},
  };
  for (const Case& c : cases) {
    // A new manager for each case, because the orphan flag is kept in the manager.
    auto manager = POISearchDataManager::create();
    EXPECT_EQ(manager->processSubCategory(c.argument), c.accepted) << c.what;
    EXPECT_EQ(manager->isSubCategoryOrphan(), c.orphan) << c.what;
  }
}

class CouponCountTest : public SearchFixture {
 protected:
  // Just the total varies; the single place in the answer is the same each time, so the stored
  // increase can follow from nothing else.
  void count(int total) {
    manager->connectionItemDidFinish(answered(
        POISearchDataManager::kCommandNewIncrease,
        R"({"info":{"type":6,"error":0,"discount_search":1,"rnum":1,"total":)" + std::to_string(total) +
            R"(},"detail":{"pois":[{"name":"A"}]}})"));
  }
  Value stored() { return platform::UserDefaults::standard().objectForKey(KKeyDiscountDic); }
};

TEST_F(CouponCountTest, TheSamePlaceCountsOnlyWhatIsNew) {
  userLocation = search_test::placeAt(13050000, 3745000);
  count(7);
  EXPECT_EQ(events, (Events{"badge GVBadgeChainDiscountNew"}));
  EXPECT_EQ(stored()["increase"].asInt(), 7);
  // The position is stored with the count, which lets the next answer be judged as the same place
  // or another.
  EXPECT_EQ(stored()["locationX"].asInt(), userLocation->coordinate().x);
  events.clear();
  count(9);
  EXPECT_EQ(events, (Events{"badge GVBadgeChainDiscountNew"})) << "two new ones";
  // 9 now less 7 before leaves 2.
  EXPECT_EQ(stored()["increase"].asInt(), 2);
  events.clear();
  count(1);
  EXPECT_TRUE(events.empty()) << "fewer than before: nothing new";
  // 1 after 9 must store 0, not -8, and set no badge.
  EXPECT_EQ(stored()["increase"].asInt(), 0);
  // Two kilometres east the whole total counts.
  userLocation = search_test::placeAt(13052000, 3745000);
  count(3);
  EXPECT_EQ(events, (Events{"badge GVBadgeChainDiscountNew"}));
  // Counted as at the same place, 3 after 1 would have given 2; the move makes it the full 3.
  EXPECT_EQ(stored()["increase"].asInt(), 3);
  // An answer that does not parse changes nothing.
  events.clear();
  manager->connectionItemDidFinish(answered(POISearchDataManager::kCommandNewIncrease, "<html></html>"));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(stored()["increase"].asInt(), 3);
}

}  // namespace
