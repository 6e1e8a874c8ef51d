// The discover page: its rows and their "new" marks, the nearby row (the page stops listening
// until the nearby page is left), group-buy without a position or under a result list, the
// coupon search's answers (nothing, a list, the map and back), and the rows whose features plug
// in later (street view, taxi).
#include <gtest/gtest.h>

#include <set>

#include "deals/screens/gv_discover_controller.hpp"
#include "deals/screens/gv_group_on_main_view_controller.hpp"
#include "markers/gv_focus_annotation.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/window.hpp"
#include "search/map_search_around_title.hpp"
#include "search/results/poi_search_result_list_controller.hpp"
#include "tests/search/search_test_support.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

using Row = GVDiscoverController::Row;

// Builds the JSON of a search answer with the given number of places, which share one position and
// differ in uid and name. A count of 0 gives an empty "pois" array with "rnum" and "total" 0.
// onMap sets "isshowmap", which decides whether the page goes on to the map or to a list.
std::string placesAnswer(int count, bool onMap) {
  std::string pois;
  for (int i = 0; i < count; ++i) {
    // The comma goes before every place but the first, so the array stays valid JSON for 0, 1 or
    // more places.
    if (i) pois += ",";
    pois += R"({"uid":"c)" + std::to_string(i) + R"(","name":"便利店)" + std::to_string(i) +
            R"(","addr":"长江路","pointx":13050000,"pointy":3745000})";
  }
  return R"({"info":{"type":6,"error":0,"isshowmap":)" + std::string(onMap ? "1" : "0") + R"(,"rnum":)" +
         std::to_string(count) + R"(,"total":)" + std::to_string(count) + R"(},"detail":{"pois":[)" + pois + "]}}";
}

// Puts the page on a navigation stack of two, a plain root and the page above it, and records what
// it sets off: statistics keys in counted, badge taps in tapped, notifications in events. manager,
// sandbox and events are inherited from SearchFixture.
class DiscoverPage : public search_test::SearchFixture {
 protected:
  DiscoverPage() {
    Application::sharedApplication().resetForTesting();
    // This address and the endpoint below are on the loopback, so no request of a test leaves the
    // machine.
    Settings::shared().setOverrideForTesting("RouteServiceServer", Value("http://127.0.0.1:1/"));
    GVTuanDataManager::Environment environment;
    environment.position = [] { return GVTuanDataManager::Position{}; };  // no fix
    environment.endpoint = "http://127.0.0.1:1/";
    environment.icons = std::make_shared<GVImageManager>("groupon", sandbox.root() / "icons");
    environment.categoryFolder = sandbox.root();
    deals = std::make_shared<GVTuanDataManager>(environment);
    GVUserActionStatistics::setCounter([this](std::string_view key) { counted.emplace_back(key); });
    // The first callback says whether the mark with that id is hidden, the second notes a tap on
    // it. The set is read at the time of the call, so a test changes the marks by assigning hidden
    // and then posting the visibility notification.
    GVDiscoverController::setBadgeChain({[this](int id) { return hidden.count(id) > 0; },
                                         [this](int id) { tapped.push_back(id); }});
    auto& center = NotificationCenter::defaultCenter();
    for (std::string_view name : {"GVSetBaseViewModeNotification", "GVWipeUpAllAnnotationsNotification",
                                  "GVShowTaxiNotification"}) {
      observers.push_back(center.addObserver(name, [this](const Notification& n) {
        std::string line(n.name);
        // The posted object is type-erased, and a cast to the wrong type gives null and adds
        // nothing. An int appends its number, as in "GVSetBaseViewModeNotification 7"; a bool
        // appends YES or NO.
        if (const auto* mode = std::any_cast<int>(&n.object)) line += " " + std::to_string(*mode);
        if (const auto* on = std::any_cast<bool>(&n.object)) line += *on ? " YES" : " NO";
        // A flag can also arrive as a number wrapped in a Value; it is written the same way as a
        // plain bool, so the tests need not tell the two apart.
        if (const auto* number = std::any_cast<Value>(&n.object); number && number->isNumber()) {
          line += number->asBool() ? " YES" : " NO";
        }
        events.push_back(line);
      }));
    }
    // The refresher writes into the same list as the notifications, so a test can compare the
    // order of the title change and the mode change.
    MapSearchAroundTitle::setRefresher([this](bool showList) {
      events.push_back(std::string("search-around title") + (showList ? " YES" : " NO"));
    });
    page = GVDiscoverController::create(deals, manager);
    // This place is what the tests expect to find again as the centre of the nearby page and of
    // the coupon search.
    page->setCenterPOI(search_test::placeAt(13050000, 3745000, "我的位置"));
    window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    navigation = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    navigation->pushViewController(page, false);
    page->view()->setFrame(Rect(0, 0, 320, 460));
    page->tableView()->layoutIfNeeded();
  }
  // The hooks are static and outlive the fixture, and several of them capture this. They are
  // cleared here, or a later test would call into a destroyed object.
  ~DiscoverPage() override {
    MapSearchAroundTitle::setRefresher({});
    manager->cancel();
    GVUserActionStatistics::setCounter({});
    GVDiscoverController::setBadgeChain({});
    GVDiscoverController::setStreetViewRecommendBuilder({});
    GVDiscoverController::setTaxiModeStarter({});
    Settings::shared().setOverrideForTesting("RouteServiceServer", Value());
    Application::sharedApplication().resetForTesting();
  }
  // Calls the table's delegate method directly, so a row is chosen without a touch and without
  // scrolling it into view.
  void select(Row row) { page->tableViewDidSelectRowAtIndexPath(*page->tableView(), GVDiscoverController::indexPathOf(row)); }
  bool hasEvent(const std::string& line) const { return std::find(events.begin(), events.end(), line) != events.end(); }
  // False both for a hidden mark and for a row that has none; a test that needs to tell them apart
  // looks at badgeView itself.
  bool badgeShown(Row row) const { return page->badgeView(row) && !page->badgeView(row)->isHidden(); }

