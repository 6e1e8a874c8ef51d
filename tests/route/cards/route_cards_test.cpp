/*
 * Checks how a car route is shown: the step list with its folding rows and footer buttons, the
 * header with its totals, and the container that holds one card per route. The builders make a
 * fixed route, which a test hands to a controller before it taps rows, presses buttons or calls
 * the controller's methods. The fixture listens to the shared action counter and notification
 * centre, so an action can be judged by the keys and names recorded as well as by rows and views.
 * Those records grow through a test and are cleared where a later action is checked alone. Shared
 * state is reset after each fixture test.
 */
#include <gtest/gtest.h>

#include <functional>

#include "account/favorites/favorite_data_manager.hpp"
#include "platform/foundation/dispatch_queue.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/layout_registry.hpp"
#include "route/cards/car_route_detail_header_view_controller.hpp"
#include "route/cards/car_route_detail_layouts.hpp"
#include "route/cards/car_route_detail_view_controller.hpp"
#include "route/cards/route_detail_container_controller.hpp"
#include "route/results/main_screen_mode.hpp"
#include "route/results/route_search_result_overlay.hpp"
#include "route/route_direction.hpp"
#include "route/route_search_data_manager.hpp"
#include "tests/platform/ui/ui_test_support.hpp"
#include "tests/support/temporary_folder.hpp"
#include "widgets/gv_attributed_text_label.hpp"
#include "widgets/gv_color.hpp"
#include "widgets/gv_user_action_statistics.hpp"

namespace {

// All steps are 1200 long, which the rows show as 1.2公里. A step may lack its action, road or
// direction, and the tests use such gaps to check the words shown in their place.
std::shared_ptr<RouteCarSegment> step(std::string action, std::string road, std::string direction = "") {
  auto s = std::make_shared<RouteCarSegment>();
  s->action = std::move(action);
  s->roadName = std::move(road);
  s->direction = std::move(direction);
  s->roadLength = 1200;
  // Built from the member because road has been moved from by now. With an empty road the text is
  // a bare "沿", which turns up as "沿;" in the shared text.
  s->textInfo = "沿" + s->roadName;
  return s;
}

// A road group, shown as one row that unfolds into its steps. Its length of 2500 reads 2.5公里. An
// empty exit name means no exit line and a lower row.
std::shared_ptr<RouteSegmentLayer> layer(std::string name, std::string exitName,
                                         std::vector<std::shared_ptr<RouteCarSegment>> steps) {
  auto l = std::make_shared<RouteSegmentLayer>();
  l->name = std::move(name);
  l->exitName = std::move(exitName);
  l->distance = 2500;
  l->segmentList = std::move(steps);
  return l;
}

// A car route of two road groups with three and two steps.
std::shared_ptr<JsonRoute> carRoute(int32_t time = 35) {
  auto route = std::make_shared<JsonRoute>();
  route->type = JsonRoute::kTypeCar;
  route->startPoint = GVPointInfo::initWithName("合肥站", {0, 0});
  route->endPoint = GVPointInfo::initWithName("大蜀山", {0, 0});
  route->mutablePoints() = {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}, {50, 0}};
  // Two steps have gaps on purpose: the first has no action and is shown as 直行, and the third has
  // no road and is shown as 无名路.
  std::vector<std::shared_ptr<RouteCarSegment>> steps = {step("", "胜利路"), step("左转", "长江中路", "西"), step("右转", ""),
                                                         step("直行", "黄山路"), step("靠左", "望江西路")};
  // Numbers the steps 0 to 4 through the whole route, not anew in each group.
  for (size_t i = 0; i < steps.size(); ++i) steps[i]->coorStart = int32_t(i);
  route->segmentsTest.assign(steps.begin(), steps.end());
  // The groups hold the same step objects as the flat list above, in the same order, so a change
  // made through one is seen through the other.
  route->segmentLayers = {layer("长江中路", "", {steps[0], steps[1], steps[2]}), layer("黄山路", "南七", {steps[3], steps[4]})};
  route->distance = 12500;
  route->time = time;
  route->distanceInfo = "12.5公里";
  route->trafficOverview = 2;
  route->lightCount = 7;
  return route;
}

