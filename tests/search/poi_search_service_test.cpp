// The place-search manager against the real vurnmap-service on 127.0.0.1: the requests it sends
// (read byte for byte from the service's log), the pages, folds, city jumps, other cities,
// corrections and nearby searches the service answers from the sample city's places.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/gv_connection_pool.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/net/url_connection.hpp"
#include "search/main_screen_notifications.hpp"
#include "tests/search/search_test_support.hpp"
#include "tests/support/service_process.hpp"

namespace {

using search_test::Events;

// Already escaped, because targets are compared as they stand in the request line, before any
// decoding.
constexpr const char* kHefei = "%E5%90%88%E8%82%A5%E5%B8%82";  // 合肥市
// The fields that follow the search's own ones. The user's uncorrected word (owd) comes after
// them, so a check with ends_with has to allow for it.
constexpr const char* kCommon = "&pf=linux&fr=02000";

// One service process serves the whole suite, while the settings, the view rectangle and the
// manager's state belong to a single test. Since the log is shared too, a test must begin with an
// empty one and read its requests in the order they were sent.
class PlaceSearchService : public search_test::SearchFixture {
 protected:
  static void SetUpTestSuite() { service_ = new testsupport::ServiceProcess(); }
  // The client's idle connections to the service are closed before the process is deleted, so none
  // is left in the pool pointing at a server that has gone.
  static void TearDownTestSuite() {
    platform::URLConnection::closeIdleConnections();
    delete service_;
    service_ = nullptr;
  }

  PlaceSearchService() {
    platform::Settings::shared().setOverrideForTesting("RouteServiceServer", platform::Value(service_->address()));
    // Around the middle of the sample city.
    visibleRect = search_test::clientRectOf(13040000, 3755000, 13065000, 3735000);
    // Empties the log of lines left by the test before; otherwise nextTarget() would return an old
    // request as the first one of this test.
    while (!service_->process().readLine(20).empty()) {
    }
  }
  // The settings object is shared and outlives the test, so the address of this service is taken
  // out again.
  ~PlaceSearchService() override { platform::Settings::shared().setOverrideForTesting("RouteServiceServer", platform::Value()); }

  // Runs the loop until the delegate hears the end of one more request.
  void waitForAnswer() {
    // The count is taken on entry, so call this straight after sending. An answer that has already
    // been delivered is not counted, and the wait would then run to its limit.
    const size_t before = answers();
    // A failed ASSERT leaves only this helper; the calling test runs on with whatever state it
    // has.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return answers() > before; }, 10)) << "no answer";
  }
  // Success and failure both end a request, so both are counted.
  size_t answers() const {
    return size_t(std::count(events.begin(), events.end(), "didFinish") + std::count(events.begin(), events.end(), "didFail"));
  }
  // The target of the next request the service logged.
  static std::string nextTarget() {
    // Takes one line off the log and cuts out what stands between " GET " and the next space; the
    // 5 is the length of " GET ". As a line is used up by reading it, some tests call this just to
    // step over a request. Without a request the returned text can match no target and shows the
    // line in the failure message.
    const std::string line = service_->process().readLine(5000);
    const size_t get = line.find(" GET ");
    if (get == std::string::npos) return "(no request: " + line + ")";
    const std::string rest = line.substr(get + 5);
    return rest.substr(0, rest.find(' '));
  }
  // The b= value: origin and opposite corner, each turned into server coordinates, in the order x,
  // y, x, y.
  static std::string viewRect(const GVRect& r) {
    return std::to_string(CoordinateTransformer::clientToServerX(r.origin.x)) + "," +
           std::to_string(CoordinateTransformer::clientToServerY(r.origin.y)) + "," +
           std::to_string(CoordinateTransformer::clientToServerX(r.origin.x + r.size.width)) + "," +
           std::to_string(CoordinateTransformer::clientToServerY(r.origin.y + r.size.height));
  }
  // A search without a centre place, which the manager sends as qt=mpoi rather than the nearby
  // qt=rn.
  void search(const std::string& keyword, uint32_t options = 0) {
    manager->poiSearch(keyword, nullptr, options, true, delegate);
    waitForAnswer();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> list;
    for (const auto& place : manager->resultPager().results()) list.push_back(place->name());
    return list;
  }

