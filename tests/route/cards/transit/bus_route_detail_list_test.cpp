// The transit route list and its header card: folding, heights, taps that move the map, the
// exit names beside subway stations, the favourite and share footer, the card's summary.
#include <gtest/gtest.h>

#include "account/favorites/favorite_data_manager.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/layout_registry.hpp"
#include "route/cards/car_route_detail_view_controller.hpp"
#include "route/cards/route_detail_container_controller.hpp"
#include "route/cards/transit/bus_route_detail_header_view_controller.hpp"
#include "route/cards/transit/bus_route_detail_view_controller.hpp"
#include "route/cards/transit/transit_route_layouts.hpp"
#include "tests/platform/ui/ui_test_support.hpp"
#include "tests/route/cards/transit/transit_route_fixtures.hpp"
#include "tests/support/temporary_folder.hpp"
#include "widgets/gv_label_image_label_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;
using namespace transit_test;

namespace {

// Drives the route list and its header card through their public handlers, with no real touches,
// and compares the rows, labels and side effects that result. A test builds a route from the
// fixture helpers, hands it to a controller, calls handlers such as foldRow or showBusRow, then
// reads back cells, heights or items. Effects that leave the controllers land in counted, posted
// and previewIndex, which the fixture fills. Row numbers refer to the list as it stands at that
// moment, so each fold shifts the rows below it and the order of calls matters. The statistics
// counter, notification centre and layout registry are shared between tests, so whatever a test
// puts there is taken out again.
class TransitListTest : public UiTest {
 protected:
  // Points the shared statistics counter and two notifications at this fixture's vectors. The
  // pointer form of any_cast gives null when the notification's object is not a Value, so such a
  // post is still listed in posted but leaves previewIndex as it was.
  void SetUp() override {
    UiTest::SetUp();
    GVUserActionStatistics::setCounter([this](std::string_view key) { counted.emplace_back(key); });
    auto& center = NotificationCenter::defaultCenter();
    for (const char* name : {kGVShowRoutePreviewNotification, kGVRouteMiniDetailDidShowNotification}) {
      tokens_.push_back(center.addObserver(name, [this, name](const Notification& n) {
        posted.push_back(name);
        if (const auto* v = std::any_cast<Value>(&n.object)) previewIndex = v->asInt();
      }));
    }
    favorites = std::make_shared<FavoriteDataManager>(folder.path());
  }
  // The counter and the observers hold lambdas that captured this fixture. Both are dropped here,
  // before the fixture is destroyed, because a later count or post would otherwise write into
  // vectors that no longer exist.
  void TearDown() override {
    tokens_.clear();
    GVUserActionStatistics::setCounter(nullptr);
    UiTest::TearDown();
  }

  // Gives back a list that already has its favourites store, a 320 by 480 view and its rows. The
  // store is the fixture's own, so a test can check favorites directly after pressing the list's
  // button.
  std::shared_ptr<BusRouteDetailViewController> list(std::shared_ptr<JsonRoute> route) {
    auto controller = std::make_shared<BusRouteDetailViewController>();
    controller->setFavoriteDataManager(favorites);
    controller->view()->setFrame({0, 0, 320, 480});
    controller->setRoute(std::move(route));
    return controller;
  }
  // Every row's cell asked for from the top, as the table shows them.
  static std::vector<std::shared_ptr<TableViewCell>> cells(BusRouteDetailViewController& controller) {
    // Asks the controller itself and not the table's visible cells, so rows that would lie below
    // the 480 point view are included too. The index in the result is the row number, and the last
    // entry is the footer.
    TableView& table = *controller.busRouteDetailTableView();
    std::vector<std::shared_ptr<TableViewCell>> out;
    for (int row = 0; row < table.numberOfRowsInSection(0); ++row) {
      out.push_back(controller.tableViewCellForRowAtIndexPath(table, IndexPath::forRow(row, 0)));
    }
    return out;
  }