// Records what the cards count and post. Its callbacks hold this, and they are registered with
// objects that outlive the fixture, so TearDown has to take them out again.
class RouteCardsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    GVUserActionStatistics::setCounter([this](std::string_view key) { counted.emplace_back(key); });
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const char* name : {kGVShowRoutePreviewNotification, kGVRouteMiniDetailDidShowNotification,
                             kGVRouteMiniDetailDidHideNotification, kGVRouteMiniDetailDidExpandNotification,
                             kGVRouteOverlayNotification, kGVStartNavigationNotification}) {
      // The observer keeps its own copy of the name pointer, so each one records the name it was
      // registered for and posted shows the order of arrival.
      tokens_.push_back(center.addObserver(name, [this, name](const platform::Notification& n) {
        posted.push_back(name);
        // The pointer form of any_cast gives null for another type instead of throwing, so a
        // notification without a Value leaves previewIndex as it was.
        if (const auto* v = std::any_cast<platform::Value>(&n.object)) previewIndex = v->asInt();
      }));
    }
  }
  void TearDown() override {
    // Goes first, together with the counter, because both lead to callbacks that use this fixture.
    // The query and the result are reset as well, since the next test would otherwise start in
    // this one's mode or with its routes.
    tokens_.clear();
    GVUserActionStatistics::setCounter(nullptr);
    setMainScreenNavigationQuery(nullptr);
    RouteSearchDataManager::defaultManager().setResult(nullptr);
    UiTest::TearDown();
  }
  std::vector<std::string> counted;
  std::vector<std::string> posted;
  // Starts at a value that no checked tap posts. A start of -1 would not do, because that is what
  // a tap on the start row sends.
  int64_t previewIndex = -99;
  std::vector<platform::ObserverToken> tokens_;
};

// Names the rows from the top, with "step:" before those that have no item. The start, the groups
// and the end all have one, so the prefix shows which rows were unfolded. The footer is not among
// the items.
std::vector<std::string> rowNames(const CarRouteDetailViewController& list) {
  std::vector<std::string> out;
  for (const auto& row : list.items()) out.push_back(row.item ? row.item->name : "step:" + row.step->name);
  return out;
}

TEST(CarRouteDetailItems, StepTextsJoinTheActionAndTheRoad) {
  struct Case {
    std::string action, road, direction, text, distance;
  };
  // Without an action the sentence uses 直行 and joins the road with 沿, while a given action joins
  // it with 进入. Without a direction the distance starts with 行驶 alone, else with 向 and the
  // direction.
  const Case cases[] = {
      {"", "胜利路", "", "直行 沿胜利路", "行驶 1.2公里"},
      {"左转", "长江中路", "西", "左转 进入长江中路", "向西行驶 1.2公里"},
  };
  for (const Case& c : cases) {
    CarRouteDetailUnfoldItem item;
    item.setAction(c.action);
    item.name = c.road;
    item.direction = c.direction;
    item.distance = 1200;
    EXPECT_EQ(item.stepText(), c.text);
    EXPECT_EQ(item.distanceText(), c.distance);
  }
}

TEST_F(RouteCardsTest, TheStepListFoldsGroupsAndOpensThePreviewAtTheTappedRow) {
  auto route = carRoute();
  auto list = std::make_shared<CarRouteDetailViewController>();
  list->view()->setFrame({0, 0, 320, 400});
  list->setRoute(route);
  // Folded at first: the start, one row for each of the two groups, and the end.
  EXPECT_EQ(rowNames(*list), (std::vector<std::string>{"合肥站", "长江中路", "黄山路", "大蜀山"}));
  platform::TableView& table = *list->carRouteDetailTableView();
  EXPECT_EQ(table.numberOfRowsInSection(0), 5) << "four items and the footer";
  EXPECT_EQ(list->tableViewHeightForRowAtIndexPath(table, platform::IndexPath::forRow(1, 0)), 77);
  // The exit line makes the row 27 higher, 104 instead of 77.
  EXPECT_EQ(list->tableViewHeightForRowAtIndexPath(table, platform::IndexPath::forRow(2, 0)), 104) << "with an exit";
  EXPECT_EQ(list->tableViewHeightForRowAtIndexPath(table, platform::IndexPath::forRow(0, 0)), 60);

  // Unfolding the first group puts its three steps below it: four items become seven, and with the
  // footer the table has eight rows.
  list->selectCell(1);
  EXPECT_EQ(rowNames(*list), (std::vector<std::string>{"合肥站", "长江中路", "step:胜利路", "step:长江中路", "step:无名路", "黄山路", "大蜀山"}));
  EXPECT_EQ(counted, std::vector<std::string>{"I_R_D_C_C"});
  EXPECT_EQ(table.numberOfRowsInSection(0), 8);

  struct Tap {
    int row;
    int64_t index;
  };
  // The index posted is the step's place in the whole route, not the row. The start sends -1, row
  // 3 is the group's second step and sends 1, and the end sends 4, the index of the last of five
  // steps.
  for (const Tap& tap : {Tap{0, -1}, Tap{3, 1}, Tap{6, 4}}) {
    posted.clear();
    list->selectCell(tap.row);
    EXPECT_EQ(posted, std::vector<std::string>{kGVShowRoutePreviewNotification}) << tap.row;
    EXPECT_EQ(previewIndex, tap.index) << tap.row;
  }
  // In navigation mode a tap opens no preview, but groups still fold.
  setMainScreenNavigationQuery([] { return true; });
  // The taps on the start and on a step below must leave this empty, so the notification of the
  // last preview is removed first.
  posted.clear();
  list->selectCell(0);
  list->selectCell(3);
  EXPECT_TRUE(posted.empty());
  list->selectCell(1);
  EXPECT_EQ(rowNames(*list), (std::vector<std::string>{"合肥站", "长江中路", "黄山路", "大蜀山"}));
  // The text names the steps of both groups although both are folded here: it follows the route
  // and not the rows on show.
  EXPECT_EQ(list->shareText(), "沿胜利路;沿长江中路;沿;沿黄山路;沿望江西路;");
}

