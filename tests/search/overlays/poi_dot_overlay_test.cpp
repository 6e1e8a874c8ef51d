// The result dots: when the overlay asks (only after the map has rested, from level 11, while the
// search has marks), which dots it draws (not those of the numbered page), and the requests of the
// dot manager against the running service (the doubled rectangle, the cache, the escaping).
#include "search/poi_dot_overlay.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "core/gv_connection_pool.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/net/url_connection.hpp"
#include "tests/search/overlays/overlay_test_support.hpp"
#include "tests/support/service_process.hpp"

namespace {

using overlaytest::answered;
using overlaytest::OverlayMapTest;
using platform::Value;

// Both sides of a match use this keyword: the fixture searches with it and the dot index carries
// it, and a lookup under another keyword finds nothing.
constexpr const char* kKeyword = "银行";

// Counts the queries instead of sending them.
class CountingDotOverlay : public POIDotOverlay {
 public:
  using POIDotOverlay::POIDotOverlay;
  // The base class still decides when to ask; only the last step is replaced, so a test has to
  // supply the dots itself through answerDots.
  void queryDots() override { ++queries; }
  int queries = 0;
};

// Builds the reply shape shared by the page search and the dot request: the places under
// detail.pois, with rnum and total both set to their number, so the page counts as the whole
// result. The marks value is what lets the overlay start its timer.
Value answerOf(const std::vector<Value>& places, int marks) {
  Value pois = Value::array();
  for (const Value& place : places) pois.push(place);
  return Value::dictionary({{"info", Value::dictionary({{"type", 6}, {"error", 0}, {"marks", marks},
                                                       {"rnum", int64_t(places.size())}, {"total", int64_t(places.size())}})},
                            {"detail", Value::dictionary({{"pois", pois}})}});
}

class DotOverlayTest : public OverlayMapTest {
 protected:
  void SetUp() override {
    OverlayMapTest::SetUp();
    search_->setEnvironment(POISearchEnvironment{});
    // The keyword's transaction; the test answers it.
    search_->poiSearch(kKeyword, nullptr, 0, true, {});
    // Drops the request just started, so the only answers the manager handles are the ones
    // answerPage hands it.
    search_->cancel();
    overlay_ = std::make_shared<CountingDotOverlay>(search_, dots_);
    map_->addOverlay(overlay_);
  }
  void TearDown() override {
    // Stopped before the base class takes the window down, so no tick can fire into a map that is
    // going away.
    overlay_->stopTimer();
    OverlayMapTest::TearDown();
  }
  // The search answers a page of these places (uids), with or without marks.
  void answerPage(const std::vector<std::string>& uids, int marks = 1) {
    std::vector<Value> places;
    // The offset uses the size before the push, so the first place sits at the middle, the second
    // 100 units along x, the third 200.
    for (const auto& uid : uids) places.push_back(overlaytest::placeContent(uid, uid, near(100 * int32_t(places.size()), 0)));
    // Without the reset a second answer in the same test would not count as a first page.
    search_->resultPager().resetResult();
    search_->connectionItemDidFinish(answered(POISearchDataManager::kCommandSearch, answerOf(places, marks)));
  }
  // The dot manager's answer of these places for the keyword at the current level.
  void answerDots(const std::vector<std::string>& uids) {
    std::vector<Value> places;
    // The cast keeps the product signed: the dots land at x offsets 0, -200, -400, all 300 units
    // off the middle in y, apart from the places of the numbered page.
    for (const auto& uid : uids) places.push_back(overlaytest::placeContent(uid, uid, near(-200 * int32_t(places.size()), 300)));
    // The index is keyed with the map's present level, so these dots stop matching once the level
    // changes. It travels as the item's context in a std::any, which gives back only the exact
    // type stored, here a shared_ptr to POIDotIndex.
    auto index = std::make_shared<POIDotIndex>(POIDotIndex{kKeyword, map_->scale(), map_->visibleMapRect(), {}});
    dots_->connectionItemDidFinish(answered(POIDotDataManager::kCommand, answerOf(places, 1), index));
  }
  std::vector<std::string> dotUids() const {
    std::vector<std::string> uids;
    for (const auto& place : overlaytest::shownPlaces(*overlay_)) uids.push_back(place->uid());
    return uids;
  }

