/*
 * Checks the shared route data manager: the queries it builds from the search parameter, the
 * notifications it posts when the result changes, the state it rebuilds from a stored route and
 * the taxi fare it picks for the hour. The fixture gives the manager a fixed city, a fixed query
 * ending and an hour the test can change, and it records the watched notifications in the order
 * they arrive. Tests then change the shared parameter or result and compare whole query strings or
 * the recorded names.
 */
#include <gtest/gtest.h>

#include "platform/foundation/notification_center.hpp"
#include "route/route_search_data_manager.hpp"
#include "route/route_search_parser.hpp"
#include "search/main_screen_notifications.hpp"
#include "tests/route/route_fixtures.hpp"

namespace {

// The manager outlives each test, so SetUp replaces its environment, parameter and result instead
// of counting on a fresh object.
struct ManagerFixture : ::testing::Test {
  RouteSearchDataManager& manager = RouteSearchDataManager::defaultManager();
  int hour = 12;
  std::vector<std::string> posted;
  std::vector<platform::ObserverToken> tokens;

  void SetUp() override {
    // The hour is read through this at each call, so a test only has to assign the member to move
    // the clock.
    manager.setEnvironment({[] { return std::string("合肥市"); }, [] { return std::string("&pf=linux"); },
                            [this] { return hour; }});
    manager.setSearchParameter(std::make_shared<RouteSearchParameter>());
    // Done before the observers are added, so clearing an earlier test's result is not recorded in
    // posted.
    manager.setResult(nullptr);
    for (std::string_view name : {GVHandleBaseViewUIUpdateNotification,
                                  std::string_view(kGVShowRouteMiniDetailNotification),
                                  std::string_view(kGVClearRouteInTableBarNotification)}) {
      tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
          name, [this](const platform::Notification& n) { posted.push_back(n.name); }));
    }
  }
  // The environment holds a lambda that points to this fixture, so it must be replaced before the
  // fixture is destroyed.
  void TearDown() override { manager.setEnvironment({}); }

  // Takes server coordinates and stores engine ones, the form the search parameter works with.
  static std::shared_ptr<GVPointInfo> at(std::string name, int32_t serverX, int32_t serverY) {
    const RoutePoint p = engine(serverX, serverY);
    return GVPointInfo::initWithName(std::move(name), {p.x, p.y});
  }
  // Drops everything before the question mark, so the tests do not depend on the server's address.
  std::string query(const std::string& url) { return url.substr(url.find('?')); }
};

// An end with a position is sent as 1$$uid$$x,y$$name, the name percent-encoded. The start has no
// uid, so its first two separators stand together as $$$$.
TEST_F(ManagerFixture, CarQuery) {
  auto& p = *manager.searchParameter();
  auto dest = at("大蜀山", 13045100, 3742900);
  dest->setUid("d1");
  p.setStartPoint(at("合肥站", 13054700, 3745200));
  p.setDestPoint(dest);
  // The expected numbers make the same trip into engine units and back as the sent ones, so the
  // test does not rely on that trip being exact.
  const std::string x = std::to_string(CoordinateTransformer::clientToServerX(engine(13054700, 0).x));
  const std::string y = std::to_string(CoordinateTransformer::clientToServerY(engine(0, 3745200).y));
  const std::string dx = std::to_string(CoordinateTransformer::clientToServerX(engine(13045100, 0).x));
  const std::string dy = std::to_string(CoordinateTransformer::clientToServerY(engine(0, 3742900).y));
  const std::string start = "&start=1$$$$" + x + "," + y + "$$%E5%90%88%E8%82%A5%E7%AB%99";
  const std::string goal = "&dest=1$$d1$$" + dx + "," + dy + "$$%E5%A4%A7%E8%9C%80%E5%B1%B1";
  const std::string city = "&c=%E5%90%88%E8%82%A5%E5%B8%82";
  struct Case {
    int32_t cond;
    bool noExpress, noToll;
    const char* tail;
  };
  // Conditions 0, 1 and 3 are all sent as cond=0 and only 2 goes through as itself. The two avoid
  // options add their arguments only when set.
  const Case cases[] = {{1, false, false, "&cond=0"}, {3, false, false, "&cond=0"},
                        {2, true, true, "&cond=2&nohighway=1&notoll=1"}, {0, false, true, "&cond=0&notoll=1"}};
  for (const Case& c : cases) {
    p.setCond(c.cond);
    p.setNoExpress(c.noExpress);
    p.setNoToll(c.noToll);
    EXPECT_EQ(query(manager.buildRouteSearchQuery()),
              "?qt=carnav&s=2&fm=1&mt=2" + city + start + goal + c.tail + "&pf=linux");
  }
  dest->setUid(std::nullopt);
  EXPECT_NE(manager.buildWalkSearchQuery().find("&dest=1$$$$" + dx), std::string::npos)
      << "no uid: nothing between the first two $$";
}