// Every row of the list as the table asks for it, from the top.
std::vector<std::shared_ptr<platform::TableViewCell>> listCells(CarRouteDetailViewController& list) {
  // Asks the controller directly for each row, so rows outside the visible part are included and
  // no window or layout pass is needed.
  platform::TableView& table = *list.carRouteDetailTableView();
  std::vector<std::shared_ptr<platform::TableViewCell>> out;
  for (int row = 0; row < table.numberOfRowsInSection(0); ++row) {
    out.push_back(list.tableViewCellForRowAtIndexPath(table, platform::IndexPath::forRow(row, 0)));
  }
  return out;
}

TEST_F(RouteCardsTest, TheListAndItsRowsComeFromTheirLayouts) {
  // A layout put in the place of the list's or of a row's is what the list shows, its views found
  // by their tags.
  registerCarRouteDetailLayouts();
  // The replaced layouts put this tag on what they build, so finding it on a view or cell shows
  // that the registry was used.
  constexpr int kMarkTag = 4545;
  auto& registry = platform::LayoutRegistry::shared();
  registry.registerLayoutFor<CarRouteDetailViewController>(CarRouteDetailViewController::kLayout,
                                                           [](CarRouteDetailViewController* owner) {
                                                             // The real layout still builds the view, and just
                                                             // the tag is changed. The table inside stays as the
                                                             // controller expects it.
                                                             auto view = carRouteDetailViewLayout(owner);
                                                             view->setTag(kMarkTag);
                                                             return view;
                                                           });
  for (const char* identifier : {"CarRouteDetailStartCell", "CarRouteDetailCell", "CarRouteDetailUnfoldCell", "CarRouteDetailEndCell"}) {
    registry.registerLayout(identifier, [identifier](platform::Responder*) {
      auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyleDefault, identifier);
      auto label = std::make_shared<platform::Label>(platform::Rect(0, 0, 100, 20));
      // One side is made a std::string because comparing two char pointers would compare
      // addresses. The label gets the tag the controller fills for that kind of row: the sentence
      // for a step, the name for the others.
      label->setTag(identifier == std::string("CarRouteDetailUnfoldCell") ? CarRouteDetailViewController::kStepTextTag
                                                                          : CarRouteDetailViewController::kNameTag);
      cell->contentView().addSubview(label);
      cell->setTag(kMarkTag);
      return cell;
    });
  }
  // Made after the layouts are in place, since its view and cells have to be built from them.
  auto list = std::make_shared<CarRouteDetailViewController>();
  EXPECT_EQ(list->view()->tag(), kMarkTag);
  list->setRoute(carRoute());
  list->selectCell(1);
  const auto cells = listCells(*list);
  ASSERT_EQ(cells.size(), 8u);
  std::vector<std::string> texts;
  // Leaves out the last row, the footer, whose layout was not replaced. Written as row + 1 < size
  // because size() - 1 would wrap round for an empty list.
  for (size_t row = 0; row + 1 < cells.size(); ++row) {
    EXPECT_EQ(cells[row]->tag(), kMarkTag) << row;
    for (int tag : {CarRouteDetailViewController::kNameTag, CarRouteDetailViewController::kStepTextTag}) {
      // Each replaced cell holds one label under one of the two tags. The cast of the other lookup
      // gives null and is skipped, so a row adds one text.
      if (auto* label = dynamic_cast<platform::Label*>(cells[row]->contentView().viewWithTag(tag))) texts.push_back(label->text());
    }
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"合肥站", "长江中路", "直行 沿胜利路", "左转 进入长江中路", "右转 进入无名路", "黄山路", "大蜀山"}));
  EXPECT_EQ(cells.back().get(), list->footerCell()) << "the footer is the layout's";
  // The registry is shared beyond this test, and the marked layouts must not be what a later list
  // is built from.
  registry.unregisterLayout(CarRouteDetailViewController::kLayout);
  for (const char* identifier : {"CarRouteDetailStartCell", "CarRouteDetailCell", "CarRouteDetailUnfoldCell", "CarRouteDetailEndCell"}) {
    registry.unregisterLayout(identifier);
  }
}