  std::shared_ptr<GVTuanDataManager> deals;
  std::shared_ptr<GVDiscoverController> page;
  std::shared_ptr<Window> window;
  std::shared_ptr<NavigationController> navigation;
  std::vector<std::string> counted;
  // Ids as the taps report them: 7 is street view, 8 coupon, 9 taxi, 11 group-buy. At the start
  // the marks of street view and taxi are therefore hidden.
  std::set<int> hidden{7, 9};
  std::vector<int> tapped;
};

TEST_F(DiscoverPage, RowsAndTheirMarks) {
  TableView& table = *page->tableView();
  // The five rows below share four sections, so a section alone does not identify a row. The round
  // trip through indexPathOf and rowAt proves that each path leads back to its own row.
  ASSERT_EQ(page->numberOfSectionsInTableView(table), 4);
  for (Row row : {Row::Nearby, Row::GroupOn, Row::Coupon, Row::StreetView, Row::Taxi}) {
    EXPECT_EQ(GVDiscoverController::rowAt(GVDiscoverController::indexPathOf(row)), row);
  }
  EXPECT_EQ(page->badgeView(Row::Nearby), nullptr) << "the nearby row has no mark";
  EXPECT_TRUE(badgeShown(Row::GroupOn));
  EXPECT_TRUE(badgeShown(Row::Coupon));
  EXPECT_FALSE(badgeShown(Row::StreetView));
  EXPECT_FALSE(badgeShown(Row::Taxi));
  // The reverse of the starting set: group-buy and coupon are now hidden, street view and taxi
  // shown. The page takes this over when the notification arrives.
  hidden = {8, 11};
  NotificationCenter::defaultCenter().post("GVBadgeChainVisibilityDidUpdateNotification");
  EXPECT_FALSE(badgeShown(Row::GroupOn));
  EXPECT_FALSE(badgeShown(Row::Coupon));
  EXPECT_TRUE(badgeShown(Row::StreetView));
  EXPECT_TRUE(badgeShown(Row::Taxi));
}