  // Declared before favorites, so the folder is destroyed after the store that was given its path.
  // GoogleTest makes a new fixture for each test, so no favourites carry over from one to the
  // next.
  testsupport::TemporaryFolder folder;
  std::shared_ptr<FavoriteDataManager> favorites;
  std::vector<std::string> counted;
  std::vector<std::string> posted;
  // Starts at a number none of the tests expect, so a check cannot pass merely because no
  // notification arrived.
  int64_t previewIndex = -99;
  std::vector<ObserverToken> tokens_;
};

std::vector<double> heights(BusRouteDetailViewController& controller) {
  std::vector<double> out;
  TableView& table = *controller.busRouteDetailTableView();
  for (int row = 0; row < table.numberOfRowsInSection(0); ++row) out.push_back(controller.heightOfRow(row));
  return out;
}

TEST_F(TransitListTest, RowsHeightsAndTheFooter) {
  Ride withOptions = kLine1;
  withOptions.options = {"8路"};
  // Six segments give eight rows: the first walk becomes the start row, the other five segments
  // keep a row each, and the end and the footer are added. The two bus rows differ only in the
  // other lines offered, which is why one is 102 high and the other 88.
  auto controller = list(busRoute({walk("北", 300, 4), ride(withOptions), walk("南", 80, 1, {}, 1),
                                   ride({RouteBusSegment::kRail, "地铁1号线", "", "长江中路站", "拱辰街站", 1}), walk("东", 10, 1),
                                   ride(kLine1)}));
  // start, bus with other lines, walk, subway, walk, bus, end, footer
  EXPECT_EQ(heights(*controller), (std::vector<double>{92, 102, 80, 92, 80, 88, 32, 60}));
  EXPECT_EQ(controller->busRouteDetailTableView()->numberOfRowsInSection(0), 8);

  auto empty = list(busRoute({}));
  EXPECT_EQ(empty->busRouteDetailTableView()->numberOfRowsInSection(0), 1) << "the footer alone";
  auto none = list(nullptr);
  EXPECT_EQ(none->busRouteDetailTableView()->numberOfRowsInSection(0), 1);
}

TEST_F(TransitListTest, RidesUnfoldIntoStopsAndWalksIntoOneBlock) {
  Ride seven = kLine1;
  seven.stations = {"a", "b", "c", "d", "e", "f", "g"};
  // Folded, this plan has five rows: start, 1路, 2路, end and footer. Unfolding row 1 puts the seven
  // stops at rows 2 to 8, which makes twelve, and folding it again must bring back exactly five.
  auto controller = list(busRoute({walk("北", 300, 4, {step("", "科学大道", 200), step("左转", "长江路", 100)}), ride(seven),
                                   ride({RouteBusSegment::kBus, "2路", "", "x", "y", 2})}));
  TableView& table = *controller->busRouteDetailTableView();
  const int before = table.numberOfRowsInSection(0);

  controller->foldRow(1);
  EXPECT_EQ(table.numberOfRowsInSection(0), before + 7);
  for (int row = 2; row <= 8; ++row) EXPECT_EQ(controller->heightOfRow(row), 16) << row;
  EXPECT_EQ(counted, std::vector<std::string>{"I_R_D_B_B"});
  controller->foldRow(1);
  EXPECT_EQ(table.numberOfRowsInSection(0), before);
  // The table keeps an error when an update does not fit its row count, so this checks that the
  // rows inserted and removed agreed with what the controller reported at the time.
  EXPECT_TRUE(table.lastUpdateError() == std::nullopt);

  // The start row made from the first walk unfolds into one block of its steps.
  controller->foldRow(0);
  ASSERT_EQ(table.numberOfRowsInSection(0), before + 1);
  const auto* block = std::get_if<std::shared_ptr<RouteDetailUnfoldSetItem>>(&controller->busRouteDetailItemList()[1]);
  ASSERT_TRUE(block);
  // Holding a shared pointer keeps the first view alive through the fold and unfold below. A block
  // built anew could therefore not turn up at the same address, and comparing the pointers really
  // shows that it is the same view.
  const std::shared_ptr<View> view = (*block)->view;
  ASSERT_TRUE(view);
  EXPECT_EQ(view->frame().height(), 2 * 38);
  EXPECT_EQ(controller->heightOfRow(1), 76);
  controller->foldRow(0);
  controller->foldRow(0);
  EXPECT_EQ((*std::get_if<std::shared_ptr<RouteDetailUnfoldSetItem>>(&controller->busRouteDetailItemList()[1]))->view, view)
      << "the block made the first time is kept";

  // A row with nothing to unfold (2路, without stations) neither folds nor shows its fold buttons.
  const int rows = table.numberOfRowsInSection(0);  // start, block, 1路, 2路, end, footer
  controller->foldRow(rows - 3);
  EXPECT_EQ(table.numberOfRowsInSection(0), rows);
  const auto all = cells(*controller);
  for (int tag : {BusRouteDetailViewController::kFoldButtonTag, BusRouteDetailViewController::kSecondFoldButtonTag}) {
    EXPECT_TRUE(all[size_t(rows - 3)]->contentView().viewWithTag(tag)->isHidden()) << tag;
    EXPECT_FALSE(all[2]->contentView().viewWithTag(tag)->isHidden()) << tag;
  }
}

TEST_F(TransitListTest, TapsOpenTheSegmentOnTheMap) {
  Ride seven = kLine1;
  seven.stations = {"a", "b", "c"};
  auto controller = list(busRoute({walk("北", 300, 4, {step("", "科学大道", 200)}), ride(seven), walk("东", 200, 3, {step("", "x", 200)})}));
  // From here on a row number and a segment number differ. The second walk is segment 2 but sits
  // in row 5, because the three stops take rows 2 to 4, so a tap handler that passed the row
  // straight through would fail the third case.
  controller->foldRow(1);  // three stops under the ride
  // Rows: start, bus, 3 stops, walk, end.
  struct Tap {
    int row;
    int64_t segment;
  };
  for (const Tap& tap : {Tap{0, 0}, Tap{1, 1}, Tap{5, 2}}) {
    posted.clear();
    controller->showBusRow(tap.row);
    EXPECT_EQ(posted, std::vector<std::string>{kGVShowRoutePreviewNotification}) << tap.row;
    EXPECT_EQ(previewIndex, tap.segment) << tap.row;
  }
  posted.clear();
  controller->showBusRow(2);  // a stop: nothing
  // Row 40 lies far past the end of the list, and a number out of range must be ignored just as a
  // stop is.
  controller->showBusRow(40);
  EXPECT_TRUE(posted.empty());

  // A walk's block shows that walk on the map.
  controller->foldRow(5);
  counted.clear();
  controller->showWalkBlock(6);
  EXPECT_EQ(posted, std::vector<std::string>{kGVRouteMiniDetailDidShowNotification});
  EXPECT_EQ(counted, std::vector<std::string>{"I_R_B_W_I"});

  // The buttons find their row from where they sit.
  controller->busRouteDetailTableView()->layoutIfNeeded();
  // The handler is given a button that sits in a cell the table itself is showing. A button from a
  // cell made separately would have no place in the table from which its row could be worked out.
  auto shown = controller->busRouteDetailTableView()->cellForRowAtIndexPath(IndexPath::forRow(1, 0));
  ASSERT_TRUE(shown);
  posted.clear();
  controller->buttonBusNameEvent(*dynamic_cast<Button*>(shown->contentView().viewWithTag(BusRouteDetailViewController::kNameButtonTag)));
  EXPECT_EQ(previewIndex, 1);
}

TEST_F(TransitListTest, WalkingRoutePreviewNumbers) {
  auto route = std::make_shared<JsonRoute>();
  route->type = JsonRoute::kTypeWalk;
  // Forty wide letters push the start text past the 250 point limit, so the label grows to 50 and
  // the row to 95. The user info on both points matters as well: with it, each point gets a row of
  // its own around the two road sections.
  route->startPoint = GVPointInfo::initWithName(std::string(40, 'W'), {0, 0});
  route->endPoint = GVPointInfo::initWithName("大蜀山", {0, 0});
  route->startPoint->setUserInfo(Value::dictionary({{"dir", "东"}, {"distance", 50}}));
  route->endPoint->setUserInfo(Value::dictionary({{"dir", "北"}, {"distance", 30}}));
  route->segmentsTest = {step("", "长江中路", 400), step("右转", "", 300)};
  auto controller = list(route);
  EXPECT_EQ(controller->heightOfRow(0), 95) << "a start text wider than 250 points";
  EXPECT_EQ(controller->heightOfRow(1), 76);
  const auto all = cells(*controller);
  EXPECT_EQ(all[0]->contentView().viewWithTag(BusRouteDetailViewController::kNameTag)->frame().height(), 50);
  struct Tap {
    int row;
    int64_t index;
  };
  // The rows are start point, two sections, end point and footer. Row r opens index r − 1, so rows
  // 1 and 2 give 0 and 1. The end point in row 3 would give 2, but there are only two sections, so
  // it is held at the last index, 1.
  for (const Tap& tap : {Tap{1, 0}, Tap{2, 1}, Tap{3, 1}}) {
    controller->showWalkRow(tap.row);
    EXPECT_EQ(previewIndex, tap.index) << tap.row;
  }
  // Without the start's details the first row is a road section, still numbered r − 1.
  route->startPoint->setUserInfo(Value());
  // The route object was changed in place, so it is handed over again to have the rows rebuilt.
  // The loop above left previewIndex at 1, so the 0 expected next has to come from the new tap.
  controller->setRoute(route);
  controller->showWalkRow(1);
  EXPECT_EQ(previewIndex, 0);
}

TEST_F(TransitListTest, SubwayRowsShowTheEntranceAndExitTheSentencesName) {
  // The last two texts are the entrance and the exit. The entrance appears on the subway's own row
  // and the exit on the row of the walk that follows it, and both are reworded: "A出口" becomes
  // "A口进站" and "C出口" becomes "C口出站".
  Ride metro{RouteBusSegment::kRail, "地铁1号线", "", "长江中路站", "拱辰街站", 1, {}, "A出口", "C出口"};
  auto controller = list(busRoute({ride(kLine1), walk("南", 300, 4), ride(metro), walk("东", 120, 2)}));
  const auto all = cells(*controller);
  auto exitText = [&](size_t row) {
    return dynamic_cast<Label*>(all[row]->contentView().viewWithTag(BusRouteDetailViewController::kExitTag))->text();
  };
  EXPECT_EQ(exitText(2), "A口进站");
  EXPECT_EQ(exitText(3), "C口出站");
  EXPECT_EQ(exitText(1), "");

  // The last sentence naming an entrance is of another station: the second metro shows none.
  Ride second{RouteBusSegment::kRail, "地铁2号线", "", "拱辰街站", "太湖路站", 1, {}, "", ""};
  // The first walk is the start row, so the two subway rides are rows 1 and 3. The second ride has
  // neither entrance nor exit, and it must stay blank instead of borrowing the "A" that belongs to
  // the first.
  auto twice = list(busRoute({walk("南", 300, 4), ride(metro), walk("东", 100, 2), ride(second)}));
  const auto twiceCells = cells(*twice);
  auto twiceExit = [&](size_t row) {
    return dynamic_cast<Label*>(twiceCells[row]->contentView().viewWithTag(BusRouteDetailViewController::kExitTag))->text();
  };
  EXPECT_EQ(twiceExit(1), "A口进站");
  EXPECT_EQ(twiceExit(3), "");
}

// A plan as the route service sends it, so that it survives being stored and read back.
std::shared_ptr<JsonRoute> answeredPlan(const std::string& line) {
  // The line name is spliced into the JSON text unescaped, so it must hold no quotes or
  // backslashes. It is also the only part that varies, and it is what lets a caller make plans
  // that the favourites store treats as different routes.
  auto content = parseJSON(R"({"info":{"type":15,"count":1,"start":{"query":"科学大道","pointx":1,"pointy":1},
      "dest":{"query":"休宁路口","pointx":9,"pointy":9}},
      "detail":{"recommend":1,"intervals":[[{"type":1,"name":")" + line + R"(","from":"科学大道站","to":"休宁路站",
        "distance":3000,"time":12,"station_num":5,"segment":"1,1;5,5","stations":[{"name":"科学大道站"}]}]],
        "trans":[{"internal":0,"walk":{"distance":300,"time":4,"direction":2,"segment":"0,0;1,1"},"geton":{"name":"科学大道站"}},
                 {"internal":0,"walk":{"distance":200,"time":3,"direction":0,"segment":"5,5;9,9"},"getoff":{"name":"长江东路站"}}]}})");
  return JsonRoute::initWithContent(*content);
}