// A position of (0, 0) counts as none, so the ends are sent in the form that starts with 2 and
// leaves the uid and coordinates empty.
TEST_F(ManagerFixture, EndsByNameAndBusConditions) {
  auto& p = *manager.searchParameter();
  p.setStartPoint(GVPointInfo::initWithName("我的位置: 合肥站", {0, 0}));
  p.setStartCity("合肥");
  p.setDestPoint(GVPointInfo::initWithName("大 蜀山", {0, 0}));
  // Conditions 0 to 3 go out as they are with nosub=0. 4 and 5 become cond=0 with nosub 2 and 1,
  // and values outside that range, here 6 and -1, fall back to cond=3.
  const std::pair<int32_t, const char*> cases[] = {{0, "&cond=0&nosub=0"}, {1, "&cond=1&nosub=0"},
                                                   {2, "&cond=2&nosub=0"}, {3, "&cond=3&nosub=0"},
                                                   {4, "&cond=0&nosub=2"}, {5, "&cond=0&nosub=1"},
                                                   {6, "&cond=3&nosub=0"}, {-1, "&cond=3&nosub=0"}};
  for (const auto& [cond, tail] : cases) {
    p.setCond(cond);
    // The start city follows the name after $$$$. No destination city is set, so that end stops at
    // its name, where the space travels as %20.
    EXPECT_EQ(query(manager.buildBusSearchQuery()),
              std::string("?qt=bus&s=2&fm=1&c=%E5%90%88%E8%82%A5%E5%B8%82") +
                  "&start=2$$$$$$%E5%90%88%E8%82%A5%E7%AB%99$$$$%E5%90%88%E8%82%A5" +
                  "&dest=2$$$$$$%E5%A4%A7%20%E8%9C%80%E5%B1%B1" + tail + "&pf=linux");
  }
  EXPECT_EQ(p.startPoint()->name(), "合肥站") << "the prefix is removed from the shared point";
  EXPECT_EQ(query(manager.buildWalkSearchQuery()).substr(0, 18), "?qt=walk&s=2&fm=1&");
  // An end with neither a position nor a name adds nothing.
  p.setStartPoint(GVPointInfo::initWithName("", {0, 0}));
  p.setDestPoint(nullptr);
  // With both ends left out only the city remains. It is still plain text at this stage, while the
  // full queries above carry it percent-encoded.
  EXPECT_EQ(manager.buildCommonCondition(), "&c=合肥市");
}

// A name is one piece of its query argument: what would end the argument or change its meaning
// ("&", "=", "+", "%") travels escaped, and the server reads the name back whole.
TEST_F(ManagerFixture, NamesCannotSplitTheQuery) {
  auto& p = *manager.searchParameter();
  p.setStartPoint(GVPointInfo::initWithName("A&cond=2", {0, 0}));
  p.setStartCity("1+1%");
  p.setDestPoint(GVPointInfo::initWithName("3#楼", {0, 0}));
  p.setCond(0);
  EXPECT_EQ(query(manager.buildRouteSearchQuery()),
            "?qt=carnav&s=2&fm=1&mt=2&c=%E5%90%88%E8%82%A5%E5%B8%82&start=2$$$$$$A%26cond%3D2$$$$1%2B1%25"
            "&dest=2$$$$$$3%23%E6%A5%BC&cond=0&pf=linux");
}