TEST_F(DiscoverPage, TheNearbyRowStopsTheMarksUntilTheNearbyPageIsLeft) {
  select(Row::Nearby);
  EXPECT_EQ(counted, std::vector<std::string>{"I_M_CIRCUM"});
  auto* nearby = dynamic_cast<GVNearByMainPageViewController*>(navigation->topViewController());
  ASSERT_NE(nearby, nullptr);
  EXPECT_EQ(nearby->centerPOI()->name(), "我的位置");
  EXPECT_FALSE(page->isObserving());
  // All four ids are hidden now, so a page that still listened would take the group-buy mark down
  // at the next post.
  hidden = {7, 8, 9, 11};
  NotificationCenter::defaultCenter().post("GVBadgeChainVisibilityDidUpdateNotification");
  EXPECT_TRUE(badgeShown(Row::GroupOn)) << "not listening while the nearby page is open";
  nearby->handleBackButton();
  EXPECT_EQ(navigation->topViewController(), page.get());
  EXPECT_TRUE(page->isObserving());
  // The same notification is posted again with the set unchanged; the only difference from the
  // first post is that the page observes again.
  NotificationCenter::defaultCenter().post("GVBadgeChainVisibilityDidUpdateNotification");
  EXPECT_FALSE(badgeShown(Row::GroupOn)) << "the marks follow the chains again";
}

TEST_F(DiscoverPage, GroupBuyWithoutAPositionOrUnderAResultList) {
  select(Row::GroupOn);
  EXPECT_EQ(tapped, std::vector<int>{11});
  EXPECT_NE(page->toastView(), nullptr);
  // The toast is up as soon as the tap returns, but the failed location is reported through the
  // run loop, so the alert has to be waited for. By then the toast must be gone.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return page->lastAlert() != nullptr; }, 10));
  EXPECT_EQ(page->lastAlert()->message(), "定位失败，请检查定位设置或稍后再试");
  EXPECT_EQ(page->toastView(), nullptr);

  // The stack is now root, page and result list, which makes the 3 below. The finished request is
  // reported by calling the delegate method directly; with the list on top the page must not push,
  // and once the list is popped the same call opens the deals screen.
  navigation->pushViewController(std::make_shared<POISearchResultListController>(manager), false);
  page->tuanDataManagerDidFinishReqDealsWithResult(*deals, 0);
  EXPECT_EQ(navigation->viewControllers().size(), 3u) << "no deals screen over a result list";
  navigation->popViewControllerAnimated(false);
  page->tuanDataManagerDidFinishReqDealsWithResult(*deals, 0);
  EXPECT_TRUE(dynamic_cast<GVGroupOnMainViewController*>(navigation->topViewController()));
}

