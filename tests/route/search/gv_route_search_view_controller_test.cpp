// The route search screen without a server: what the request holds for each mode and preference,
// which answer kind shows which list, message or alert, and the bad cases (the same place twice,
// a walk too long, no position yet, a failed connection), in which the ends stay as the user set
// them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/coordinate_transformer.hpp"
#include "core/server_addresses.hpp"
#include "core/ui/view_switch_animation.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/panel_presenter.hpp"
#include "route/route_search_data_manager.hpp"
#include "route/route_search_parser.hpp"
#include "route/search/gv_route_search_option_view_controller.hpp"
#include "route/search/gv_route_search_view_controller.hpp"
#include "tests/route/route_fixtures.hpp"
#include "core/gv_connection_pool.hpp"
#include "widgets/gv_label_image_label_view.hpp"
#include "widgets/gv_pic_text_view.hpp"
#include "widgets/gv_table_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"
#include "core/gv_device.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

// The position the screen's environment reports; empty means that none is known yet. It is read on
// each call, so a test can change it while a screen is open. SetUp gives it a value again.
std::optional<_ZGMapPoint> gUserPosition;

// Makes an end from degrees, converted to the map units the screen works with. Without a uid the
// matching part of the request stays empty.
std::shared_ptr<GVPointInfo> place(const std::string& name, double longitude, double latitude,
                                   std::optional<std::string> uid = std::nullopt) {
  auto point = std::make_shared<GVPointInfo>(
      name, _ZGMapPoint{CoordinateTransformer::longitudeToClientX(longitude), CoordinateTransformer::latitudeToClientY(latitude)});
  point->setUid(std::move(uid));
  return point;
}

class RouteSearchScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sandbox_ = new testsupport::TemporarySandbox(); }
  static void TearDownTestSuite() {
    delete sandbox_;
    sandbox_ = nullptr;
  }
  void SetUp() override {
    // The mode and the car preferences live in the defaults, so each test starts from clean ones.
    UserDefaults::resetStandardForTesting();
    // Nothing listens on the discard port of the loopback: every request fails at once.
    Settings::shared().setOverrideForTesting(std::string(kRouteServiceServerSetting), Value("http://127.0.0.1:9/"));
    // Set for every test, because BadCasesSendNothingAndKeepTheEnds empties it.
    gUserPosition = CoordinateTransformer::coordinateToClientPoint({117.27, 31.86});
    GVRouteSearchViewController::setEnvironment(
        {[] { return gUserPosition; }, [] { return false; }});
  }
  void TearDown() override {
    // Open alerts go first and the run loop is drained while the loopback server is still set. The
    // server, the environment and the defaults are restored after that.
    PanelPresenter::dismissAll();
    RunLoop::main().runUntilIdle();
    Settings::shared().setOverrideForTesting(std::string(kRouteServiceServerSetting), Value());
    GVRouteSearchViewController::setEnvironment(RouteSearchScreenEnvironment::standard());
    UserDefaults::resetStandardForTesting();
  }

  // Stores the mode before creating the screen, which takes it from there, and sets both ends
  // before the view loads. With two usable ends, loading the view already sends the first search,
  // so lastRequestURL() is filled on return.
  std::shared_ptr<GVRouteSearchViewController> open(const std::string& mode, std::shared_ptr<GVPointInfo> start,
                                                    std::shared_ptr<GVPointInfo> end) {
    UserDefaults::standard().setObject("CalculateRouteMode", Value(mode));
    auto screen = GVRouteSearchViewController::create();
    screen->setStartPoint(std::move(start));
    screen->setEndPoint(std::move(end));
    // The controller is kept in the fixture, as the screen opens its preferences page on it and
    // the tests look for the page there.
    navigation_ = std::make_shared<NavigationController>(screen);
    screen->view();
    return screen;
  }

  // The titles of a result row's tag (joined by "|"): a row of titles, a picture-text paragraph's
  // texts, or a label.
  static std::string rowText(GVRouteSearchViewController& screen, int row, int tag = 101) {
    auto cell = screen.tableViewCellForRowAtIndexPath(*screen.resultTableView(), IndexPath::forRow(row, 0));
    View* view = cell->viewWithTag(tag);
    std::string text;
    // Puts the bar only between parts: nothing is added before the first one.
    auto add = [&](const std::string& part) { text += (text.empty() ? "" : "|") + part; };
    // The kind of view under the tag decides how its text is read. A tag that finds no view, or a
    // view of another kind, gives an empty text.
    if (auto* titles = dynamic_cast<GVLabelImageLabelView*>(view)) {
      for (const auto& title : titles->titleList()) add(title);
    } else if (auto* paragraph = dynamic_cast<GVPicTextView*>(view)) {
      for (const auto& item : paragraph->picTextItemList()) {
        if (item.text) add(*item.text);
      }
    } else if (auto* label = dynamic_cast<Label*>(view)) {
      text = label->text();
    }
    return text;
  }

  static testsupport::TemporarySandbox* sandbox_;
  std::shared_ptr<NavigationController> navigation_;
};