TEST_F(RouteCardsTest, RowsShowTheirTextsArrowsAndExits) {
  auto route = carRoute();
  // Set before the route is handed over. The second group is the one with an exit name, so its
  // exit text takes the freeway style.
  route->segmentLayers[1]->isFreeway = true;
  auto list = std::make_shared<CarRouteDetailViewController>();
  list->view()->setFrame({0, 0, 320, 480});
  list->setRoute(route);
  list->selectCell(2);  // the second group, with its exit, unfolded
  const auto cells = listCells(*list);
  // The start, two groups, the second group's two steps, the end and the footer. The steps are
  // rows 3 and 4, which is why the arrows below are looked for in rows 0, 1, 2 and 5.
  ASSERT_EQ(cells.size(), 7u);
  using List = CarRouteDetailViewController;
  // Every item row shows its fold arrow, down while unfolded, at y 42 beside an exit, else 28.
  struct Arrow {
    size_t row;
    const char* image;
    double y;
  };
  // Row 2 is the unfolded group and also the one with an exit, so it alone has the down arrow and
  // the lower position.
  for (const Arrow& c : {Arrow{0, "list_up.png", 28}, Arrow{1, "list_up.png", 28}, Arrow{2, "list_down.png", 42},
                         Arrow{5, "list_up.png", 28}}) {
    auto* arrow = dynamic_cast<platform::ImageView*>(cells[c.row]->contentView().viewWithTag(List::kArrowTag));
    ASSERT_NE(arrow, nullptr) << c.row;
    EXPECT_FALSE(arrow->isHidden()) << c.row;
    EXPECT_EQ(arrow->image(), platform::imageNamedIfPresent(c.image)) << c.row;
    EXPECT_EQ(arrow->frame().y(), c.y) << c.row;
  }
  // The exit: hidden without a name; on a freeway the name alone bold red, the rest plain and dark.
  auto exitOf = [&](size_t row) { return dynamic_cast<GVAttributedTextLabel*>(cells[row]->contentView().viewWithTag(List::kExitTag)); };
  ASSERT_NE(exitOf(1), nullptr);
  EXPECT_TRUE(exitOf(1)->isHidden());
  ASSERT_NE(exitOf(2), nullptr);
  EXPECT_FALSE(exitOf(2)->isHidden());
  const platform::AttributedString& exit = exitOf(2)->text();
  EXPECT_EQ(exit.string(), "南七 出口离开");
  // Puts together the style at one position: each run that covers it overrides the font or colour
  // it sets and leaves the other as found so far. A run may therefore set one of the two alone.
  auto runAt = [&](size_t location) {
    platform::TextAttributes found;
    for (const auto& run : exit.runs()) {
      if (location >= run.location && location < run.location + run.length) {
        if (run.attributes.font) found.font = run.attributes.font;
        if (run.attributes.foregroundColor) found.foregroundColor = run.attributes.foregroundColor;
      }
    }
    return found;
  };
  EXPECT_EQ(runAt(0).font->fontName(), "Helvetica-Bold");
  EXPECT_EQ(runAt(0).foregroundColor, GVColor::redTextColor());
  // Positions count characters: 南 and 七 are 0 and 1, the space is 2, and 3 is the 出 that begins
  // the plain part.
  EXPECT_EQ(runAt(3).font->fontName(), "Helvetica");
  EXPECT_EQ(runAt(3).foregroundColor, GVColor::darkTextColor());
  EXPECT_EQ(exit.paragraphStyle().alignment, platform::TextAlignment::Justified);
  route->segmentLayers[1]->isFreeway = false;
  // The rows are built again from the changed route. Index 2 is the second group here too, after
  // the start and the first group.
  EXPECT_EQ(carRouteExitText(*carRouteDetailRows(*route)[2].item).runs().size(), 1u) << "one plain run off the freeway";
  // Step rows: the turn icon, the sentence and the distance.
  auto text = [&](size_t row, int tag) {
    auto* label = dynamic_cast<platform::Label*>(cells[row]->contentView().viewWithTag(tag));
    // A missing label gives a text that no row shows, so the check fails with a message instead of
    // reading through a null pointer.
    return label ? label->text() : std::string("<none>");
  };
  EXPECT_EQ(text(3, List::kStepTextTag), "直行 沿黄山路");
  EXPECT_EQ(text(3, List::kStepDistanceTag), "行驶 1.2公里");
  EXPECT_EQ(text(4, List::kStepTextTag), "靠左 进入望江西路");
  auto* icon = dynamic_cast<platform::ImageView*>(cells[3]->contentView().viewWithTag(List::kStepIconTag));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->image(), RouteDirection::getActionIcon("直行"));
  EXPECT_EQ(text(1, List::kDistanceTag), "2.5公里");
}