TEST_F(TransitListTest, FavouriteButtonKeepsAndRemovesTheRoute) {
  auto route = answeredPlan("1路");
  auto controller = list(route);
  EXPECT_EQ(controller->favoriteImageName(), "iconlist_favorite.png");
  controller->buttonCollectEvent();
  EXPECT_EQ(controller->favoriteImageName(), "iconlist_favorite_active.png");
  EXPECT_EQ(counted, std::vector<std::string>{"I_R_D_FA_B"});
  {
    // A second store on the same folder sees only what was written to disk. The braces end its
    // life before the test goes on to change the favourites again.
    FavoriteDataManager reread(folder.path());
    reread.loadFromArchive();
    EXPECT_TRUE(reread.isRouteExist(*route)) << "kept on disk, not only in memory";
  }

  // A second press asks first; "取消" keeps the route, "确定" removes it.
  controller->buttonCollectEvent();
  ASSERT_TRUE(controller->alert());
  EXPECT_EQ(controller->alert()->message(), "确认删除该收藏路线？ ");
  // Both answers are given to the same alert, one after the other. Cancelling comes first because
  // it must change nothing, which leaves the route in place for button 1 to remove.
  controller->alertViewClickedButtonAtIndex(*controller->alert(), controller->alert()->cancelButtonIndex());
  EXPECT_TRUE(favorites->isRouteExist(*route));
  EXPECT_EQ(controller->favoriteImageName(), "iconlist_favorite_active.png");
  controller->alertViewClickedButtonAtIndex(*controller->alert(), 1);
  EXPECT_FALSE(favorites->isRouteExist(*route));
  EXPECT_EQ(controller->favoriteImageName(), "iconlist_favorite.png");
  FavoriteDataManager reread(folder.path());
  reread.loadFromArchive();
  EXPECT_FALSE(reread.isRouteExist(*route));
}