// Setting or clearing posts only when the result really changes.
TEST_F(ManagerFixture, ResultNotifications) {
  auto result = std::make_shared<RouteResult>();
  manager.setResult(result);
  EXPECT_EQ(posted, std::vector<std::string>{std::string(GVHandleBaseViewUIUpdateNotification)});
  manager.setResult(result);
  EXPECT_EQ(posted.size(), 1u) << "the same result posts nothing";
  manager.clearData();
  EXPECT_EQ(posted.size(), 2u);
  manager.clearData();
  EXPECT_EQ(posted.size(), 2u) << "nothing to clear";
  posted.clear();
  // The result is already gone here, yet clear() still posts both names, the table bar's first,
  // while clearData() stays silent in the same state.
  manager.clear();
  EXPECT_EQ(posted, (std::vector<std::string>{kGVClearRouteInTableBarNotification,
                                              std::string(GVHandleBaseViewUIUpdateNotification)}));
}

// The search parameter takes over the stored route's own end points, compared here by pointer.
// Condition and start city return to their defaults: neither the earlier 2 nor the route's 5 is
// carried over, and the route keeps its 5.
TEST_F(ManagerFixture, BuildFromAStoredRoute) {
  const auto parsed = RouteSearchParser().parseRoute(readRouteFixture("car.json"));
  ASSERT_TRUE(parsed);
  auto route = parsed->routes[0];
  route->cond = 5;
  manager.searchParameter()->setCond(2);
  manager.searchParameter()->setStartCity("合肥");
  manager.buildFromRoute(route);
  EXPECT_EQ(manager.searchParameter()->startPoint(), route->startPoint);
  EXPECT_EQ(manager.searchParameter()->destPoint(), route->endPoint);
  EXPECT_EQ(manager.searchParameter()->cond(), 0);
  EXPECT_EQ(manager.searchParameter()->startCity(), "");
  EXPECT_EQ(route->cond, 5);
  ASSERT_TRUE(manager.result());
  EXPECT_EQ(manager.result()->routes.size(), 1u);
  // The order matters to listeners: an interface update, then the request for the small detail
  // view, then a second update.
  EXPECT_EQ(posted, (std::vector<std::string>{std::string(GVHandleBaseViewUIUpdateNotification),
                                              kGVShowRouteMiniDetailNotification,
                                              std::string(GVHandleBaseViewUIUpdateNotification)}));
}

TEST_F(ManagerFixture, TaxiFeeOfTheHour) {
  auto result = std::make_shared<RouteResult>();
  // Fills only the name and the fare, the two values the choice of fare is tested with.
  auto fees = [](std::initializer_list<std::pair<const char*, const char*>> list) {
    std::vector<TaxiFee> v;
    for (const auto& [name, fee] : list) v.push_back({name, "", "", "", fee});
    return v;
  };
  manager.setResult(result);
  EXPECT_EQ(manager.currentTaxiFee(), std::nullopt) << "no fees";
  // The manager shares this result object, so new fees take effect without setting the result
  // again.
  result->taxiFees = fees({{"白天", "30"}, {"夜晚", "36"}});
  // The day fare holds from 5 through 22 and the night fare from 23 through 4, so the hours on
  // both sides of each change are tried.
  const std::pair<int, const char*> hours[] = {{4, "36"}, {5, "30"}, {22, "30"}, {23, "36"}, {0, "36"}};
  for (const auto& [h, fee] : hours) {
    hour = h;
    EXPECT_EQ(manager.currentTaxiFee(), fee) << h;
  }
  result->taxiFees = fees({{"全天", "40"}});
  hour = 3;
  EXPECT_EQ(manager.currentTaxiFee(), "40");
  // With a whole-day and a day fare both listed, the whole-day one is given even at noon.
  result->taxiFees = fees({{"全天", "40"}, {"白天", "30"}});
  hour = 12;
  EXPECT_EQ(manager.currentTaxiFee(), "40");
  result->taxiFees = fees({{"白天", "30"}});
  hour = 23;
  // At night a list with only a day fare gives nothing; the day fare is not used in its place.
  EXPECT_EQ(manager.currentTaxiFee(), std::nullopt);
  manager.setResult(nullptr);
  EXPECT_EQ(manager.currentTaxiFee(), std::nullopt);
}

}  // namespace
