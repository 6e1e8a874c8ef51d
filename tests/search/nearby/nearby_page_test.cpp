// The nearby page over a place-search manager of its own: the header's centre name, the grid's
// rows and words, a tapped word searched around the centre, where its answer goes (the list, the
// map, nothing) whether another screen lies over the page or the page has left, and leaving it.
#include <gtest/gtest.h>

#include "markers/gv_focus_annotation.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "search/bar/poi_search_controller.hpp"
#include "search/main_screen_notifications.hpp"
#include "search/map_search_around_title.hpp"
#include "search/nearby/gv_near_by_main_page_view_controller.hpp"
#include "search/results/poi_search_result_list_controller.hpp"
#include "tests/search/search_test_support.hpp"

namespace {

using platform::Value;


// Builds a place answer whose "isshowmap" decides between map and list. With count 2 the places
// are p0 and p1, divided by one comma; with 0 the "pois" list is empty and both totals are 0. All
// places share one point, since the tests only look at where the answer leads.
std::string placesAnswer(int count, bool onMap) {
  std::string pois;
  for (int i = 0; i < count; ++i) {
    if (i) pois += ",";
    pois += R"({"uid":"p)" + std::to_string(i) + R"(","name":"药店)" + std::to_string(i) +
            R"(","addr":"长江路","pointx":13050000,"pointy":3745000})";
  }
  return R"({"info":{"type":6,"error":0,"isshowmap":)" + std::string(onMap ? "1" : "0") + R"(,"rnum":)" +
         std::to_string(count) + R"(,"total":)" + std::to_string(count) + R"(},"detail":{"pois":[)" + pois + "]}}";
}

class JumpRecorder : public GVNearbyJumpSource {
 public:
  void jumpingBack() override { ++calls; }
  int calls = 0;
};

// Gathers everything the page sets off outside itself, notifications and title refreshes alike, as
// lines in one events list. The tests can therefore check the order across both kinds. The
// manager, the sandbox and deliver() come from the base fixture.
class NearbyPage : public search_test::SearchFixture {
 protected:
  NearbyPage() {
    // Points the searches at the local machine, so that a request started by a tap never reaches a
    // real service. The answers are handed in through deliver().
    platform::Settings::shared().setOverrideForTesting("RouteServiceServer", Value("http://127.0.0.1:1/"));
    const auto document = sandbox.root() / "circum_category.json";
    // The document has no categories, yet the grid below shows five groups, so the grid does not
    // depend on it.
    EXPECT_TRUE(platform::writeFileAtomically(document, std::string(R"({"version": 1, "categoty": []})")).ok());
    categories = std::make_shared<GVCircumJson>(sandbox.root() / "downloads", document);
    auto& center = platform::NotificationCenter::defaultCenter();
    for (std::string_view name :
         {GVSetBaseViewModeNotification, GVWipeUpAllAnnotationsNotification, GVFocusAnnotationNotification}) {
      observers.push_back(center.addObserver(name, [this](const platform::Notification& n) {
        std::string line(n.name);
        // The pointer form of any_cast gives null for any other type instead of throwing. A
        // notification carrying an int gets it appended, as in "GVSetBaseViewModeNotification 7";
        // the others are recorded by name alone.
        if (const auto* mode = std::any_cast<int>(&n.object)) line += " " + std::to_string(*mode);
        events.push_back(line);
      }));
    }
    MapSearchAroundTitle::setRefresher([this](bool showList) {
      events.push_back(std::string("search-around title") + (showList ? " YES" : " NO"));
    });
  }
  ~NearbyPage() override {
    // The refresher is static and holds this fixture's pointer, so it has to be replaced before
    // the fixture is gone.
    MapSearchAroundTitle::setRefresher({});
    // Ends a search that a test left running.
    manager->cancel();
    platform::Settings::shared().setOverrideForTesting("RouteServiceServer", Value());
  }
  // The page around a centre of that name, shown on a stack under a root screen.
  void open(const std::optional<std::string>& centreName) {
    page = GVNearByMainPageViewController::create(manager, categories);
    // Without a name the page gets no centre at all, which is a different case from a centre with
    // an empty name.
    if (centreName) page->setCenterPOI(search_test::placeAt(13050000, 3745000, *centreName));
    page->setJumpFrom(jump);
    // The plain screen underneath gives the page something to go back to. After open() the stack
    // holds two screens, and the depths expected below count from there.
    navigation = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    navigation->view()->setFrame(platform::Rect(0, 0, 320, 460));
    navigation->pushViewController(page, false);
    // The width of 320 is what the header's limit is worked out from: 320 - 140 leaves 180 for the
    // centre's name.
    page->view()->setFrame(platform::Rect(0, 0, 320, 460));
  }
  bool hasEvent(const std::string& line) const { return std::find(events.begin(), events.end(), line) != events.end(); }