TEST_F(TransitListTest, AFullFavouritesListRefusesTheRoute) {
  // Fills the store to its limit of 100, with a different line name for each plan so that none
  // counts as already kept. Each addition has to succeed, otherwise the refusal below could have
  // some other cause than a full list.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(favorites->addRoute(answeredPlan("L" + std::to_string(i))));
  auto controller = list(answeredPlan("1路"));
  controller->buttonCollectEvent();
  ASSERT_TRUE(controller->alert());
  EXPECT_EQ(controller->alert()->message(), "收藏夹里的路线已满，请整理收藏夹后再试");
  EXPECT_EQ(controller->favoriteImageName(), "iconlist_favorite.png");
  EXPECT_EQ(favorites->routes().size(), 100u);
}

TEST_F(TransitListTest, ShareTextIsTheSegmentSentences) {
  auto controller = list(directPlan());
  controller->buttonSmsEvent();
  EXPECT_EQ(controller->shareContent(),
            "向北步行, 到达科学大道站;乘坐1路(科学大道站-休宁路站方向), 到达长江东路站;向东步行, 到达休宁路口;");
  EXPECT_EQ(counted, std::vector<std::string>{"I_R_SMS_BUS"});
  controller->setRoute(oneChangePlan());
  controller->buttonSmsEvent();
  EXPECT_EQ(controller->shareContent().find("向北步行, 到达科学大道站;"), 0u) << "the text is replaced";
  EXPECT_NE(controller->shareContent().find("乘坐2路, 到达太湖路站;"), std::string::npos);

  controller->setRoute(walkingRoute());
  controller->buttonSmsEvent();
  // The whole text is compared, so nothing from the two bus plans shown earlier in the same
  // controller may remain in it. The counter is read at its end because those earlier presses have
  // already added their own entries.
  EXPECT_EQ(controller->shareContent(), "从合肥站出发,向东步行,50米;直行,沿长江中路,400米;到达终点,大蜀山在正北方向30米;");
  EXPECT_EQ(counted.back(), "I_R_SMS_WALK");
}