TEST_F(RouteCardsTest, AButtonInARowFoldsItsRow) {
  // The button is taken from a cell the table itself shows, so the list has to be in a window and
  // laid out first. The cells from listCells would not prove that the table's own cell is wired.
  auto window = makeWindow();
  auto list = std::make_shared<CarRouteDetailViewController>();
  list->view()->setFrame({0, 0, 320, 480});
  window->addSubview(list->view());
  list->setRoute(carRoute());
  settle();
  platform::TableView& table = *list->carRouteDetailTableView();
  auto cell = table.cellForRowAtIndexPath(platform::IndexPath::forRow(1, 0));
  ASSERT_TRUE(cell);
  auto* button = dynamic_cast<platform::Button*>(cell->contentView().viewWithTag(CarRouteDetailViewController::kDetailButtonTag));
  ASSERT_NE(button, nullptr);
  // Sends the event a finger would cause, and the rows must change just as they do for
  // selectCell(1).
  button->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
  EXPECT_EQ(rowNames(*list), (std::vector<std::string>{"合肥站", "长江中路", "step:胜利路", "step:长江中路", "step:无名路", "黄山路", "大蜀山"}));
  list->view()->removeFromSuperview();
}

TEST_F(RouteCardsTest, TheFooterButtonsStretchTheirBackgroundsInBothStates) {
  auto list = std::make_shared<CarRouteDetailViewController>();
  list->view()->setFrame({0, 0, 320, 480});
  list->setRoute(carRoute());
  platform::TableViewCell* footer = list->footerCell();
  ASSERT_NE(footer, nullptr);
  struct Background {
    int tag;
    unsigned state;
    const char* image;
  };
  for (const Background& c : {Background{CarRouteDetailViewController::kFavoriteButtonTag, platform::ControlStateNormal, "routedetail_button_left_normal.png"},
                              Background{CarRouteDetailViewController::kFavoriteButtonTag, platform::ControlStateHighlighted, "routedetail_button_left_press.png"},
                              Background{CarRouteDetailViewController::kShareButtonTag, platform::ControlStateNormal, "routedetail_button_right_normal.png"},
                              Background{CarRouteDetailViewController::kShareButtonTag, platform::ControlStateHighlighted, "routedetail_button_right_press.png"}}) {
    auto* button = dynamic_cast<platform::Button*>(footer->viewWithTag(c.tag));
    ASSERT_NE(button, nullptr) << c.image;
    const platform::ImageRef plain = platform::imageNamedIfPresent(c.image);
    ASSERT_TRUE(plain) << c.image;
    const platform::ImageRef background = button->backgroundImageForState(c.state);
    ASSERT_TRUE(background) << c.image;
    // Leaves two points in the middle to stretch and keeps the rest on either side fixed: a
    // picture 20 wide gets caps of 9. Nothing is fixed at the top and bottom.
    const double cap = (plain->size().width - 2) / 2;
    EXPECT_EQ(background->capInsets(), (platform::EdgeInsets{0, cap, 0, cap})) << c.image;
    // The caps change how the picture stretches and not its natural size.
    EXPECT_EQ(background->size(), plain->size()) << c.image;
  }
  auto* favorite = dynamic_cast<platform::Button*>(footer->viewWithTag(CarRouteDetailViewController::kFavoriteButtonTag));
  EXPECT_EQ(favorite->imageForState(platform::ControlStateHighlighted), platform::imageNamedIfPresent("iconlist_favorite.png"));
}