  static inline testsupport::ServiceProcess* service_ = nullptr;
};

TEST_F(PlaceSearchService, AKeywordPagesTenAtATimeToTheCap) {
  search("s");  // the initials and pinyin of more than a hundred places
  // The whole event list is compared, so the order counts: old results are wiped and the bus lines
  // announced before the change of results, and didFinish comes before the list is shown.
  EXPECT_EQ(events, (Events{GVWipeUpSearchResultNotification.data(), "bus lines 0 合肥市",
                            GVPOIResultChangedNotification.data(), "didFinish",
                            std::string(GVAnimateSearchResultNotification) + " list",
                            std::string(GVHandleBaseViewUIUpdateNotification)}));
  // cpos is 0,0 because this test sets no user location.
  EXPECT_EQ(nextTarget(), std::string("/?qt=mpoi&s=2&fm=1&enable_xp=1&rn=10&pn=0&c=") + kHefei +
                              "&wd=s&rl=10&b=" + viewRect(visibleRect) + "&cpos=0,0&nf=1&nj=0" + kCommon);
  auto& pager = manager->resultPager();
  EXPECT_EQ(pager.results().size(), 10u);
  EXPECT_EQ(pager.totalCount(), 100) << "the service has more; the list pages through 100";
  // Page 0 is loaded, so the loop starts at 1. The results pile up rather than being replaced:
  // after page 3 there are 40, and the loop ends on page 9 with 100.
  for (int page = 1; pager.canNext(); ++page) {
    ASSERT_TRUE(pager.nextPage());
    waitForAnswer();
    EXPECT_NE(nextTarget().find("&pn=" + std::to_string(page) + "&"), std::string::npos) << page;
    EXPECT_EQ(pager.results().size(), size_t(10 * (page + 1)));
  }
  EXPECT_EQ(pager.results().size(), 100u);
  EXPECT_EQ(pager.currentPage(), 9);
  EXPECT_FALSE(pager.nextPage());
  // Pages already loaded are shown without asking again.
  pager.previousPage();
  // A false here means that no request was sent, not that the pager stood still: it moves forward
  // again to page 9, whose places are already held.
  EXPECT_FALSE(pager.nextPage());
  EXPECT_EQ(pager.currentPage(), 9);
  // The visible results are the ten of the current page, out of the hundred held.
  EXPECT_EQ(manager->resultPager().visibleResults()->size(), 10u);
}

TEST_F(PlaceSearchService, TheKeywordTravelsAsOneEscapedValue) {
  userLocation = search_test::placeAt(13054436, 3745303);
  // The keyword contains the characters that would break a query string. A bare & would start a
  // new field and # would end the query, so they must arrive as %26 and %23, with the space as
  // %20, % as %25 and + as %2B.
  search("咖啡 & 茶%#1+");
  EXPECT_EQ(nextTarget(), std::string("/?qt=mpoi&s=2&fm=1&enable_xp=1&rn=10&pn=0&c=") + kHefei +
                              "&wd=%E5%92%96%E5%95%A1%20%26%20%E8%8C%B6%25%231%2B&rl=10&b=" + viewRect(visibleRect) +
                              "&cpos=" + std::to_string(CoordinateTransformer::clientToServerX(userLocation->coordinate().x)) +
                              "," + std::to_string(CoordinateTransformer::clientToServerY(userLocation->coordinate().y)) +
                              "&nf=1&nj=0" + kCommon);
  EXPECT_NE(std::find(events.begin(), events.end(), "alert 抱歉，没有找到结果"), events.end());
}

// Folding leaves two of the four places with this name. The option kOptionDisableFold sends nf=0
// and brings back all four, with isFoldOn() false again.
TEST_F(PlaceSearchService, AnExactNameFoldsUnlessFoldingIsOff) {
  search("老乡鸡");
  EXPECT_EQ(names(), (std::vector<std::string>{"老乡鸡", "老乡鸡"}));
  EXPECT_TRUE(manager->isFoldOn());
  EXPECT_FALSE(manager->isShowList()) << "a folded answer asks for the map";
  // Steps over the first search's request so that the next read sees the unfolded one.
  nextTarget();
  search("老乡鸡", POISearchDataManager::kOptionDisableFold);
  EXPECT_NE(nextTarget().find("&nf=0&nj=0"), std::string::npos);
  EXPECT_EQ(names().size(), 4u);
  EXPECT_FALSE(manager->isFoldOn());
}

TEST_F(PlaceSearchService, ADistrictMovesTheMapAndANamedCityDoesNotJump) {
  search("蜀山区");
  // A district answer brings a point and no places, so the search ends with didFail although the
  // map did move to that point.
  EXPECT_EQ(events.back(), "didFail");
  EXPECT_EQ(movedTo.x, CoordinateTransformer::serverToClientX(13048078));
  EXPECT_NE(std::find(events.begin(), events.end(), GVSetMainPOISearchControllerTextNoitification), events.end());
  nextTarget();

  // A search in a named city sends nj=1, so the service answers with places instead of another
  // jump.
  manager->poiSearchInCity("合肥", nullptr, "合肥市", delegate);
  waitForAnswer();
  // No view rectangle is used for a named city. Both corners in b= are the client point 0,0 turned
  // into server coordinates, hence the same pair twice.
  const std::string x0 = std::to_string(CoordinateTransformer::clientToServerX(0));
  const std::string y0 = std::to_string(CoordinateTransformer::clientToServerY(0));
  EXPECT_EQ(nextTarget(), std::string("/?qt=mpoi&s=2&fm=1&enable_xp=1&rn=10&pn=0&c=") + kHefei +
                              "&wd=%E5%90%88%E8%82%A5&rl=10&b=" + x0 + "," + y0 + "," + x0 + "," + y0 +
                              "&cpos=0,0&nf=1&nj=1" + kCommon);
  // The district search ended with didFail, so this single didFinish belongs to the search in the
  // named city.
  EXPECT_EQ(std::count(events.begin(), events.end(), "didFinish"), 1);
  const auto found = names();
  EXPECT_NE(std::find(found.begin(), found.end(), "合肥站"), found.end());
  // The ban on jumping lasts for that one search, and the next plain search sends nj=0 again.
  EXPECT_FALSE(manager->disableCityJump());
  search("银行");
  EXPECT_NE(nextTarget().find("&nj=0"), std::string::npos);
}

// Searching from 北京市 finds nothing there but offers 合肥市 with 68 hits. Searching in the offered
// city must then give the same 68 as its total and clear the offer.
TEST_F(PlaceSearchService, AnotherCityOffersTheSampleCity) {
  city = "北京市";
  search("银行");
  ASSERT_EQ(manager->searchResultSetInOtherCity().size(), 1u);
  EXPECT_EQ(manager->searchResultSetInOtherCity()[0]["cname"].asString(), "合肥市");
  EXPECT_EQ(manager->searchResultSetInOtherCity()[0]["cnum"].asInt(), 68);
  EXPECT_TRUE(manager->isShowList());
  manager->poiSearchInCity("银行", nullptr, "合肥市", delegate);
  waitForAnswer();
  EXPECT_EQ(manager->resultPager().results().size(), 10u);
  EXPECT_EQ(manager->resultPager().totalCount(), 68);
  EXPECT_TRUE(manager->searchResultSetInOtherCity().empty());

  // Cleared so that the alert and the counted action below can only come from this last search.
  events.clear();
  search("没有这种地方");
  EXPECT_NE(std::find(events.begin(), events.end(), "alert 抱歉，没有找到结果"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "count I_P_NORESULT"), events.end());
}

// A misspelt keyword brings a hint instead of the "no result" alert. The user's own word is then
// handed to the manager and goes out as owd with the next search; the same search repeated must no
// longer carry it.
TEST_F(PlaceSearchService, ACorrectionHintIsOfferedAndTheUsersWordSentOnce) {
  search("包和公园");
  ASSERT_TRUE(manager->qcHint().isArray());
  EXPECT_EQ(manager->qcHint()[0]["word"].asString(), "包河公园");
  EXPECT_TRUE(manager->isShowList());
  EXPECT_EQ(std::find(events.begin(), events.end(), "alert 抱歉，没有找到结果"), events.end());
  nextTarget();
  manager->setSearchKeywordBeforeQC("包和公园");
  search("包河公园");
  const std::string corrected = nextTarget();
  // The escaped value is 包和公园, the word as first typed, not the corrected keyword.
  EXPECT_TRUE(corrected.ends_with(std::string(kCommon) + "&owd=%E5%8C%85%E5%92%8C%E5%85%AC%E5%9B%AD")) << corrected;
  EXPECT_EQ(names(), (std::vector<std::string>{"包河公园"}));
  search("包河公园");
  EXPECT_EQ(nextTarget().find("owd="), std::string::npos);
}

// Follows one centre through three searches: a default radius of 1000 that the service widens to
// 3000, a sorted search with a chosen radius of 5000, and a park that is found only at 10000.
TEST_F(PlaceSearchService, NearbySearchKeepsToItsRadiusSortsAndWidens) {
  const auto centre = search_test::placeAt(13054436, 3745303);
  manager->poiSearch("加油站", centre, 0, true, delegate);
  waitForAnswer();
  EXPECT_EQ(nextTarget(), std::string("/?qt=rn&s=2&fm=1&st=0&enable_xp=1&r=1000&rn=10&pn=0&c=") + kHefei +
                              "&wd=%E5%8A%A0%E6%B2%B9%E7%AB%99&px=" +
                              std::to_string(CoordinateTransformer::clientToServerX(centre->coordinate().x)) + "&py=" +
                              std::to_string(CoordinateTransformer::clientToServerY(centre->coordinate().y)) + "&nf=1" +
                              kCommon);
  // Nothing lies within the first kilometre, so the service widened the search.
  EXPECT_EQ(manager->coverRadius(), 3000);
  EXPECT_EQ(manager->circumRadius(), 3000);
  for (const auto& place : manager->resultPager().results()) {
    // 3030 is the radius plus one per cent, since client and service do not measure distance in
    // quite the same way.
    EXPECT_LE(CoordinateTransformer::distanceBetweenClientPoint1(place->coordinate(), centre->coordinate()), 3030)
        << place->name();
  }
  // Two options are needed before the second one is taken by index.
  ASSERT_GE(manager->sortOptions().size(), 2u);
  manager->setSortKey(manager->sortOptions()[1]["stype"].asString());
  EXPECT_EQ(manager->sortKeyDescription(), "距离优先");
  // Repeats the nearby search with another radius. The centre is not passed again, and the sort
  // key chosen above travels along as ext=1.
  manager->poiInTransactionSearch("加油站", 5000, delegate);
  waitForAnswer();
  const std::string sorted = nextTarget();
  EXPECT_NE(sorted.find("&r=5000&rn=10&pn=0&"), std::string::npos) << sorted;
  EXPECT_TRUE(sorted.ends_with("&ext=1")) << sorted;
  double last = 0;
  // With an empty list the loop below would check nothing and still pass.
  ASSERT_FALSE(manager->resultPager().results().empty());
  for (const auto& place : manager->resultPager().results()) {
    const double metres = CoordinateTransformer::distanceBetweenClientPoint1(place->coordinate(), centre->coordinate());
    EXPECT_GE(metres, last * 0.99) << place->name();  // the service measures on its own plane
    last = metres;
  }

  // Nothing within a kilometre of the centre: the service widens until it finds the park.
  manager->poiSearch("大蜀山国家森林公园", centre, 0, true, delegate);
  waitForAnswer();
  nextTarget();
  EXPECT_EQ(names(), (std::vector<std::string>{"大蜀山国家森林公园"}));
  EXPECT_EQ(manager->coverRadius(), 10000);
  // The widened radius is remembered together with the keyword it was found for, so both are
  // checked.
  EXPECT_EQ(manager->initialCoverRadius(), 10000);
  EXPECT_EQ(manager->coverRadiusToken(), "大蜀山国家森林公园");
  EXPECT_EQ(manager->circumRadius(), 10000);
}

// The count uses the radius and city set on the manager, and rn=1 asks for a single place because
// the number matters, not the list.
TEST_F(PlaceSearchService, ACouponCountAsksForOnePlaceAroundTheUser) {
  userLocation = search_test::placeAt(13054436, 3745303);
  manager->setCircumRadius(5000);
  manager->setCity("合肥市");  // the count goes to the transaction's city
  manager->queryNewIncrease("优惠");
  // No callback follows a coupon count: the stored count tells that the answer was taken.
  auto& defaults = platform::UserDefaults::standard();
  // The wait ends when the count is stored, so it relies on that key being empty when the test
  // begins.
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !defaults.objectForKey(KKeyDiscountDic).isNull(); }, 10));
  const std::string target = nextTarget();
  EXPECT_NE(target.find("/?qt=rn&s=2&fm=1&st=0&enable_xp=1&r=5000&rn=1&pn=0&"), std::string::npos) << target;
  EXPECT_FALSE(target.ends_with("&dc=1")) << "the coupon flag belongs to coupon searches only";
  // The badge is the sole event: the delegate hears neither didFinish nor didFail, which is why
  // waitForAnswer() cannot be used here.
  EXPECT_EQ(events, (Events{"badge GVBadgeChainDiscountNew"})) << target;
  EXPECT_GT(platform::UserDefaults::standard().objectForKey(KKeyDiscountDic)["increase"].asInt(), 0);
}

TEST_F(PlaceSearchService, ATransportFailureTellsTheUser) {
  // Replaces the address set by the constructor with a local port where the connection fails; the
  // destructor clears it as usual.
  platform::Settings::shared().setOverrideForTesting("RouteServiceServer", platform::Value("http://127.0.0.1:1/"));
  search("银行");
  // Unlike a search that succeeds, this one wipes no earlier results first, and the alert comes
  // last, after the delegate has been told.
  EXPECT_EQ(events, (Events{GVWipeUpSearchResultNotification.data(), "didFail", GVPOIResultChangedNotification.data(),
                            GVSetMainPOISearchControllerTextNoitification.data(), "alert 网络故障，请稍后重试！"}));
}

}  // namespace