// Flattens the card's mixed row of texts and pictures into plain strings. An arrow counts as the
// same mark whether it comes as the character "→" or as an image, so the tests do not depend on
// which form is used. An object of any other kind is left out.
std::vector<std::string> picTexts(const JsonRoute& route) {
  std::vector<std::string> out;
  for (const auto& object : BusRouteDetailHeaderViewController::GVPicTextViewDataFromRoute(route)) {
    if (const auto* text = std::get_if<std::string>(&object)) {
      out.push_back(*text == "→" ? "<arrow>" : *text);
    } else if (std::holds_alternative<ImageRef>(object)) {
      out.push_back("<arrow>");
    }
  }
  return out;
}

TEST_F(TransitListTest, TheCardsHeadAndTheListComeFromTheirLayouts) {
  // A layout put in the card's or the list's place is what they show, with their outlets filled.
  registerTransitRouteLayouts();
  constexpr int kMarkTag = 4545;
  auto& registry = platform::LayoutRegistry::shared();
  registry.registerLayoutFor<BusRouteDetailHeaderViewController>(
      "BusRouteDetailHeaderViewController", [](BusRouteDetailHeaderViewController* owner) {
        // Wraps the real layout and only adds a tag. The tag proves that the registered layout was
        // used, while the real one still fills the outlets checked below.
        auto view = busRouteDetailHeaderLayout(owner);
        view->setTag(kMarkTag);
        return view;
      });
  registry.registerLayoutFor<BusRouteDetailViewController>("BusRouteDetailViewController", [](BusRouteDetailViewController* owner) {
    auto view = busRouteDetailViewLayout(owner);
    view->setTag(kMarkTag);
    return view;
  });
  auto card = std::make_shared<BusRouteDetailHeaderViewController>();
  auto detail = std::make_shared<BusRouteDetailViewController>();
  EXPECT_EQ(card->view()->tag(), kMarkTag);
  EXPECT_EQ(detail->view()->tag(), kMarkTag);
  EXPECT_NE(card->timeLabel(), nullptr);
  EXPECT_NE(card->picTextView(), nullptr);
  EXPECT_NE(detail->busRouteDetailTableView(), nullptr);
  // The registry is shared, so the tagged layouts must not outlast this test. The checks above are
  // all EXPECTs, which do not leave the test when they fail, so these two lines are still reached.
  registry.unregisterLayout("BusRouteDetailHeaderViewController");
  registry.unregisterLayout("BusRouteDetailViewController");
}