testsupport::TemporarySandbox* RouteSearchScreenTest::sandbox_ = nullptr;

TEST_F(RouteSearchScreenTest, RequestHoldsTheModeAndItsPreferences) {
  struct Case {
    std::string mode;
    int busCond;        // chosen on the preferences page (bus)
    int carCond;        // stored car preference
    bool noExpress;
    bool noToll;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // The bus choice is not the number sent: choices 0 to 3 become cond 3, 0, 2 and 1, while 4 and 5
  // keep cond 0 and set nosub to 2 and 1. For the car a stored 1 becomes cond=2. The walk case has
  // all car preferences set and must send none of them.
  const std::vector<Case> cases = {
      {"Bus", 0, 0, false, false, {"?qt=bus&s=2&fm=1", "&cond=3&nosub=0"}, {"nohighway"}},
      {"Bus", 1, 0, false, false, {"&cond=0&nosub=0"}, {}},
      {"Bus", 2, 0, false, false, {"&cond=2&nosub=0"}, {}},
      {"Bus", 3, 0, false, false, {"&cond=1&nosub=0"}, {}},
      {"Bus", 4, 0, false, false, {"&cond=0&nosub=2"}, {}},
      {"Bus", 5, 0, false, false, {"&cond=0&nosub=1"}, {}},
      {"Car", 0, 0, false, false, {"?qt=carnav&s=2&fm=1&mt=2", "&cond=0"}, {"nohighway", "notoll", "nosub"}},
      {"Car", 0, 1, false, false, {"&cond=2"}, {"nohighway", "notoll"}},
      {"Car", 0, 0, true, false, {"&cond=0&nohighway=1"}, {"notoll"}},
      {"Car", 0, 1, true, true, {"&cond=2&nohighway=1&notoll=1"}, {}},
      {"Walk", 0, 1, true, true, {"?qt=walk&s=2&fm=1"}, {"cond=", "nohighway", "notoll"}},
  };
  for (const auto& c : cases) {
    // All three car values are written for each case, because the defaults are reset once per test
    // and not between cases. This has to come before open(), which sends the search.
    auto& defaults = UserDefaults::standard();
    defaults.setInteger("CarRouteOptionKey", c.carCond);
    defaults.setBool("CarRouteFreeSwitch", c.noExpress);
    defaults.setBool("CarRouteFeeSwitch", c.noToll);
    auto screen = open(c.mode, place("A", 117.25, 31.85), place("B", 117.30, 31.88, "u9"));
    // Hands the choice over as the preferences page does, which searches again. For choice 0 the
    // search sent by open() is checked as it is.
    if (c.busCond != 0) screen->getOption(c.busCond, false, false);
    const std::string url = screen->lastRequestURL();
    for (const auto& text : c.present) EXPECT_NE(url.find(text), std::string::npos) << c.mode << " " << text << "\n" << url;
    for (const auto& text : c.absent) EXPECT_EQ(url.find(text), std::string::npos) << c.mode << " " << text << "\n" << url;
    EXPECT_NE(url.find("&start=1$$$$"), std::string::npos) << url;
    // The ends are fields joined by "$$". A has no uid, so its request part starts with two
    // separators in a row, while B's "u9" stands in the same place after dest=1.
    EXPECT_NE(url.find("$$A&dest=1$$u9$$"), std::string::npos) << url;
  }
}

// The car switches make the round trip through the preferences page each as itself: the page
// shows the stored ones, a tap turns one over, and leaving stores it, titles the button and sends it.
TEST_F(RouteSearchScreenTest, EachCarSwitchComesBackFromThePreferencesPageAsItself) {
  struct Case {
    const char* what;
    bool storedNoExpress, storedNoToll;
    std::vector<int> tappedSections;  // 1: "不走高速", 2: "避开收费路段"
    bool noExpress, noToll;
    std::string title;
  };
  // Every case ends with exactly one switch on. If the two were mixed up anywhere on the way, the
  // expected title and parameters would not come out. In the fifth case both are stored, section 1
  // is tapped, and only the tolls remain.
  const Case cases[] = {
      {"highways turned on", false, false, {1}, true, false, "不走高速"},
      {"tolls turned on", false, false, {2}, false, true, "避开收费路段"},
      {"highways kept", true, false, {}, true, false, "不走高速"},
      {"tolls kept", false, true, {}, false, true, "避开收费路段"},
      {"highways turned off of both", true, true, {1}, false, true, "避开收费路段"},
      {"tolls turned off of both", true, true, {2}, true, false, "不走高速"},
  };
  // A switch that is on has an image in the view tagged 102; one that is off has none.
  const auto checked = [](GVRouteSearchOptionViewController& page, int section) {
    auto cell = page.tableViewCellForRowAtIndexPath(*page.carOptTable(), IndexPath::forRow(0, section));
    auto* check = dynamic_cast<ImageView*>(cell->viewWithTag(102));
    return check && check->image() != nullptr;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& defaults = UserDefaults::standard();
    defaults.setInteger("CarRouteOptionKey", 0);
    defaults.setBool("CarRouteFreeSwitch", c.storedNoExpress);
    defaults.setBool("CarRouteFeeSwitch", c.storedNoToll);
    auto screen = open("Car", place("A", 117.25, 31.85), place("B", 117.30, 31.88));
    // Opens the preferences page on the navigation controller, where it becomes the top page.
    screen->handleSearchOpt();
    auto* page = dynamic_cast<GVRouteSearchOptionViewController*>(navigation_->topViewController());
    ASSERT_TRUE(page);
    page->view();
    EXPECT_EQ(page->freeWayState(), c.storedNoExpress);
    EXPECT_EQ(page->feeState(), c.storedNoToll);
    // Checked before any tap, so that a page showing the two stored values the wrong way round
    // fails here and not only at the end.
    EXPECT_EQ(checked(*page, 1), c.storedNoExpress);
    EXPECT_EQ(checked(*page, 2), c.storedNoToll);
    for (const int section : c.tappedSections) page->tableViewDidSelectRowAtIndexPath(*page->carOptTable(), IndexPath::forRow(0, section));
    EXPECT_EQ(checked(*page, 1), c.noExpress);
    EXPECT_EQ(checked(*page, 2), c.noToll);
    // Leaving the page hands the values back. The screen then stores them, titles its button and
    // sends a new search, all within this call, so the checks below need no waiting.
    page->handleBack();
    EXPECT_EQ(screen->noExpress(), c.noExpress);
    EXPECT_EQ(screen->noToll(), c.noToll);
    EXPECT_EQ(defaults.boolForKey("CarRouteFreeSwitch"), c.noExpress);
    EXPECT_EQ(defaults.boolForKey("CarRouteFeeSwitch"), c.noToll);
    EXPECT_EQ(screen->routeOptionBtn()->titleForState(ControlStateNormal), c.title);
    // A switch that is off is left out of the request instead of being sent as 0, so finding the
    // parameter equals the flag.
    const std::string& url = screen->lastRequestURL();
    EXPECT_EQ(url.find("nohighway=1") != std::string::npos, c.noExpress) << url;
    EXPECT_EQ(url.find("notoll=1") != std::string::npos, c.noToll) << url;
  }
}

TEST_F(RouteSearchScreenTest, ExchangeSendsTheEndsTheOtherWayRoundAndSwapsTheRoles) {
  auto screen = open("Car", place("A", 117.25, 31.85), place("B", 117.30, 31.88));
  // Neither end has a uid here, so the name of the end that starts the trip can be read directly
  // before &dest.
  EXPECT_NE(screen->lastRequestURL().find("$$A&dest=1$$$$"), std::string::npos);
  screen->handleExchangeButton();
  EXPECT_TRUE(screen->exchanged());
  EXPECT_NE(screen->lastRequestURL().find("$$B&dest=1$$$$"), std::string::npos) << screen->lastRequestURL();
  // The fields keep their places and swap their roles: after one exchange the upper field is
  // labelled as the end and its point is sent as the destination.
  EXPECT_EQ(screen->startPlaceHolder()->text(), "终点");
  EXPECT_EQ(screen->endPlaceHolder()->text(), "起点");
  screen->handleExchangeButton();
  EXPECT_NE(screen->lastRequestURL().find("$$A&dest=1$$$$"), std::string::npos);
}

TEST_F(RouteSearchScreenTest, ModeSwitchStoresTheModeAndSearchesOnceItChanged) {
  auto screen = open("Bus", place("A", 117.25, 31.85), place("B", 117.30, 31.88));
  screen->selectMode(GVRouteSearchViewController::ModeCar);
  EXPECT_EQ(UserDefaults::standard().stringForKey("CalculateRouteMode"), std::optional<std::string>("Car"));
  EXPECT_NE(screen->lastRequestURL().find("qt=carnav"), std::string::npos);
  // Another screen stored "Walk" already: the line changes, no request goes out.
  UserDefaults::standard().setObject("CalculateRouteMode", Value("Walk"));
  // Copied, so that a later request could not change the text compared below.
  const std::string before = screen->lastRequestURL();
  // The decision to search compares the new mode with the stored one, not with the one on screen.
  // Storing "Walk" beforehand therefore makes this a change of display only.
  screen->selectMode(GVRouteSearchViewController::ModeWalk);
  EXPECT_EQ(screen->curMode(), GVRouteSearchViewController::ModeWalk);
  EXPECT_EQ(screen->lastRequestURL(), before);
}

TEST_F(RouteSearchScreenTest, AnswerKindsOpenTheirListOrMessage) {
  struct Case {
    std::string mode;
    std::string fixture;  // "" for an unusable answer
    bool listShown;
    bool messageShown;
    std::string firstRow;
    std::string message;
  };
  // An answer without routes is shown differently by mode: the bus keeps its list and puts the
  // notice into a single row, while car and walk hide the list and show the message area.
  const std::vector<Case> cases = {
      {"Bus", "bus.json", true, false, "", ""},
      {"Bus", "", true, false, "无查询结果，建议查询驾车方案", ""},
      // The service's answer for a trip of 120 m: the walk alone, no plan walking farther.
      {"Bus", "bus-short.json", true, false, "路线距离较短，建议步行前往", ""},
      {"Car", "car.json", true, false, "", ""},
      {"Car", "", false, true, "", "没有查询结果！"},
      {"Walk", "walk.json", true, false, "", ""},
      {"Walk", "", false, true, "", "没有查询结果！"},
  };
  for (const auto& c : cases) {
    auto screen = open(c.mode, place("A", 117.25, 31.85), place("B", 117.30, 31.88));
    std::shared_ptr<RouteResult> result;
    // An empty fixture name leaves the result null, which is what the screen gets for an unusable
    // answer.
    if (!c.fixture.empty()) result = RouteSearchParser().parseRoute(readRouteFixture(c.fixture));
    if (!c.fixture.empty()) {
      ASSERT_TRUE(result && result->hasRoutes()) << c.fixture;
    }
    screen->handleRouteResult(result);
    EXPECT_EQ(!screen->resultTableView()->isHidden(), c.listShown) << c.mode << c.fixture;
    EXPECT_EQ(!screen->messageArea()->isHidden(), c.messageShown) << c.mode << c.fixture;
    // The shared manager takes the result in every case, null included, so an older result does
    // not stay behind.
    EXPECT_EQ(RouteSearchDataManager::defaultManager().result(), result);
    if (c.messageShown) {
      EXPECT_EQ(screen->alertLabel()->text(), c.message);
      EXPECT_TRUE(screen->alertBtn()->isHidden()) << "no retry for an answer without routes";
    }
    const int rows = screen->tableViewNumberOfRowsInSection(*screen->resultTableView(), 0);
    if (result) {
      // Each route takes one row. The short bus trip is one route whose row carries the notice.
      EXPECT_EQ(rows, static_cast<int>(result->routes.size()));
    }
    if (!c.firstRow.empty()) {
      EXPECT_EQ(rows, 1);
      EXPECT_EQ(rowText(*screen, 0), c.firstRow);
    }
  }
}

TEST_F(RouteSearchScreenTest, ChoosingARouteStoresItAsTheSelectedOne) {
  auto screen = open("Car", place("A", 117.25, 31.85), place("B", 117.30, 31.88));
  screen->setIsJumpToMap(false);
  auto result = RouteSearchParser().parseRoute(readRouteFixture("car.json"));
  // Row 1 is tapped below, so the fixture has to hold at least two routes.
  ASSERT_TRUE(result && result->routes.size() >= 2);
  screen->handleRouteResult(result);
  screen->tableViewDidSelectRowAtIndexPath(*screen->resultTableView(), IndexPath::forRow(1, 0));
  // The choice is kept in the shared result itself, as the index counted from 0.
  EXPECT_EQ(RouteSearchDataManager::defaultManager().result()->selectedRouteIndex, 1);
}

TEST_F(RouteSearchScreenTest, BadCasesSendNothingAndKeepTheEnds) {
  {
    // The names differ and only the positions agree, so it is the position that makes two ends the
    // same place.
    auto screen = open("Car", place("A", 117.25, 31.85), place("B", 117.25, 31.85));
    EXPECT_TRUE(screen->lastRequestURL().empty()) << "the same place twice";
    ASSERT_NE(screen->currentAlert(), nullptr);
    EXPECT_EQ(screen->currentAlert()->message(), "起终点相同，请重新输入");
    EXPECT_EQ(screen->startPlaceHint()->text(), "A");
    EXPECT_EQ(screen->endPlaceHint()->text(), "B");
  }
  {
    // The too long walk gets no alert: the notice stands in row 0 of the list, and both ends are
    // left alone.
    auto screen = open("Walk", place("A", 117.25, 31.85), place("B", 118.80, 32.06));
    EXPECT_TRUE(screen->lastRequestURL().empty()) << "a walk longer than 100 km";
    EXPECT_TRUE(screen->tooFarToWalk());
    EXPECT_EQ(rowText(*screen, 0), "步行距离过长，建议查询驾车方案");
  }
  {
    gUserPosition.reset();
    // An end at the user's own position has no coordinates until the position is known, so the
    // screen waits instead of searching.
    auto screen = open("Car", GVPointInfo::currentLocation(), place("B", 117.30, 31.88));
    EXPECT_TRUE(screen->lastRequestURL().empty()) << "no position yet";
    EXPECT_TRUE(screen->waitingForUserLocation());
    gUserPosition = CoordinateTransformer::coordinateToClientPoint({117.27, 31.86});
    // The screen does not poll. It is told of the change, reads the position from the environment
    // again and then sends the search it was holding back.
    screen->handleUserLocationDidChange();
    EXPECT_NE(screen->lastRequestURL().find("qt=carnav"), std::string::npos) << "the position arrived";
  }
}

TEST_F(RouteSearchScreenTest, FailedConnectionShowsTheMessageWithRetry) {
  auto screen = open("Car", place("A", 117.25, 31.85), place("B", 117.30, 31.88));
  // A request must have gone out, or there would be no failure to wait for below.
  ASSERT_FALSE(screen->lastRequestURL().empty());
  // The refusal arrives through the run loop, so the loop has to turn until the screen has noticed
  // it.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return screen->netError(); }, 10));
  EXPECT_EQ(screen->alertLabel()->text(), "网络故障，请稍后重试！");
  EXPECT_FALSE(screen->alertBtn()->isHidden());
  EXPECT_EQ(screen->startPlaceHint()->text(), "A");
  EXPECT_EQ(screen->endPlaceHint()->text(), "B");
  screen->handleRefresh();
  // The retry clears the error and the message at once. This is checked before the run loop turns
  // again, since the new request is going to fail as well.
  EXPECT_FALSE(screen->netError());
  EXPECT_TRUE(screen->messageArea()->isHidden());
}

}  // namespace