TEST_F(DiscoverPage, CouponAnswers) {
  enum class After { Unchanged, List, Map };
  struct Case {
    const char* what;
    int places;
    bool onMap;
    After after;
  };
  const Case cases[] = {
      {"nothing found", 0, false, After::Unchanged},
      {"a list", 2, false, After::List},
      {"on the map", 2, true, After::Map},
  };
  for (const Case& c : cases) {
    // The case before may have left a result list on top, and the recorders still hold its
    // entries, so each case starts from the bare page with empty logs.
    navigation->popToViewController(page.get(), false);
    events.clear();
    counted.clear();
    tapped.clear();
    select(Row::Coupon);
    EXPECT_EQ(counted, std::vector<std::string>{"I_M_CPO"}) << c.what;
    EXPECT_EQ(tapped, std::vector<int>{8}) << c.what;
    // The tap has to leave the whole search set up in the shared manager: the keyword, the coupon
    // restriction, the origin and the centre.
    EXPECT_EQ(manager->searchKeyword(), "优惠");
    EXPECT_TRUE(manager->couponOnly());
    EXPECT_TRUE(manager->isFromCircum());
    EXPECT_EQ(manager->centrePOI()->name(), "我的位置");
    EXPECT_NE(page->toastView(), nullptr) << c.what;
    // Drops the request that the tap started, so that only the prepared answer below can reach the
    // page.
    manager->cancel();
    deliver(placesAnswer(c.places, c.onMap));
    EXPECT_EQ(page->toastView(), nullptr) << c.what;
    switch (c.after) {
      // An answer without places takes the toast down but must neither leave the page nor touch
      // the map or its title.
      case After::Unchanged:
        EXPECT_EQ(navigation->topViewController(), page.get()) << c.what;
        EXPECT_FALSE(hasEvent("GVSetBaseViewModeNotification 7")) << c.what;
        EXPECT_FALSE(hasEvent("search-around title YES")) << c.what;
        break;
      case After::List:
        EXPECT_TRUE(dynamic_cast<POISearchResultListController*>(navigation->topViewController())) << c.what;
        break;
      case After::Map:
        // The bar is renamed after the search before the map comes up in search-around mode.
        EXPECT_EQ(only({"search-around title", "GVSetBaseViewModeNotification"}),
                  (std::vector<std::string>{"search-around title YES", "GVSetBaseViewModeNotification 7"}))
            << c.what;
        // Cleared so that the comparison sees only what going back sets off: first the annotations
        // are wiped, then the base mode returns to 1.
        events.clear();
        NotificationCenter::defaultCenter().post("GVHandleBackFromCircumMapNotification");
        EXPECT_EQ(events, (std::vector<std::string>{"GVWipeUpAllAnnotationsNotification", "GVSetBaseViewModeNotification 1"}));
        // The page gives up listening after the first return, so a second post must leave the log
        // empty.
        events.clear();
        NotificationCenter::defaultCenter().post("GVHandleBackFromCircumMapNotification");
        EXPECT_TRUE(events.empty()) << "heard once";
        break;
    }
  }
}

TEST_F(DiscoverPage, StreetViewAndTaxiOpenWhenTheirFeaturesArePluggedIn) {
  // With no builder and no starter set, a tap is still counted and still reaches the badge chain;
  // it just opens nothing.
  select(Row::StreetView);
  select(Row::Taxi);
  EXPECT_EQ(counted, (std::vector<std::string>{"I_M_SVR", "I_M_C_T"}));
  EXPECT_EQ(tapped, (std::vector<int>{7, 9}));
  EXPECT_EQ(navigation->topViewController(), page.get()) << "nothing to open yet";
  EXPECT_FALSE(hasEvent("GVShowTaxiNotification YES"));

  auto recommendations = std::make_shared<ViewController>();
  // The page passes itself to the builder and pushes the controller it gets back. The lambdas
  // capture locals by reference and stay set until the fixture's destructor, so no row may be
  // selected after the test body ends.
  GVDiscoverController::setStreetViewRecommendBuilder([&](GVDiscoverController& from) {
    EXPECT_EQ(&from, page.get());
    return recommendations;
  });
  int taxiStarts = 0;
  GVDiscoverController::setTaxiModeStarter([&] { ++taxiStarts; });
  // The rows look up their hooks when tapped, so hooks set after the page was created take effect
  // at once.
  select(Row::StreetView);
  EXPECT_EQ(navigation->topViewController(), recommendations.get());
  navigation->popViewControllerAnimated(false);
  select(Row::Taxi);
  EXPECT_TRUE(hasEvent("GVShowTaxiNotification YES"));
  EXPECT_EQ(taxiStarts, 1);
}

}  // namespace

namespace {

TEST_F(DiscoverPage, ATabSwitchLetsTheSearchRunWithoutThePage) {
  select(Row::Coupon);
  ASSERT_EQ(manager->delegate(), page);
  // Cancelling the page detaches it from the manager and removes its toast, but leaves the search
  // and its keyword alone.
  page->cancel();
  EXPECT_EQ(manager->delegate(), nullptr);
  EXPECT_EQ(page->toastView(), nullptr);
  EXPECT_EQ(manager->searchKeyword(), "优惠") << "the search itself is not cancelled";
  // Two places without the map flag would open a result list if the page were still the delegate,
  // so staying on the page proves that it was detached.
  deliver(placesAnswer(2, false));
  EXPECT_EQ(navigation->topViewController(), page.get()) << "its answer opens nothing";
}

}  // namespace