TEST_F(TransitListTest, TheRowsAndTheFooterComeFromTheirLayouts) {
  // A layout put in the place of a row's is what the list shows for every row of that kind, with
  // its buttons wired as the list makes the cell; the footer is the list layout's own.
  registerTransitRouteLayouts();
  const std::vector<std::string> identifiers = {"RouteDetailWalkCell",    "RouteDetailBusCell",        "RouteDetailSubWayCell",
                                                "RouteDetailStartCell",   "RouteDetailEndCell",        "RouteDetailWalkInWalk",
                                                "RouteDetailPointInWalk", "RouteDetailUnfoldWalkCell", "RouteDetailUnfoldBusCell"};
  auto& registry = LayoutRegistry::shared();
  for (size_t i = 0; i < identifiers.size(); ++i) {
    // Each replacement cell carries 5000 plus its place in the list as its tag: a walk cell is
    // 5000, a bus cell 5001. The identifier is copied into the lambda because the layout is called
    // long after this pass of the loop. The cell holds just a name label and one fold button, so
    // the list has to fill it without the other tagged parts.
    registry.registerLayout(identifiers[i], [identifier = identifiers[i], mark = int(5000 + i)](Responder*) {
      auto cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, identifier);
      cell->setFrame(Rect(0, 0, 320, 40));
      cell->setTag(mark);
      auto name = std::make_shared<Label>(Rect(0, 0, 200, 20));
      name->setTag(BusRouteDetailViewController::kNameTag);
      cell->contentView().addSubview(name);
      auto fold = std::make_shared<Button>(Rect(260, 0, 60, 40));
      fold->setTag(BusRouteDetailViewController::kFoldButtonTag);
      cell->contentView().addSubview(fold);
      return cell;
    });
  }
  // Turns an identifier back into its tag. A misspelt one is not found and gives 5009, which no
  // cell bears, so the comparison fails instead of matching by chance.
  auto markOf = [&](const std::string& identifier) {
    return 5000 + int(std::find(identifiers.begin(), identifiers.end(), identifier) - identifiers.begin());
  };
  Ride stops = kLine1;
  stops.stations = {"a", "b"};
  auto controller = list(busRoute({walk("北", 300, 4, {step("", "科学大道", 200)}), ride(stops), walk("南", 80, 1, {step("", "x", 80)}),
                                   ride({RouteBusSegment::kRail, "地铁1号线", "", "长江中路站", "拱辰街站", 1, {"c"}})}));
  TableView& table = *controller->busRouteDetailTableView();
  auto window = makeWindow();
  window->addSubview(controller->view());
  table.layoutIfNeeded();
  // The ride's fold button, the stand-in's own, unfolds its stops.
  auto rideCell = table.cellForRowAtIndexPath(IndexPath::forRow(1, 0));
  ASSERT_TRUE(rideCell);
  dynamic_cast<Button*>(rideCell->contentView().viewWithTag(BusRouteDetailViewController::kFoldButtonTag))
      ->sendActionsForControlEvents(ControlEventTouchUpInside);
  // The rows are opened from the bottom up on purpose. Once the ride's two stops are out, the
  // subway is row 5. Had the start row been opened first, its block would have moved the subway to
  // row 6 and this call would have hit the walk.
  controller->foldRow(5);  // the subway ride's stop
  controller->foldRow(0);  // the first walk's block: its step from "RouteDetailUnfoldWalkCell"
  std::vector<int> marks;
  const auto all = cells(*controller);
  // Stops one row short, since the footer is not among the replaced cells and is compared by
  // address further down. The block's own row is expected to have tag 0, because only the steps
  // inside it come from a replaced layout.
  for (size_t row = 0; row + 1 < all.size(); ++row) marks.push_back(all[row]->tag());
  // start, block, bus, 2 stops, walk, subway, stop, end
  EXPECT_EQ(marks, (std::vector<int>{markOf("RouteDetailStartCell"), 0, markOf("RouteDetailBusCell"), markOf("RouteDetailUnfoldBusCell"),
                                     markOf("RouteDetailUnfoldBusCell"), markOf("RouteDetailWalkCell"), markOf("RouteDetailSubWayCell"),
                                     markOf("RouteDetailUnfoldBusCell"), markOf("RouteDetailEndCell")}));
  const auto* block = std::get_if<std::shared_ptr<RouteDetailUnfoldSetItem>>(&controller->busRouteDetailItemList()[1]);
  ASSERT_TRUE(block && (*block)->view);
  bool stepFromLayout = false;
  for (const auto& view : (*block)->view->subviews()) stepFromLayout |= view->tag() == markOf("RouteDetailUnfoldWalkCell");
  EXPECT_TRUE(stepFromLayout) << "the block's steps come from the step layout";
  EXPECT_EQ(all.back().get(), controller->footViewCell());
  ASSERT_NE(controller->footViewCell(), nullptr);
  EXPECT_NE(controller->footViewCell()->viewWithTag(BusRouteDetailViewController::kFavoriteButtonTag), nullptr);

  // A walking route's rows.
  controller->setRoute(walkingRoute());
  marks.clear();
  const auto walking = cells(*controller);
  for (size_t row = 0; row + 1 < walking.size(); ++row) marks.push_back(walking[row]->tag());
  EXPECT_EQ(marks, (std::vector<int>{markOf("RouteDetailPointInWalk"), markOf("RouteDetailWalkInWalk"), markOf("RouteDetailPointInWalk")}));
  controller->view()->removeFromSuperview();
  for (const auto& identifier : identifiers) registry.unregisterLayout(identifier);
}