  std::shared_ptr<GVCircumJson> categories;
  std::shared_ptr<GVNearByMainPageViewController> page;
  std::shared_ptr<platform::NavigationController> navigation;
  // One recorder serves every page a test opens, so its count adds up over repeated calls of
  // open().
  std::shared_ptr<JumpRecorder> jump = std::make_shared<JumpRecorder>();
};

TEST_F(NearbyPage, TheHeaderNamesTheCentre) {
  struct Case {
    std::optional<std::string> name;  // nothing: no centre
    const char* searchText;           // what follows the name
    bool cut;                         // the name is wider than the page allows
  };
  // A name that already ends in 附近 is followed by 搜索 alone, so that the word doesn't appear twice.
  // In the last case that ending is lost when the long name is cut, so the full 附近搜索 comes back.
  // Without a centre the name is empty and the short form is used.
  const Case cases[] = {
      {"我的位置", "”附近搜索", false},
      {"长江路附近", "”搜索", false},
      {std::nullopt, "”搜索", false},
      {std::string(40, 'W'), "”附近搜索", true},
      {std::string(40, 'W') + "附近", "”附近搜索", true},
  };
  for (const Case& c : cases) {
    open(c.name);
    EXPECT_EQ(page->searchLabel()->text(), c.searchText) << c.name.value_or("no centre");
    EXPECT_EQ(page->aroundObject()->text(), c.name.value_or(""));
    EXPECT_DOUBLE_EQ(page->maxCircumLength(), 320 - 140);
    const platform::Rect around = page->aroundObject()->frame();
    EXPECT_LE(around.width(), page->maxCircumLength());
    // A name that is cut fills exactly the 180 points allowed, and one that fits stays narrower.
    // Equality therefore tells the two apart.
    EXPECT_EQ(around.width() == page->maxCircumLength(), c.cut) << c.name.value_or("no centre");
    // The second label follows the width the name really takes, ten points after it, and not a
    // fixed place.
    EXPECT_DOUBLE_EQ(page->searchLabel()->frame().x(), around.x() + around.width() + 10);
  }
}

TEST_F(NearbyPage, TheGridHasTheFiveGroupsAndAWordSearchesAroundTheCentre) {
  open("我的位置");
  platform::TableView& table = *page->categoryTable();
  // Three lines of words make a row of 175 and two lines one of 131. The six words of the fourth
  // group fill two lines of three, hence 131.
  const double heights[] = {175, 131, 175, 131, 175};
  ASSERT_EQ(page->tableViewNumberOfRowsInSection(table, 0), 5);
  for (int row = 0; row < 5; ++row) {
    EXPECT_EQ(page->tableViewHeightForRowAtIndexPath(table, platform::IndexPath::forRow(row, 0)), heights[row]);
  }
  table.setFrame(platform::Rect(0, 48, 320, 2000));  // every row on screen
  // Lays the rows out now, before their buttons are looked up. Together they are 787 points high,
  // so the frame of 2000 holds them all.
  table.layoutIfNeeded();
  // A tag is the group times 100 plus the word, both counted from 1, so 503 is the third word of
  // the fifth group.
  platform::Button* button = page->wordButton(503);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->currentTitle(), "药店");
  ASSERT_NE(page->wordButton(101), nullptr);
  EXPECT_EQ(page->wordButton(101)->currentTitle(), "美食");
  EXPECT_EQ(page->wordButton(407), nullptr) << "the transport group has six words";
  ASSERT_NE(page->wordButton(406), nullptr);
  EXPECT_EQ(page->wordButton(406)->currentTitle(), "长途车站");

  // Sends the event a finger lifted inside the button would send, so the way from the button to
  // the search is tested too, not just doSearchAround().
  button->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
  EXPECT_TRUE(page->didBeginSearch());
  EXPECT_TRUE(manager->isFromCircum());
  EXPECT_EQ(manager->searchKeyword(), "药店");
  ASSERT_TRUE(manager->centrePOI());
  EXPECT_EQ(manager->centrePOI()->name(), "我的位置");
  // -1 means that no entry of the full category list is chosen; the word came from the grid.
  EXPECT_EQ(manager->allCategorySelectedIndex(), -1);
  // The manager reports to its delegate, so the page has to be in that place for the answer to
  // come back to it.
  EXPECT_EQ(manager->delegate().get(), page.get());
  ASSERT_NE(page->toastView(), nullptr) << "\"正在搜索…\" while it runs";
}