TEST_F(RouteCardsTest, EachActionCountsItsKey) {
  testsupport::TemporaryFolder folder;
  auto list = std::make_shared<CarRouteDetailViewController>();
  // The favourites go to a temporary folder, so the press below writes there and finds no route
  // kept by another test.
  list->favoriteToggle().setFavoriteDataManager(std::make_shared<FavoriteDataManager>(folder.path()));
  list->view()->setFrame({0, 0, 320, 480});
  list->setRoute(carRoute());
  std::vector<std::string> shared;
  // The action belongs to the class and not to this list, and it refers to the local vector. It is
  // therefore taken away again at the end of the test.
  CarRouteDetailViewController::setShareAction([&shared](const std::string& text) { shared.push_back(text); });
  auto press = [&](int tag) {
    dynamic_cast<platform::Button*>(list->footerCell()->viewWithTag(tag))->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
  };
  struct Action {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> keys;
  };
  // The order matters: row 2 is a step only after the first action has unfolded the group, and the
  // third folds it again. Folding and tapping the start count nothing, which the empty lists
  // check.
  const Action actions[] = {
      {"unfold a group", [&] { list->selectCell(1); }, {"I_R_D_C_C"}},
      {"tap a step", [&] { list->selectCell(2); }, {"I_R_D_C_P"}},
      {"fold the group", [&] { list->selectCell(1); }, {}},
      {"tap the start", [&] { list->selectCell(0); }, {}},
      {"favourite", [&] { press(CarRouteDetailViewController::kFavoriteButtonTag); }, {"I_R_D_FA_C"}},
      {"share", [&] { press(CarRouteDetailViewController::kShareButtonTag); }, {"I_R_SMS_CAR"}},
  };
  for (const Action& action : actions) {
    counted.clear();
    action.act();
    EXPECT_EQ(counted, action.keys) << action.what;
  }
  EXPECT_EQ(shared, std::vector<std::string>{"沿胜利路;沿长江中路;沿;沿黄山路;沿望江西路;"});
  CarRouteDetailViewController::setShareAction(nullptr);
}

TEST_F(RouteCardsTest, ARouteWithoutGroupsListsTheFooterAlone) {
  auto route = carRoute();
  route->segmentLayers.clear();
  auto list = std::make_shared<CarRouteDetailViewController>();
  list->view();
  list->setRoute(route);
  // Without groups the start and end rows are left out too, although the route still has both
  // points.
  EXPECT_TRUE(list->items().empty());
  EXPECT_EQ(list->carRouteDetailTableView()->numberOfRowsInSection(0), 1);
}

// The footer's favourite button, pressed as a user presses it: the route goes into the favourites
// (the transit list's test checks it is on disk at once), a second press asks before removing it,
// and a full list refuses it.
TEST_F(RouteCardsTest, TheFavouriteButtonKeepsAsksBeforeRemovingAndRefusesAFullList) {
  testsupport::TemporaryFolder folder;
  // Shared with the list's toggle, so the test can ask the same manager what was stored or
  // removed.
  auto favorites = std::make_shared<FavoriteDataManager>(folder.path());
  auto route = carRoute();
  auto list = std::make_shared<CarRouteDetailViewController>();
  list->favoriteToggle().setFavoriteDataManager(favorites);
  list->view()->setFrame({0, 0, 320, 480});
  list->setRoute(route);
  platform::TableView& table = *list->carRouteDetailTableView();
  const int footerRow = table.numberOfRowsInSection(0) - 1;
  // Keeping the cell in a local keeps the button alive, since the code below uses it through a
  // plain pointer.
  auto footer = list->tableViewCellForRowAtIndexPath(table, platform::IndexPath::forRow(footerRow, 0));
  auto* button = dynamic_cast<platform::Button*>(footer->viewWithTag(CarRouteDetailViewController::kFavoriteButtonTag));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(list->favoriteImageName(), "iconlist_favorite.png");

  button->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
  EXPECT_EQ(list->favoriteImageName(), "iconlist_favorite_active.png");
  EXPECT_FALSE(list->alert()) << "adding asks nothing";
  EXPECT_EQ(counted, std::vector<std::string>{"I_R_D_FA_C"});
  EXPECT_TRUE(favorites->isRouteExist(*route));

  button->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
  ASSERT_TRUE(list->alert());
  EXPECT_EQ(list->alert()->message(), "确认删除该收藏路线？ ");
  // The answers are given by calling the toggle's handler, with no alert on a screen. The cancel
  // button must leave the route in place, and button 1 then removes it.
  list->favoriteToggle().alertViewClickedButtonAtIndex(*list->alert(), list->alert()->cancelButtonIndex());
  EXPECT_TRUE(favorites->isRouteExist(*route));
  list->favoriteToggle().alertViewClickedButtonAtIndex(*list->alert(), 1);
  EXPECT_FALSE(favorites->isRouteExist(*route));
  EXPECT_EQ(list->favoriteImageName(), "iconlist_favorite.png");

  // A hundred routes fill the list, and the ASSERT shows that each of them is still accepted. The
  // press after the loop asks for one more.
  for (int i = 0; i < 100; ++i) {
    auto other = carRoute();
    // The routes from carRoute() are otherwise alike, and the number in their step texts makes
    // each a different route to the manager. The cast is needed because the flat list holds the
    // steps by their base type.
    for (auto& segment : other->segmentsTest) std::static_pointer_cast<RouteCarSegment>(segment)->textInfo += std::to_string(i);
    ASSERT_TRUE(favorites->addRoute(other));
  }
  // The route was removed above, so this press adds again instead of asking about removal.
  button->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
  ASSERT_TRUE(list->alert());
  EXPECT_EQ(list->alert()->message(), "收藏夹里的路线已满，请整理收藏夹后再试");
  EXPECT_EQ(list->favoriteImageName(), "iconlist_favorite.png");
  EXPECT_FALSE(favorites->isRouteExist(*route));
}