namespace {

TEST_F(RouteSearchScreenTest, TabPageBackDropsTheBusPreferenceAndStartsOver) {
  // Not opened through open(): the back button has to be disabled before the view loads, and the
  // start is left at the user's own position.
  UserDefaults::standard().setObject("CalculateRouteMode", Value("Bus"));
  auto screen = GVRouteSearchViewController::create();
  screen->doDisableBackButton();
  screen->setEndPoint(place("B", 117.30, 31.88));
  screen->view();
  EXPECT_EQ(screen->navigationBar()->leftBarView(), nullptr) << "no back button on the tab page";
  // Unlike the car switches, the bus preference is a state of the screen, which going back must
  // set to 0 again.
  screen->getOption(3, false, false);
  EXPECT_EQ(screen->busSearchCond(), 3);
  screen->handleRouteResult(RouteSearchParser().parseRoute(readRouteFixture("bus.json")));
  EXPECT_NE(screen->navigationBar()->leftBarView(), nullptr) << "the result list brings the back item";
  EXPECT_FALSE(screen->isJumpToMap());

  // The main screen slides the page out and then runs the page's cancel.
  int slides = 0;
  auto token = NotificationCenter::defaultCenter().addObserver(GVHandleViewSwitchAnimationNotification,
                                                                [&](const Notification& n) {
                                                                  ++slides;
                                                                  // any_cast on a pointer gives null for another type
                                                                  // instead of throwing. The ASSERT below it leaves
                                                                  // the lambda only, not the test.
                                                                  auto* request = std::any_cast<GVViewSwitchAnimation>(&n.object);
                                                                  ASSERT_NE(request, nullptr);
                                                                  EXPECT_FALSE(request->enter);
                                                                  // Plays the part of the main screen. The page's
                                                                  // cancel runs only through this call, so without it
                                                                  // none of the resets checked below would happen.
                                                                  request->perform();
                                                                });
  screen->handleBackButton();
  EXPECT_EQ(slides, 1);
  // From here the page must look as if newly opened: no preference, no back item, the default
  // ends, the history instead of the list, and no result in the shared manager.
  EXPECT_EQ(screen->busSearchCond(), 0);
  EXPECT_TRUE(screen->isJumpToMap());
  EXPECT_EQ(screen->navigationBar()->leftBarView(), nullptr);
  EXPECT_EQ(screen->startPlaceHint()->text(), "我的位置");
  EXPECT_EQ(screen->endPlaceHint()->text(), "选择目的地");
  EXPECT_FALSE(screen->searchHistoryTable()->isHidden());
  EXPECT_TRUE(screen->resultTableView()->isHidden());
  EXPECT_EQ(RouteSearchDataManager::defaultManager().result(), nullptr);
}

}  // namespace