TEST_F(NearbyPage, WhereAnAnswerGoes) {
  // Before is the state of the stack when the answer arrives, and After is what the answer may
  // cause. The cases pair list and map answers with each state.
  enum class Before { PageOnTop, ScreenOverPage, PageLeft };
  enum class After { List, Map, Nothing };
  struct Case {
    const char* what;
    int places;
    bool onMap;
    Before before;
    After after;
  };
  const Case cases[] = {
      {"a list answer", 3, false, Before::PageOnTop, After::List},
      {"a list answer under another screen", 3, false, Before::ScreenOverPage, After::List},
      {"a list answer after the page left", 3, false, Before::PageLeft, After::Nothing},
      {"a map answer", 3, true, Before::PageOnTop, After::Map},
      {"a map answer under another screen", 3, true, Before::ScreenOverPage, After::Map},
      {"a map answer after the page left", 3, true, Before::PageLeft, After::Nothing},
      {"nothing found", 0, false, Before::PageOnTop, After::Nothing},
  };
  for (const Case& c : cases) {
    open("我的位置");
    page->doSearchAround("药店");
    // doSearchAround() puts page and manager into the state of a running search. Cancelling then
    // drops the real request, so the only answer is the one given to deliver().
    manager->cancel();
    if (c.before == Before::ScreenOverPage) navigation->pushViewController(std::make_shared<platform::ViewController>(), false);
    // The page is off the stack here, but the fixture still holds it. It is the page's place on
    // the stack, not its lifetime, that has to keep the answer from acting.
    if (c.before == Before::PageLeft) navigation->popToRootViewControllerAnimated(false);
    // Taken after the stack has been arranged: 2 with the page on top, 3 with a screen over it and
    // 1 once it has left.
    const size_t depth = navigation->viewControllers().size();
    // Drops what opening the page and starting the search recorded, so only the effects of the
    // answer are compared.
    events.clear();
    deliver(placesAnswer(c.places, c.onMap));
    // The progress message goes in every case, even when nothing was found or the page has left.
    EXPECT_EQ(page->toastView(), nullptr) << c.what;
    const auto& stack = navigation->viewControllers();
    switch (c.after) {
      case After::List:
        // Three in both cases: root, page and list. The screen that lay over the page is removed
        // first, or there would be four.
        ASSERT_EQ(stack.size(), 3u) << c.what;
        EXPECT_EQ(stack[1], page) << c.what << ": the list lies on the page";
        EXPECT_TRUE(dynamic_cast<POISearchResultListController*>(stack[2].get())) << c.what;
        break;
      case After::Map:
        EXPECT_EQ(stack.back(), page) << c.what << ": back on the page before the map comes forward";
        // The map comes up in search-around mode with its bar named after the search and offering the list.
        EXPECT_EQ(only({"search-around title", "GVSetBaseViewModeNotification", GVFocusAnnotationNotification}),
                  (std::vector<std::string>{"GVSetBaseViewModeNotification 7", "search-around title YES",
                                            std::string(GVFocusAnnotationNotification)}))
            << c.what;
        break;
      case After::Nothing:
        // Compared with the depth before the answer, since an untouched stack is 2 deep when
        // nothing is found and 1 when the page has left.
        EXPECT_EQ(stack.size(), depth) << c.what;
        EXPECT_FALSE(hasEvent("GVSetBaseViewModeNotification 7")) << c.what;
        EXPECT_FALSE(hasEvent("search-around title YES")) << c.what;
        break;
    }
  }
}