TEST_F(TransitListTest, TheCardSummarisesTheTrip) {
  Ride withOptions = kLine1;
  withOptions.options = {"8路", "11路", "12路"};
  auto route = busRoute({walk("北", 300, 4), ride(withOptions), walk("南", 150, 2), ride({RouteBusSegment::kBus, "2路", "", "a", "b"})});
  // The ride's own name is followed by at most two of its other lines, so "12路" is dropped. The
  // walks leave no trace while there is a ride to show; a plan without rides falls back to the
  // names of its two ends.
  EXPECT_EQ(picTexts(*route), (std::vector<std::string>{"1路/8路/11路", "<arrow>", "2路"}));
  EXPECT_EQ(picTexts(*busRoute({walk("北", 300, 4)})), (std::vector<std::string>{"科学大道", "<arrow>", "休宁路口"}));
  auto car = busRoute({});
  car->type = JsonRoute::kTypeCar;
  EXPECT_TRUE(picTexts(*car).empty());

  auto card = std::make_shared<BusRouteDetailHeaderViewController>();
  card->setRoute(route);
  EXPECT_FALSE(card->isViewLoaded()) << "a route given before the view only waits";
  card->view()->setFrame({0, 0, 320, 480});
  EXPECT_EQ(card->timeLabel()->text(), "38分钟");
  EXPECT_EQ(card->totalDistLabel()->text(), "6.4公里");
  EXPECT_EQ(card->distanceLabelInBus()->text(), "步行600米");
  EXPECT_FALSE(card->busView()->isHidden());
  EXPECT_TRUE(card->walkView()->isHidden());
  // One line, 8 points between each label and separator.
  EXPECT_EQ(card->firstSeparationImageView()->frame().x(), card->timeLabel()->frame().maxX() + 8);
  EXPECT_EQ(card->totalDistLabel()->frame().x(), card->firstSeparationImageView()->frame().maxX() + 8);
  EXPECT_EQ(card->distanceLabelInBus()->frame().x(), card->secondSeparationImageView()->frame().maxX() + 8);
  EXPECT_EQ(card->totalDistLabel()->frame().y(), card->timeLabel()->frame().y());
  // The list placed beneath the head starts at this height, so it ties in with the frame expected
  // in the next test: y is 85 and the height is 480 − 85 = 395.
  EXPECT_EQ(card->headerView()->frame().height(), 85);

  auto walking = busRoute({});
  walking->type = JsonRoute::kTypeWalk;
  walking->time = 12;
  walking->distance = 900;
  // The view is loaded by now, so this route has to show at once, and the bus part filled by the
  // previous route must give way to the walking part.
  card->setRoute(walking);
  EXPECT_TRUE(card->busView()->isHidden());
  EXPECT_EQ(card->walkTimeLabel()->text(), "12分钟");
  EXPECT_EQ(card->distanceLabelInWalk()->text(), "步行900米");
}