TEST_F(RouteCardsTest, TheHeaderComposesDistanceTimeRoadsAndTraffic) {
  auto header = std::make_shared<CarRouteDetailHeaderViewController>();
  header->setRoute(carRoute());
  header->view();
  EXPECT_EQ(header->descriptionLabel()->text().string(), "12.5公里 | 35分钟");
  EXPECT_EQ(header->coreSegmentLabel()->text(), "途经：长江中路、黄山路");
  EXPECT_EQ(header->trafficTypeLabel()->text(), "拥堵");
  EXPECT_EQ(header->trafficTypeLabel()->textColor(), platform::Color::rgb255(246, 100, 80));
  EXPECT_EQ(header->lightCountLabel()->text(), "7");
  // The two values bold and dark, the bar between them grey.
  const auto& runs = header->descriptionLabel()->text().runs();
  // Gives the colour of the last run that covers the position and sets one, or nullopt if none
  // does. A position without a colour then fails the comparison instead of passing by chance.
  auto colourAt = [&](size_t location) {
    std::optional<platform::Color> colour;
    for (const auto& run : runs) {
      if (location >= run.location && location < run.location + run.length && run.attributes.foregroundColor) {
        colour = run.attributes.foregroundColor;
      }
    }
    return colour;
  };
  EXPECT_EQ(colourAt(0), platform::Color::rgb255(51, 51, 51));
  // In "12.5公里 | 35分钟" the distance fills positions 0 to 5 and the space is 6, so 7 is the bar.
  EXPECT_EQ(colourAt(7), (platform::Color{0.8, 0.8, 0.8, 1}));
  EXPECT_EQ(colourAt(header->descriptionLabel()->text().length() - 1), platform::Color::rgb255(51, 51, 51));
  // A dictionary with the time but no distance gives no text at all, not half of one.
  EXPECT_FALSE(CarRouteDetailHeaderViewController::getAttributedStringFromDictionary(platform::Value::dictionary({{"time", "1"}})));

  struct Roads {
    std::vector<std::string> names;
    const char* text;
  };
  // An empty name after others still gets its separator, so A, B and "" end in "、". Empty names
  // alone leave the bare prefix, as no name stands before them to be separated from.
  for (const Roads& c : {Roads{{"A", "B", "C"}, "途经：A、B、C"}, Roads{{"A", "B", ""}, "途经：A、B、"}, Roads{{"", ""}, "途经："}}) {
    JsonRoute route;
    for (const auto& name : c.names) route.segmentLayers.push_back(layer(name, "", {}));
    EXPECT_EQ(CarRouteDetailHeaderViewController::coreSegmentText(route), c.text);
  }
}