  std::shared_ptr<POISearchDataManager> search_ = POISearchDataManager::create();
  std::shared_ptr<POIDotDataManager> dots_ = POIDotDataManager::create();
  std::shared_ptr<CountingDotOverlay> overlay_;
};

// The answer with marks starts the timer. Two seconds pass without a query, the third brings one
// and stops the timer.
TEST_F(DotOverlayTest, TheQueryGoesOutOnTheThirdTickAfterTheMapLastMoved) {
  answerPage({"a"});
  EXPECT_TRUE(overlay_->isTimerRunning());
  wait(2.0);
  EXPECT_EQ(overlay_->queries, 0);
  wait(1.0);
  EXPECT_EQ(overlay_->queries, 1);
  EXPECT_FALSE(overlay_->isTimerRunning());

  // Moving every second keeps postponing it.
  overlay_->mapPositionChanged(false);
  // Each pass lets one second go by and then reports a movement, which starts the count again.
  // Five seconds therefore add no query, and after the last movement the full three are needed
  // once more.
  for (int second = 0; second < 5; ++second) {
    wait(1.0);
    overlay_->mapPositionChanged(false);
  }
  EXPECT_EQ(overlay_->queries, 1);
  wait(2.0);
  EXPECT_EQ(overlay_->queries, 1);
  wait(1.0);
  EXPECT_EQ(overlay_->queries, 2);
}

TEST_F(DotOverlayTest, NoQueryBelowLevelElevenWithoutMarksOrWhileHidden) {
  answerPage({"a"}, 0);
  EXPECT_FALSE(overlay_->isTimerRunning());

  answerPage({"a"});
  // The answer with marks has started the timer; stopping it here makes the next check depend on
  // the movement at level 10 alone.
  overlay_->stopTimer();
  map_->setCenterCoordinate(centre(), 10, false, true);
  stepEngine();
  overlay_->mapPositionChanged(true);
  EXPECT_FALSE(overlay_->isTimerRunning());

  map_->setCenterCoordinate(centre(), 16, false, true);
  stepEngine();
  overlay_->setHidden(true);
  overlay_->mapPositionChanged(true);
  EXPECT_FALSE(overlay_->isTimerRunning());
  // Showing the overlay again starts the timer by itself, with no further movement.
  overlay_->setHidden(false);
  EXPECT_TRUE(overlay_->isTimerRunning());
  wait(3.0);
  // One query in the whole test: none of the earlier steps let a timer reach its third tick.
  EXPECT_EQ(overlay_->queries, 1);
}

TEST_F(DotOverlayTest, DotsLeaveOutTheNumberedPageAndGoBelowLevelEleven) {
  answerPage({"a", "b"});
  answerDots({"a", "b", "c", "d"});
  EXPECT_EQ(dotUids(), (std::vector<std::string>{"c", "d"}));
  for (const auto& view : overlay_->annotationViewSet()) {
    EXPECT_EQ(view->imageName(), POIDotOverlay::kImageName);
    EXPECT_EQ(view->anchorPoint(), (platform::Point{16, 16}));
  }
  // Another page: the place that left it is a dot again.
  answerPage({"c"});
  // No new dot answer came in: the cached a, b, c, d are filtered again, now against a page
  // holding only c.
  EXPECT_EQ(dotUids(), (std::vector<std::string>{"a", "b", "d"}));

  // Another level has no cached dots; at level 10 the next movement clears them.
  map_->setCenterCoordinate(centre(), 10, false, true);
  stepEngine();
  overlay_->mapPositionChanged(true);
  EXPECT_TRUE(dotUids().empty());
}

// The dot manager's requests against the service.
class DotRequests : public ::testing::Test {
 protected:
  // One service process serves every test of the suite; starting it per test would only cost time.
  static void SetUpTestSuite() { service_ = new testsupport::ServiceProcess(); }
  static void TearDownTestSuite() {
    // Connections kept open to the service are closed before its process ends, so none is left
    // pointing at a dead server.
    platform::URLConnection::closeIdleConnections();
    delete service_;
    service_ = nullptr;
  }
  DotRequests() {
    platform::Settings::shared().setOverrideForTesting("RouteServiceServer", platform::Value(service_->address()));
    dots_->setCurrentCity([] { return std::string("合肥市"); });
    dots_->setCommonQueryParameters([] { return std::string("&pf=linux"); });
    changed_ = platform::NotificationCenter::defaultCenter().addObserver(
        GVDotResultChangedNotification, [this](const platform::Notification&) { ++answers; });
  }
  // The settings object is shared by the whole process, so the address set in the constructor must
  // not outlive the test.
  ~DotRequests() override { platform::Settings::shared().setOverrideForTesting("RouteServiceServer", platform::Value()); }