TEST_F(TransitListTest, PullingTheCardUpMakesOneListBeneathItsHead) {
  auto card = std::make_shared<BusRouteDetailHeaderViewController>();
  card->view()->setFrame({0, 0, 320, 480});
  card->setRoute(twoChangePlan());
  card->verticalDidScroll({0, 0});
  settle();
  EXPECT_FALSE(card->detailViewController()) << "a card that is not pulled up carries only its head";
  // Four scroll steps arrive before the main queue gets a turn. Each could ask for a list, yet
  // just one may be made, and it must not exist until settle() lets the queue run.
  for (int i = 0; i < 4; ++i) card->verticalDidScroll({0, double(i + 1)});
  EXPECT_FALSE(card->detailViewController()) << "made on the next turn of the main queue";
  settle();
  BusRouteDetailViewController* detail = card->detailViewController();
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->view()->frame(), Rect(0, 85, 320, 395));
  EXPECT_EQ(detail->view()->superview(), card->view().get());
  EXPECT_EQ(detail->route(), card->route());
  EXPECT_EQ(detail->busRouteDetailItemList().size(), 8u);
  card->verticalDidScroll({0, 9});
  settle();
  EXPECT_EQ(card->detailViewController(), detail);

  // A new route reaches the list; locking the scroll puts the list back at its top.
  card->setRoute(directPlan());
  // The items leave out the footer, which is a table row only. A walk, a ride and a walk plus the
  // end make 4 here, where the table has 5 rows.
  EXPECT_EQ(detail->busRouteDetailItemList().size(), 4u);
  card->setScrollEnabled(true);
  detail->busRouteDetailTableView()->setContentOffset({0, 40}, false);
  card->setScrollEnabled(false);
  EXPECT_EQ(detail->busRouteDetailTableView()->contentOffset().y, 0);
  EXPECT_FALSE(detail->busRouteDetailTableView()->isScrollEnabled());
}

// The card container as the card and its list see it.
class RecordingContainer : public GVCardViewControllerDelegate {
 public:
  void cardViewControllerDidClickTopButton(GVCardViewController&, Button* button) override {
    calls.push_back(button ? "top" : "top without button");
  }
  void cardViewControllerDidScroll(GVCardViewController&, ScrollView&) override { calls.push_back("scroll"); }
  void cardViewControllerDidEndDragging(GVCardViewController&, ScrollView&, bool) override { calls.push_back("end dragging"); }
  void cardViewControllerWillBeginDecelerating(GVCardViewController&, ScrollView&) override { calls.push_back("decelerate"); }
  std::vector<std::string> calls;
};

TEST_F(TransitListTest, TheListsScrollingAndBlockTapsReachTheCardsContainer) {
  // The card is given only the address of the container. Being declared first, the container is
  // destroyed last, and the delegate is also cleared at the end of the test.
  RecordingContainer container;
  auto card = std::make_shared<BusRouteDetailHeaderViewController>();
  card->setDelegate(&container);
  card->view()->setFrame({0, 0, 320, 480});
  card->setRoute(directPlan());
  card->loadDetailCardControllerIfNeeded();
  settle();
  BusRouteDetailViewController* list = card->detailViewController();
  ASSERT_TRUE(list);
  TableView& table = *list->busRouteDetailTableView();
  // Moving the offset and reporting the scroll are two separate steps here, as no finger drags the
  // table. The thick shadow belongs to a list that has moved from its top, the thin one to a list
  // at rest there.
  table.setContentOffset({0, 30}, false);
  list->scrollViewDidScroll(table);
  EXPECT_FALSE(card->thickShadowImageView()->isHidden());
  EXPECT_TRUE(card->thinShadowImageView()->isHidden());
  table.setContentOffset({0, 0}, false);
  list->scrollViewDidScroll(table);
  EXPECT_TRUE(card->thickShadowImageView()->isHidden());
  EXPECT_FALSE(card->thinShadowImageView()->isHidden());
  list->scrollViewDidEndDraggingWillDecelerate(table, true);
  list->scrollViewWillBeginDecelerating(table);
  // A walk's block of steps asks the container to shrink the card before the map shows the walk.
  list->foldRow(0);
  // Empties both records so that the scrolling calls above and the fold do not mix with the tap on
  // the block, which must produce exactly one entry in each.
  container.calls.clear();
  posted.clear();
  list->showWalkBlock(1);
  EXPECT_EQ(container.calls, std::vector<std::string>{"top without button"});
  EXPECT_EQ(posted, std::vector<std::string>{kGVRouteMiniDetailDidShowNotification});
  card->setDelegate(nullptr);
}

}  // namespace