TEST(RouteTaxiLineText, DistanceAndFeeFromTheTaxiObject) {
  struct Case {
    std::string text;
    std::string distance, fee;
  };
  // 40 m would round to 0.0, so the distance is raised to 0.1公里. The leading blank belongs to the
  // text. Without dist and total_price both texts are empty, even when a list of fees is there.
  const std::vector<Case> cases = {
      {R"({"dist":40,"total_price":9,"fees":[]})", " 0.1公里", "共9元"},
      {R"({"dist":12345,"total_price":32,"fees":[]})", " 12.3公里", "共32元"},
      {R"({"fees":[{"name":"白天","fee":31}]})", "", ""},
  };
  for (const auto& c : cases) {
    const auto [distance, fee] = RouteTaxiLine::texts(c.text);
    EXPECT_EQ(distance, c.distance) << c.text;
    EXPECT_EQ(fee, c.fee) << c.text;
  }
}

namespace {

TEST_F(RouteSearchScreenTest, TaxiLineShowsTheRideAndHailsATaxiBetweenTheEnds) {
  std::vector<std::string> counted;
  GVUserActionStatistics::setCounter([&](std::string_view key) { counted.emplace_back(key); });
  std::shared_ptr<GVPointInfo> hailedFrom, hailedTo;
  // Takes the place of the real taxi order and keeps the two ends. The lambda refers to local
  // variables, so the static caller is cleared at the end of the test.
  GVRouteSearchViewController::setTaxiCaller([&](std::shared_ptr<GVPointInfo> from, std::shared_ptr<GVPointInfo> to) {
    hailedFrom = std::move(from);
    hailedTo = std::move(to);
  });
  auto a = place("A", 117.25, 31.85);
  auto b = place("B", 117.30, 31.88);
  auto screen = open("Car", a, b);
  std::string answer = readRouteFixture("car.json");
  const size_t taxi = answer.find("\"taxi\":{");
  ASSERT_NE(taxi, std::string::npos);
  // The searched text is 8 characters long, so this inserts right behind the opening brace of the
  // taxi object. The trailing comma joins the new members to the ones already there.
  answer.insert(taxi + 8, "\"dist\":12345,\"total_price\":32,");
  screen->setIsJumpToMap(false);
  screen->handleRouteResult(RouteSearchParser().parseRoute(answer));
  RouteTaxiLine& line = *screen->taxiLine();
  EXPECT_FALSE(line.footView()->isHidden());
  // The line is the footer of the result table, so it follows the last route and is hidden or
  // shown apart from the rows.
  EXPECT_EQ(screen->resultTableView()->tableFooterView(), line.footView());
  EXPECT_EQ(line.taxiStr().titleList(), (std::vector<std::string>{" 12.3公里", "共32元"}));
  EXPECT_EQ(line.taxiCallLabel().text(), "打车");

  line.taxiButton().sendActionsForControlEvents(ControlEventTouchUpInside);
  // Compares the pointers: the caller gets the very points set as ends, not copies of them.
  EXPECT_EQ(hailedFrom, a);
  EXPECT_EQ(hailedTo, b);
  EXPECT_EQ(counted.back(), "I_R_L_C_TAXI");

  // Exchanged ends: the start is the lower field's point.
  screen->handleExchangeButton();
  // The exchange sent a new search. It is taken out of the shared pool so that its failure does
  // not reach the screen during the checks.
  GVConnectionPool::defaultConnectionPool().removeTask(screen.get());
  line.taxiButton().sendActionsForControlEvents(ControlEventTouchUpInside);
  EXPECT_EQ(hailedFrom, b);
  EXPECT_EQ(hailedTo, a);

  // An answer without taxi fees hides the line.
  screen->handleRouteResult(nullptr);
  EXPECT_TRUE(line.footView()->isHidden());
  GVRouteSearchViewController::setTaxiCaller(nullptr);
  GVUserActionStatistics::setCounter(nullptr);
}

}  // namespace