  // Takes edges in server units. Server y shrinks towards the south while client y grows, so the
  // north edge gives the origin and south minus north a positive height.
  static GVRect clientRect(int32_t west, int32_t north, int32_t east, int32_t south) {
    const int32_t x0 = CoordinateTransformer::serverToClientX(west), y0 = CoordinateTransformer::serverToClientY(north);
    return GVRect{{x0, y0}, {CoordinateTransformer::serverToClientX(east) - x0, CoordinateTransformer::serverToClientY(south) - y0}};
  }
  static size_t dotRequests() {
    size_t n = 0;
    // The pool is shared, so only tasks with the dot command are counted; the comparison adds 1 or
    // 0.
    for (const auto& item : GVConnectionPool::defaultConnectionPool().tasks()) n += item->cmd() == POIDotDataManager::kCommand;
    return n;
  }
  bool answered() {
    // Remembers the count first, so an answer that came in before the call does not end the wait.
    const int before = answers;
    return platform::RunLoop::main().runUntil([&] { return answers > before; }, 10);
  }

  static inline testsupport::ServiceProcess* service_ = nullptr;
  std::shared_ptr<POIDotDataManager> dots_ = POIDotDataManager::create();
  platform::ObserverToken changed_;
  int answers = 0;
};

TEST_F(DotRequests, ARequestCoversTwiceTheViewAndPanningInsideItAsksNothing) {
  const GVRect view = clientRect(13050000, 3748000, 13056000, 3742000);
  dots_->search(kKeyword, view, 14);
  ASSERT_TRUE(answered());
  const auto& index = dots_->dotIndex();
  ASSERT_TRUE(index);
  // Half a view is added on each side: a view from 0 to 100 is asked for as -50 to 150, with the
  // same centre.
  EXPECT_EQ(index->mapRect, (GVRect{{view.origin.x - view.size.width / 2, view.origin.y - view.size.height / 2},
                                    {view.size.width * 2, view.size.height * 2}}));
  ASSERT_FALSE(index->dots.empty());
  for (const auto& dot : index->dots) {
    EXPECT_NE(dot->name().find(kKeyword), std::string::npos);
    const _ZGMapPoint p = dot->coordinate();
    EXPECT_TRUE(p.x >= index->mapRect.origin.x && p.x <= index->mapRect.origin.x + index->mapRect.size.width) << p.x;
  }
  EXPECT_EQ(dots_->resultSetWithKeyword(kKeyword, 14)->size(), index->dots.size());
  EXPECT_FALSE(dots_->resultSetWithKeyword(kKeyword, 15));
  EXPECT_FALSE(dots_->resultSetWithKeyword("酒店", 14));

  // Inside the cached rectangle at the same level: nothing asked.
  const GVRect panned{{view.origin.x + view.size.width / 3, view.origin.y - view.size.height / 3}, view.size};
  // Moved by a third of the view, less than the half-view margin: 0 to 100 becomes 33 to 133,
  // still within -50 to 150.
  dots_->search(kKeyword, panned, 14);
  EXPECT_EQ(dotRequests(), 0u);
  // Level 15 is not cached, so it is the empty keyword that holds the request back.
  dots_->search("", view, 15);
  EXPECT_EQ(dotRequests(), 0u);
  // One level in: asked again; the cache stays until the answer.
  dots_->search(kKeyword, view, 15);
  EXPECT_EQ(dotRequests(), 1u);
  EXPECT_EQ(dots_->dotIndex()->scale, 14);
  ASSERT_TRUE(answered());
  EXPECT_EQ(dots_->dotIndex()->scale, 15);
}

TEST_F(DotRequests, TheCityAndKeywordAreEscapedInGB18030) {
  dots_->setCurrentCity([] { return std::string("合肥&市+"); });
  POIDotIndex index{"银行 A&B+%#", 12, clientRect(13050000, 3748000, 13056000, 3742000), {}};
  const std::string url = dots_->requestURL(index);
  // Unescaped, the & would split the parameter and the + could be read as a space. The space
  // itself goes out as %20, and each Chinese character as its two GB18030 bytes.
  EXPECT_NE(url.find("?qt=synmks&s=2&fm=1&enable_xp=1&c=%BA%CF%B7%CA%26%CA%D0%2B&wd=%D2%F8%D0%D0%20A%26B%2B%25%23&b="),
            std::string::npos)
      << url;
  // The smaller server values first: the rectangle's bottom edge gives the smaller y.
  int west = 0, south = 0, east = 0, north = 0;
  ASSERT_EQ(std::sscanf(url.c_str() + url.find("&b=") + 3, "%d,%d,%d,%d", &west, &south, &east, &north), 4) << url;
  // The edges went from server to client units and back, so rounding may shift them slightly.
  EXPECT_NEAR(west, 13050000, 2);
  EXPECT_NEAR(south, 3742000, 2);
  EXPECT_NEAR(east, 13056000, 2);
  EXPECT_NEAR(north, 3748000, 2);
  EXPECT_NE(url.find("&mp=150&pf=linux"), std::string::npos) << url;
}

TEST_F(DotRequests, AnUnusableAnswerKeepsTheCache) {
  auto index = std::make_shared<POIDotIndex>(POIDotIndex{kKeyword, 14, GVRect{}, {}});
  for (const char* body : {"<html>502</html>", "[1,2]", ""}) {
    auto item = GVConnectionItem::itemWithCmd(POIDotDataManager::kCommand, "http://127.0.0.1:1/", nullptr, index);
    item->setStatusCode(200);
    item->setResponseData(platform::Data(body, body + std::strlen(body)));
    dots_->connectionItemDidFinish(item);
    // The manager starts without a cache, so an unusable body must leave it without one, even
    // though the item carries a valid index.
    EXPECT_FALSE(dots_->dotIndex()) << body;
  }
  // A dictionary without places empties the cache; a place that is no dictionary is skipped.
  dots_->connectionItemDidFinish(overlaytest::answered(
      POIDotDataManager::kCommand,
      Value::dictionary({{"detail", Value::dictionary({{"pois", Value::array({Value(3), overlaytest::placeContent("x", "x", {1, 1})})}})}}),
      index));
  ASSERT_TRUE(dots_->dotIndex());
  // Of the two entries the number 3 is dropped and the place x is kept.
  EXPECT_EQ(dots_->dotIndex()->dots.size(), 1u);
  dots_->connectionItemDidFinish(overlaytest::answered(POIDotDataManager::kCommand, Value::dictionary({{"info", 1}}), index));
  EXPECT_TRUE(dots_->dotIndex()->dots.empty());
  // Only the two dictionary answers post the notification, including the one that empties the
  // dots; the unusable bodies post nothing.
  EXPECT_EQ(answers, 2);
}

}  // namespace
