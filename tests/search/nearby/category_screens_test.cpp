// The full catalogue (one group open at a time, the word handed over, cancelling), the quick
// strip (rows of five, captions, reused cells, the item handed over) and the nearby search
// screen around its bar (the centre, the spinner, the delegate, the nearby history).
#include <gtest/gtest.h>

#include <set>

#include "platform/foundation/notification_center.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/table_view_cell.hpp"
#include "search/nearby/all_category_view_controller.hpp"
#include "search/nearby/category_view_controller.hpp"
#include "search/nearby/circum_view_controller.hpp"
#include "tests/search/search_test_support.hpp"
#include "widgets/gv_table_view_button.hpp"

namespace {

using platform::IndexPath;

// Keeps the words handed over in their order and counts the cancels, so a test can compare the
// whole sequence at once.
class CatalogueListener : public AllCategoryViewControllerDelegate {
 public:
  void allCategoryViewControllerDidSelectCategory(AllCategoryViewController&, const std::string& word) override {
    words.push_back(word);
  }
  void allCategoryViewControllerDidCancel(AllCategoryViewController&) override { ++cancels; }
  std::vector<std::string> words;
  int cancels = 0;
};

TEST(AllCategories, OneGroupOpenAtATime) {
  auto screen = std::make_shared<AllCategoryViewController>();
  screen->view()->setFrame(platform::Rect(0, 0, 320, 460));
  platform::TableView& table = *screen->tableView();
  EXPECT_EQ(screen->title(), "全部分类");
  ASSERT_EQ(screen->numberOfSectionsInTableView(table), 5);
  // Each tap, then the open group (-1: none) and the rows of the five sections.
  struct Step {
    int tap;
    int open;
  };
  // Tapping a closed group closes the open one and opens the tapped one in the same step, as from
  // 2 to 0; tapping the open group closes it and leaves none open, as with the second 4. The steps
  // go both up and down the list, so the row removed lies sometimes before and sometimes after the
  // row inserted.
  for (const Step& step : {Step{2, 2}, Step{0, 0}, Step{4, 4}, Step{4, -1}, Step{1, 1}, Step{3, 3}, Step{3, -1}}) {
    screen->handleSectionButton(step.tap);
    EXPECT_FALSE(table.lastUpdateError()) << "the rows inserted and deleted agree with the counts";
    EXPECT_EQ(screen->selectedSection(), step.open) << "tap " << step.tap;
    for (int section = 0; section < 5; ++section) {
      // An open group has a single row however many words it holds, since all its words are
      // buttons in one cell.
      const int rows = section == step.open ? 1 : 0;
      EXPECT_EQ(table.numberOfRowsInSection(section), rows) << "tap " << step.tap << ", section " << section;
      // The open state is kept in two places, selectedSection and the isOpen flag of each group;
      // they have to change together.
      EXPECT_EQ(screen->content()[size_t(section)].isOpen, rows == 1);
    }
  }
}

TEST(AllCategories, AWordGoesToTheDelegateAndCancelTellsIt) {
  auto listener = std::make_shared<CatalogueListener>();
  auto screen = std::make_shared<AllCategoryViewController>();
  screen->setDelegate(listener);
  screen->view()->setFrame(platform::Rect(0, 0, 320, 460));
  screen->handleSectionButton(4);  // 生活服务, whose eleventh word is "ATM"
  platform::TableView& table = *screen->tableView();
  // Lays the table out after the tap, so that the row just opened has a cell to ask for.
  table.layoutIfNeeded();
  auto cell = table.cellForRowAtIndexPath(IndexPath::forRow(0, 4));
  ASSERT_TRUE(cell);
  std::vector<platform::Button*> words;
  // The buttons are collected in the order in which they were added, which is the order of the
  // words; the indexes 10 and 7 below rely on it.
  for (const auto& view : cell->contentView().subviews()) {
    if (auto* button = dynamic_cast<platform::Button*>(view.get())) words.push_back(button);
  }
  // Fatal on purpose: the lines below index into the vector.
  ASSERT_EQ(words.size(), 16u);
  EXPECT_EQ(words[10]->currentTitle(), "ATM");
  words[10]->setTitle("ATM取款机", platform::ControlStateNormal);  // a longer title is handed over as "ATM"
  words[10]->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
  words[7]->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
  EXPECT_EQ(listener->words, (std::vector<std::string>{"ATM", "药店"}));
  // Choosing a word starts the spinner, and the notification of changed results stops it; the
  // screen needs no call from its delegate for that.
  EXPECT_TRUE(screen->activityIndicator()->isAnimating());
  platform::NotificationCenter::defaultCenter().post(GVPOIResultChangedNotification);
  EXPECT_FALSE(screen->activityIndicator()->isAnimating());
  // Words on the same line share their y, so the number of different values is the number of
  // lines.
  std::set<double> lines;
  for (const auto* word : words) lines.insert(word->frame().y());
  EXPECT_GE(lines.size(), 2u);
  // Each line takes 34 points and the row has 20 more: two lines give 88, three give 122.
  EXPECT_EQ(*screen->tableViewHeightForRowAtIndexPath(table, IndexPath::forRow(0, 4)), 34.0 * double(lines.size()) + 20)
      << "the row is as high as its lines of words";
  screen->handleCancelButton();
  EXPECT_EQ(listener->cancels, 1);
}

TEST(AllCategories, WithoutADelegateCancelPopsAPushedScreen) {
  auto screen = std::make_shared<AllCategoryViewController>();
  screen->setBackButtonName("返回");
  auto navigation = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
  // The stack already holds a root controller, so it has two entries now, and one entry after the
  // cancel means that this screen was popped.
  navigation->pushViewController(screen, false);
  screen->handleCancelButton();
  EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

// Records the item's own text, which is the word to search for and can be longer than the caption
// on its button.
class StripListener : public CategoryViewControllerDelegate {
 public:
  void categoryViewControllerCategoryItemDidSelect(CategoryViewController&,
                                                   const std::shared_ptr<POISearchCategoryCellItem>& item) override {
    chosen.push_back(item->text());
  }
  void categoryViewControllerWillBeginDragging(CategoryViewController&) override { ++drags; }
  std::vector<std::string> chosen;
  int drags = 0;
};

// Picks the item buttons out by type, so other views in the cell are not counted. The pointers are
// owned by the cell's view tree and are good only until the cell drops these buttons, as it may
// when it is reused.
std::vector<GVTableViewButton*> itemButtons(platform::TableViewCell& cell) {
  std::vector<GVTableViewButton*> buttons;
  for (const auto& view : cell.contentView().subviews()) {
    if (auto* button = dynamic_cast<GVTableViewButton*>(view.get())) buttons.push_back(button);
  }
  return buttons;
}

TEST(QuickStrip, RowsOfFiveWithCaptionsAndTheChosenItem) {
  auto listener = std::make_shared<StripListener>();
  auto strip = std::make_shared<CategoryViewController>();
  strip->setDelegate(listener);
  strip->loadData();
  strip->view()->setFrame(platform::Rect(0, 0, 320, 240));
  platform::TableView& table = *strip->tableView();
  ASSERT_EQ(strip->tableViewNumberOfRowsInSection(table, 0), 4);
  // Asks the screen for the cell directly, so the row does not have to be visible in the table.
  auto first = strip->tableViewCellForRowAtIndexPath(table, IndexPath::forRow(0, 0));
  auto buttons = itemButtons(*first);
  ASSERT_EQ(buttons.size(), 5u);
  // On a width of 320 the five centres run from 40 to 280, which is a step of 60 between columns.
  EXPECT_DOUBLE_EQ(buttons[0]->center().x, 40);
  EXPECT_DOUBLE_EQ(buttons[4]->center().x, 280);
  EXPECT_DOUBLE_EQ(buttons[3]->center().y, 30);
  // The caption is expected as the last subview of the button; a view added after it would break
  // this lookup.
  auto* caption = dynamic_cast<platform::Label*>(buttons[3]->subviews().back().get());
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->text(), "火车票");
  buttons[3]->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
  EXPECT_EQ(listener->chosen, std::vector<std::string>{"火车票代售点"}) << "the item, not its caption";

  // Seventeen items: the last row shows two and leaves three columns empty; a cell reused for it
  // loses the five buttons of its earlier row.
  auto items = strip->categoryItems();
  // The list is a copy, so the strip sees the shorter one only through setCategoryItems. Three
  // full rows take 15 of the 17 items, which leaves two for the fourth row.
  items.resize(17);
  strip->setCategoryItems(items);
  EXPECT_EQ(strip->tableViewNumberOfRowsInSection(table, 0), 4);
  first->prepareForReuse();
  table.reloadData();
  auto last = strip->tableViewCellForRowAtIndexPath(table, IndexPath::forRow(3, 0));
  EXPECT_EQ(itemButtons(*last).size(), 2u);
  strip->scrollViewWillBeginDragging(table);
  EXPECT_EQ(listener->drags, 1);
}

// The answer to the first question decides whether the screen finishes once a search has begun. It
// is false unless a test changes it; the two other calls are recorded by name in order.
class CircumListener : public CircumViewControllerDelegate {
 public:
  bool cirumViewControllerShouldFinishAfterSearchBegan(CircumViewController&) override { return finishAfterBegin; }
  void cirumViewControllerDidFinish(CircumViewController&) override { events.push_back("finish"); }
  void cirumViewControllerDidCancel(CircumViewController&) override { events.push_back("cancel"); }
  bool finishAfterBegin = false;
  std::vector<std::string> events;
};

// Puts the screen on a navigation stack above an empty root: two controllers mean it is still
// there, one means it was popped. The nearby history is written below the sandbox, so each test
// works on its own file location. Setting the frame already loads the view, so a centre set in a
// test body arrives after loading; a test that needs the other order makes its own screen.
class CircumScreen : public search_test::SearchFixture {
 protected:
  CircumScreen() {
    history = std::make_shared<GVCircumDataManager>(sandbox.root() / "circumhistory.dat");
    screen = CircumViewController::create(manager, history);
    navigation = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    navigation->pushViewController(screen, false);
    screen->view()->setFrame(platform::Rect(0, 0, 320, 460));
  }
  std::shared_ptr<GVCircumDataManager> history;
  std::shared_ptr<CircumViewController> screen;
  std::shared_ptr<platform::NavigationController> navigation;
};

// The bar's controller exists by the time the centre is set, so the screen has to pass the centre
// on instead of just keeping it for the loading of its view.
TEST_F(CircumScreen, TheCentreReachesTheBarEvenAfterLoading) {
  auto centre = search_test::placeAt(13050000, 3745000, "合肥站");
  screen->setCenterPOI(centre);
  EXPECT_EQ(screen->poiSearchController()->centrePOI(), centre);
  EXPECT_TRUE(screen->poiSearchController()->isFromCircum());
  EXPECT_TRUE(screen->isCircumSearchScreen());
  EXPECT_EQ(screen->poiSearchController()->mode(), POISearchModeInputEmpty);
}

// The banner between the bar and the pane names the centre, as the nearby page's header does.
TEST_F(CircumScreen, TheBannerNamesTheCentre) {
  struct Case {
    const char* name;
    const char* searchText;
  };
  // The banner reads as one sentence made of three labels: 在“, the name, and the rest. A name that
  // already ends in 附近 gets the rest without that word, so it reads 在“长江路附近”搜索 and does not say it
  // twice.
  const Case cases[] = {{"合肥站", "”附近搜索"}, {"长江路附近", "”搜索"}};
  for (const Case& c : cases) {
    // A new screen for each name, with the centre set before the view is first asked for. This
    // covers the order that the fixture's own screen cannot.
    auto circum = CircumViewController::create(manager, history);
    circum->setCenterPOI(search_test::placeAt(13050000, 3745000, c.name));
    circum->view()->setFrame(platform::Rect(0, 0, 320, 460));
    const AroundTitle& title = circum->poiSearchController()->aroundTitle();
    ASSERT_NE(title.aroundObject, nullptr);
    EXPECT_EQ(title.prefix->text(), "在“");
    EXPECT_EQ(title.aroundObject->text(), c.name);
    EXPECT_EQ(title.searchLabel->text(), c.searchText) << c.name;
    EXPECT_FALSE(title.aroundObject->isHidden());
    platform::View* banner = circum->poiSearchController()->bannerView();
    EXPECT_EQ(title.aroundObject->superview(), banner);
    EXPECT_EQ(banner->superview(), circum->view().get()) << "on the screen, under the bar";
    EXPECT_DOUBLE_EQ(banner->frame().height(), POISearchController::kAroundBannerHeight);
    // The pane's top is tied to the banner's lower edge, so a change of the banner's height has to
    // move the pane as well.
    EXPECT_DOUBLE_EQ(circum->poiSearchController()->containerView()->frame().y(), banner->frame().maxY())
        << "the pane starts under the banner";
  }
}

// Without a delegate nobody can ask for the screen to finish, so it stays on the stack and waits
// for the notification of results to stop the spinner.
TEST_F(CircumScreen, WithoutADelegateOnlyTheSpinnerTurns) {
  screen->setCenterPOI(search_test::placeAt(13050000, 3745000, "合肥站"));
  screen->handleSearchDidBegin();
  EXPECT_TRUE(screen->activityIndicatorView()->isAnimating());
  platform::NotificationCenter::defaultCenter().post(GVPOIResultChangedNotification);
  EXPECT_FALSE(screen->activityIndicatorView()->isAnimating());
  EXPECT_EQ(navigation->viewControllers().size(), 2u);
}

TEST_F(CircumScreen, ADelegateMayFinishTheScreen) {
  auto listener = std::make_shared<CircumListener>();
  listener->finishAfterBegin = true;
  screen->setDelegate(listener);
  // Stands for a screen opened above this one. Without it the pop could not be seen, since the
  // nearby screen would be on top before and after.
  navigation->pushViewController(std::make_shared<platform::ViewController>(), false);
  screen->handleSearchDidBegin();
  // A delegate that answers true gets the finish call in the same handleSearchDidBegin. The screen
  // goes back to itself and does not remove itself, and no spinner is left turning.
  EXPECT_EQ(listener->events, std::vector<std::string>{"finish"});
  EXPECT_EQ(navigation->topViewController(), screen.get()) << "popped back to the screen";
  EXPECT_FALSE(screen->activityIndicatorView()->isAnimating());
}

// The map of a nearby search: the card strip is reset before the first result is focused, so the
// focused result's card is not emptied right after it opens.
TEST_F(CircumScreen, TheMapAroundSearchResetsTheCardsBeforeFocusing) {
  screen->setCenterPOI(search_test::placeAt(13050000, 3745000, "合肥站"));
  // The search sets the word and the centre in the manager; its request is then cancelled, and the
  // answer is fed in by hand through deliver. The map below has one result to focus.
  manager->poiSearch("药店", screen->centerPOI(), 0, true, delegate);
  manager->cancel();
  deliver(R"({"info":{"type":6,"error":0,"isshowmap":1,"rnum":1,"total":1},"detail":{"pois":[)"
          R"({"uid":"p0","name":"药店0","addr":"长江路","pointx":13050000,"pointy":3745000}]}})");
  std::vector<std::string> posted;
  auto& center = platform::NotificationCenter::defaultCenter();
  std::vector<platform::ObserverToken> tokens;
  // The observers are added after the search, so nothing posted during it is counted. The name is
  // captured by value because the loop variable changes with each turn.
  for (std::string_view name : {"GVResetPOIMiniDetailNotification", "GVFocusAnnotationNotification"}) {
    tokens.push_back(center.addObserver(name, [&posted, name](const platform::Notification&) { posted.emplace_back(name); }));
  }
  screen->poiSearchController()->handleShowMapAroundSearch();
  // The vectors are compared as a whole, so the order matters and a repeated reset would fail too.
  // A reset after the focus would empty the strip's list of places again.
  EXPECT_EQ(posted, (std::vector<std::string>{"GVResetPOIMiniDetailNotification", "GVFocusAnnotationNotification"}));
}

// A typed word and a picked place go into the same list, the newest first, so the place added last
// is at index 0. With no delegate set, cancelling pops the screen and leaves the root alone.
TEST_F(CircumScreen, WordsAndPicksGoToTheNearbyHistoryAndCancelPops) {
  screen->circumHistoryAddKeyword("火锅");
  auto picked = GVPointInfo::initWithName("合肥站", {1, 2});
  screen->circumHistoryAddPointInfo(picked);
  ASSERT_EQ(history->keywords().size(), 2u);
  EXPECT_EQ(history->keywords()[0]->name(), "合肥站");
  screen->handleSearchCanceled();
  EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

}  // namespace