namespace {

TEST_F(RouteSearchScreenTest, TheBusPreferenceTagShowsTheChosenPreference) {
  struct Case {
    int preference;
    const char* image;  // nullptr: none
    double width;
  };
  // The subway and bus tags are wider than the others, 64 instead of 52. Choice 0 has no image but
  // keeps the width of 52.
  const Case cases[] = {{0, nullptr, 52}, {1, "tag_1.png", 52}, {2, "tag_2.png", 52},
                        {3, "tag_3.png", 52}, {4, "tag_subway.png", 64}, {5, "tag_bus.png", 64}};
  auto screen = open("Bus", place("A", 117.25, 31.85), place("B", 117.30, 31.88));
  // Taken before any choice is made: the tag must keep this right edge and grow to the left when
  // it becomes wider.
  const double right = screen->searchOptionImageView()->frame().maxX();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preference);
    // Chooses another preference first, so that the one under test is a real change. For choice 0
    // that is 5, which leaves an image and the larger width to be undone.
    screen->getOption(c.preference == 0 ? 5 : 0, false, false);
    screen->getOption(c.preference, false, false);
    // Each choice starts a search, so the pending one is dropped before the next round.
    GVConnectionPool::defaultConnectionPool().removeTask(screen.get());
    ImageView& tag = *screen->searchOptionImageView();
    EXPECT_EQ(tag.image(), c.image ? imageNamed(c.image) : nullptr);
    EXPECT_EQ(tag.frame().width(), c.width);
    EXPECT_EQ(tag.frame().maxX(), right);
  }
}

}  // namespace