TEST_F(NearbyPage, LeavingResetsTheMapOnlyAfterASearch) {
  open("我的位置");
  // No search has begun, so the map is left as it is, with neither its annotations wiped nor its
  // mode set. The jump source is told all the same.
  page->handleBackButton();
  EXPECT_FALSE(hasEvent(std::string(GVWipeUpAllAnnotationsNotification)));
  EXPECT_FALSE(hasEvent("GVSetBaseViewModeNotification 1"));
  EXPECT_EQ(jump->calls, 1) << "the discover page hears of it";
  EXPECT_EQ(navigation->viewControllers().size(), 1u);

  open("我的位置");
  page->doSearchAround("药店");
  // The events of the first page are not cleared, but it was just checked that it caused neither
  // of the two looked for here. Both must come from this second page.
  page->handleBackButton();
  EXPECT_TRUE(hasEvent(std::string(GVWipeUpAllAnnotationsNotification)));
  EXPECT_TRUE(hasEvent("GVSetBaseViewModeNotification 1"));
  EXPECT_FALSE(manager->isFromCircum());
  // The manager lets go of the page, so an answer that arrives later finds no page to act on.
  EXPECT_EQ(manager->delegate(), nullptr);
  EXPECT_EQ(jump->calls, 2);

  open("我的位置");
  // The page listens for the notification itself. Nothing was started through this page, yet
  // leaving it will now count as leaving after a search.
  platform::NotificationCenter::defaultCenter().post(GVSearchDidBeginNotification);
  EXPECT_TRUE(page->didBeginSearch()) << "a search begun elsewhere counts too";
}

TEST_F(NearbyPage, MoreModeHandsTheWordToTheSearchBar) {
  // Notes each pick as a line and adds " nearby" when the flag says the nearby page sent it.
  // std::get throws if the item holds something other than a string, so a wrong kind of item fails
  // the test.
  class Picks : public GVCommonlayViewDelegate {
   public:
    void didSelectItemFrom(const CommonItem& item, bool fromNearbyPage) override {
      words.push_back(std::get<std::string>(item) + (fromNearbyPage ? " nearby" : ""));
    }
    void commonlyViewControllerWillBeginDragging() override {}
    void upText(const std::string&) override {}
    std::vector<std::string> words;
  };
  auto picks = std::make_shared<Picks>();
  page = GVNearByMainPageViewController::create(manager, categories);
  // The mode and both delegates are set before the page goes onto a stack or its view is asked
  // for. The title and the hidden header are then checked on a page that was in this mode from the
  // start.
  page->setIsPoiMode(true);
  page->setPoiDelegate(picks);
  page->setSearchDelegate(delegate);
  // The page is the root of the stack here, with no screen beneath it.
  navigation = std::make_shared<platform::NavigationController>(page);
  page->view()->setFrame(platform::Rect(0, 0, 320, 460));
  EXPECT_TRUE(page->userlocationView()->isHidden());
  EXPECT_EQ(page->navigationBar()->title(), "更多");
  page->categoryTable()->setFrame(platform::Rect(0, 48, 320, 2000));
  page->categoryTable()->layoutIfNeeded();
  ASSERT_NE(page->wordButton(201), nullptr);
  page->wordButton(201)->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
  // Comparing the whole list shows that one tap reports exactly one pick.
  EXPECT_EQ(picks->words, std::vector<std::string>{"酒店 nearby"});
  EXPECT_EQ(manager->searchKeyword(), "酒店");
  EXPECT_FALSE(manager->isFromCircum()) << "searched in the city";
  // In this mode the answer goes to the search delegate handed to the page and not to the page
  // itself, which is why the page shows no progress message either.
  EXPECT_EQ(manager->delegate(), delegate);
  EXPECT_EQ(page->toastView(), nullptr);
}

}  // namespace

namespace {

TEST_F(NearbyPage, TheHeaderGetsItsBackgroundOnceRowsSlideUnderIt) {
  open("我的位置");
  platform::TableView& table = *page->categoryTable();
  struct Step {
    double offsetY;
    bool background;
  };
  // At rest the offset is -28, and the background shows only above that: -10 shows it, while -28
  // and the pulled-down -60 hide it. Going back to -28 after 120 checks that it is hidden again
  // and not just switched on once.
  for (const Step& step : {Step{-28, false}, Step{-10, true}, Step{120, true}, Step{-28, false}, Step{-60, false}}) {
    table.setContentOffset(platform::Point{0, step.offsetY});
    // Calls the scroll handler directly after moving the table, so the check doesn't depend on the
    // table reporting the change itself.
    page->scrollViewDidScroll(table);
    EXPECT_EQ(!page->userlocationBack()->isHidden(), step.background) << step.offsetY;
  }
}

}  // namespace