TEST_F(RouteCardsTest, DraggingMakesOneStepListAndStartAsksForNavigation) {
  auto header = std::make_shared<CarRouteDetailHeaderViewController>();
  header->view()->setFrame({0, 0, 320, 480});
  header->setRoute(carRoute());
  // Three scrolls arrive before the main queue gets a turn. They must lead to one list between
  // them, not one each.
  for (int i = 0; i < 3; ++i) header->verticalDidScroll({0, double(i + 1)});
  EXPECT_FALSE(header->detailViewController()) << "made on the next turn of the main queue";
  settle();
  ASSERT_TRUE(header->detailViewController());
  auto* list = header->detailViewController();
  EXPECT_EQ(list->view()->superview(), header->view().get());
  EXPECT_EQ(list->view()->frame().y(), 85);
  header->verticalDidScroll({0, 10});
  settle();
  // The same pointer as before: a later scroll keeps the list that is there.
  EXPECT_EQ(header->detailViewController(), list);
  // Locking the list scrolls it back to the top first.
  list->carRouteDetailTableView()->setContentOffset({0, 40}, false);
  header->setScrollEnabled(false);
  EXPECT_EQ(list->carRouteDetailTableView()->contentOffset().y, 0);
  EXPECT_FALSE(list->carRouteDetailTableView()->isScrollEnabled());
  posted.clear();
  header->buttonNavigationEvent();
  EXPECT_EQ(posted, std::vector<std::string>{kGVStartNavigationNotification});
}

TEST_F(RouteCardsTest, TheContainerKeepsOneCardPerRouteAndTheResultInStep) {
  auto window = makeWindow();
  auto container = std::make_shared<RouteDetailContainerController>();
  container->view()->setFrame({0, 0, 320, 480});
  window->addSubview(container->view());
  std::vector<std::shared_ptr<JsonRoute>> routes = {carRoute(30), carRoute(40), carRoute(50)};
  auto result = std::make_shared<RouteResult>();
  result->routes = routes;
  // The manager and the test share this result, so a selection made by the container can be read
  // from selectedRouteIndex below.
  RouteSearchDataManager::defaultManager().setResult(result);
  // Starts hidden so that the first show() is a real change and posts its notification.
  container->view()->setHidden(true);
  container->setSelectRoute(routes[1], &routes);
  ASSERT_EQ(container->cardViewControllers().size(), 3u);
  EXPECT_EQ(container->selectCurrentCardViewController(), container->cardViewControllers()[1].get());
  ASSERT_TRUE(container->routeSwitchIndicateView());
  EXPECT_EQ(container->routeSwitchIndicateView()->subviews().size(), 3u);
  // Show and hide post once each; a second call in a row posts nothing.
  posted.clear();
  container->show();
  container->show();
  container->hide();
  container->hide();
  EXPECT_EQ(posted, (std::vector<std::string>{kGVRouteMiniDetailDidShowNotification, kGVRouteMiniDetailDidHideNotification}));
  container->show();
  // The pager moved by the user selects the route in the shared result and redraws the overlay.
  posted.clear();
  // Moving the pager and taking over its card are two calls here. selectCurrentRoute() reads which
  // card is current, so it has to come second.
  container->cardContainerView()->selectCardViewControllerAtIndex(2, false);
  container->selectCurrentRoute();
  EXPECT_EQ(result->selectedRouteIndex, 2);
  EXPECT_EQ(container->selectRoute(), routes[2]);
  EXPECT_EQ(posted, std::vector<std::string>{kGVRouteOverlayNotification});
  // The same list keeps the cards; another list sends them to the pool and takes them back.
  const auto first = container->cardViewControllers();
  container->setSelectRoute(routes[0], &routes);
  EXPECT_EQ(container->cardViewControllers(), first);
  std::vector<std::shared_ptr<JsonRoute>> one = {carRoute(60)};
  container->setSelectRoute(one[0], &one);
  EXPECT_EQ(container->cardViewControllers().size(), 1u);
  // Of the three cards one is used again for the single route, which leaves two waiting in the
  // pool.
  EXPECT_EQ(container->viewControllerPool().size(), 2u);
  EXPECT_FALSE(container->routeSwitchIndicateView()) << "no dots for a single route";
  EXPECT_EQ(container->cardViewControllers()[0], first[0]) << "a pooled card of the kind is reused";
  // The list given has three routes, so a size still at 1 shows that the call was dropped as a
  // whole and did not replace the routes first.
  container->setSelectRoute(nullptr, &routes);
  EXPECT_EQ(container->routes().size(), 1u) << "a missing route changes nothing";
  // Expanding to full counts by the kind of the route.
  counted.clear();
  // The new state comes before the old one: this is the change from mini to full. The route on
  // show is a car route, and the key below belongs to that kind.
  container->containerViewDidChangeState(*container->cardContainerView(), CardContainerStateFull, CardContainerStateMini, false);
  EXPECT_EQ(counted, std::vector<std::string>{"I_R_M_E_C"});
  container->view()->removeFromSuperview();
}

}  // namespace