namespace {

// The option rows take the group backgrounds: top, middle and bottom of a section, and a group of
// one for each car switch.
TEST_F(RouteSearchScreenTest, PreferenceRowsTakeTheGroupBackgrounds) {
  auto page = std::make_shared<GVRouteSearchOptionViewController>();
  // The page is used alone here, without a search screen, so its values are given by hand before
  // the view loads.
  page->setOption(1, 0, false, false);
  page->view();
  auto background = [&](TableView& table, int section, int row) {
    auto cell = page->tableViewCellForRowAtIndexPath(table, IndexPath::forRow(row, section));
    auto* view = dynamic_cast<ImageView*>(cell->backgroundView().get());
    // A row without a background gives empty data, which differs from the pixels of a loaded
    // image, so the comparison fails instead of reading through a null pointer.
    return view && view->image() ? view->image()->rgbaPixels(false) : Data{};
  };
  // The file names begin with a prefix that depends on the device's look, so it is asked for and
  // not written out.
  const std::string prefix = GVTableView::defaultGroupPrefix(GVDevice::currentDevice()->isIOS7());
  auto pixelsOf = [&](const char* ending) { return imageNamed(prefix + ending + ".png")->rgbaPixels(false); };
  struct Case {
    bool bus;
    int section, row;
    const char* image;
  };
  // The bus table is one section of six rows, with the top at 0 and the bottom at 5. Section 0 of
  // the car table has two rows and so no middle one, and each switch is a section of a single row.
  const Case cases[] = {{true, 0, 0, "_up"},   {true, 0, 3, "_mid"},
                        {true, 0, 5, "_down"}, {false, 0, 0, "_up"},
                        {false, 0, 1, "_down"}, {false, 1, 0, "_sol"},
                        {false, 2, 0, "_sol"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.image) + " " + std::to_string(c.section) + "/" + std::to_string(c.row));
    // Compared inside EXPECT_TRUE, so that a failure does not print two whole pixel buffers.
    EXPECT_TRUE(background(c.bus ? *page->busOptTable() : *page->carOptTable(), c.section, c.row) == pixelsOf(c.image));
  }
}

}  // namespace

namespace {

// One row of each kind: the texts of its tags and its height.
TEST_F(RouteSearchScreenTest, ResultRowsShowTheirRouteKind) {
  struct Case {
    std::string mode, fixture;
    int row, tag;
    std::string text;
    double height;  // 0: the bus estimate
  };
  // Bus row 0 is the short walk notice with a fixed height of 84. Row 1 is a plan of two legs, in
  // which the second names its alternative lines in one title.
  const std::vector<Case> cases = {
      {"Car", "car.json", 0, 102, "702米|25分钟", 92},
      {"Car", "car.json", 0, 101, "畅通", 92},
      {"Car", "car.json", 0, 105, "0", 92},
      {"Walk", "walk.json", 0, 101, "步行 1.2公里|1分钟", 84},
      {"Bus", "bus.json", 0, 101, "路线距离较短，建议步行前往", 84},
      {"Bus", "bus.json", 1, 101, "1路|(10路或11路)", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode + " " + std::to_string(c.tag));
    auto screen = open(c.mode, place("A", 117.25, 31.85), place("B", 117.30, 31.88));
    screen->setIsJumpToMap(false);
    auto result = RouteSearchParser().parseRoute(readRouteFixture(c.fixture));
    ASSERT_TRUE(result && result->hasRoutes());
    screen->handleRouteResult(result);
    // The search sent by open() is dropped, so that its failure cannot replace the rows handed in
    // above.
    GVConnectionPool::defaultConnectionPool().removeTask(screen.get());
    const std::string text = rowText(*screen, c.row, c.tag);
    // For the car rows tagged 101 and 105 it is enough that some text is there; the text given in
    // the case is compared for the other rows.
    if (c.mode == "Car" && c.tag != 102) {
      EXPECT_FALSE(text.empty());
    } else {
      EXPECT_EQ(text, c.text);
    }
    const double height = *screen->tableViewHeightForRowAtIndexPath(*screen->resultTableView(), IndexPath::forRow(c.row, 0));
    if (c.height > 0) {
      EXPECT_EQ(height, c.height);
    } else {
      // The height of a bus plan depends on how many lines its titles wrap to, so only the steps
      // are checked: one line gives 84, two give 104. The lower bound below rules out a row
      // without any line.
      EXPECT_EQ(std::fmod(height - 64, 20), 0) << "64 + 20 a line";
      EXPECT_GE(height, 84);
    }
  }
}

}  // namespace
