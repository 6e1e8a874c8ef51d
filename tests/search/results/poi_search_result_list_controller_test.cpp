// The result list over a place-search manager of its own: first against the real vurnmap-service
// (paging through "美食", the filters and the fields they send), then with answers handed to the
// manager directly (bus lines, folds, bad pages and failed requests, where a tapped place goes).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/gv_connection_pool.hpp"
#include "markers/gv_focus_annotation.hpp"
#include "markers/gv_mini_callout_view.hpp"
#include "markers/gv_place_annotation.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "search/map_search_around_title.hpp"
#include "search/results/poi_result_row_cell.hpp"
#include "search/results/poi_search_result_list_controller.hpp"
#include "widgets/gv_user_action_statistics.hpp"
#include "tests/search/search_test_support.hpp"
#include "tests/support/service_process.hpp"

namespace {

using platform::IndexPath;
using platform::Value;
using result_list::FilterKind;

// A page of `count` places numbered from `first`, of `total` in all.
std::string pageAnswer(int first, int count, int total, const std::string& extraInfo = "",
                       const std::string& extraDetail = "") {
  // Builds the places with running numbers: first 11 and count 2 give p11 and p12, named 酒店11 and
  // 酒店12. A count of 0 gives a valid answer with an empty list.
  std::string pois;
  for (int i = 0; i < count; ++i) {
    if (i) pois += ",";
    pois += R"({"uid":"p)" + std::to_string(first + i) + R"(","name":"酒店)" + std::to_string(first + i) +
            R"(","addr":"长江路","pointx":13050000,"pointy":3745000})";
  }
  // The extra parts are pasted inside "info" and after "pois", so a part that is not empty has to
  // start with a comma.
  return R"({"info":{"type":6,"error":0,"marks":1,"rnum":)" + std::to_string(count) + R"(,"total":)" +
         std::to_string(total) + extraInfo + R"(},"detail":{"pois":[)" + pois + "]" + extraDetail + "}}";
}

// Two ways lead an answer to the list: the network, which fails here, or deliver(), which hands it
// to the manager. Most tests start a request, cancel it and deliver a text of their own, so they
// depend on no server.
class ResultList : public search_test::SearchFixture {
 protected:
  ResultList() {
    // Nothing listens here: a request that reaches the network fails at once.
    platform::Settings::shared().setOverrideForTesting("RouteServiceServer", Value("http://127.0.0.1:1/"));
    visibleRect = search_test::clientRectOf(13040000, 3755000, 13065000, 3735000);
  }
  ~ResultList() override {
    // Ends a request still under way before the address is reset, so that none reaches into the
    // next test.
    manager->cancel();
    platform::Settings::shared().setOverrideForTesting("RouteServiceServer", Value());
  }

  // The list opened over the manager's current answer, on a navigation stack under a root screen.
  void open(bool around = false, bool backward = false) {
    // The back name and both flags are set before the push, because the list reports its filter
    // labels to the search-around bar while it opens, and what it reports depends on them.
    list = std::make_shared<POISearchResultListController>(manager);
    list->setBackButtonName("返回");
    list->setIsAroundSearchResult(around);
    list->setIsBackwardFocusPOI(backward);
    // The bare controller is the root screen. With the list pushed the stack holds two, so a count
    // of 1 in the tests means the list was popped.
    navigation = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    navigation->view()->setFrame(platform::Rect(0, 0, 320, 460));
    navigation->pushViewController(list, false);
    list->view()->setFrame(platform::Rect(0, 0, 320, 460));
    // From here on the manager reports to the list and not to the fixture's delegate, until a new
    // search names another one.
    manager->setDelegate(list);
  }
  // The search is started so that the manager holds the keyword and a first page to fill, then its
  // request is cancelled and the text delivered in its place. The search names the fixture's
  // delegate, so a list that is already open must be told by hand with handlePOIResultChanged().
  void firstPage(const std::string& answer) {
    manager->poiSearch("酒店", nullptr, 0, true, delegate);
    manager->cancel();
    deliver(answer);
  }
  // Section 0 holds the bus lines, section 1 the places.
  int rows(int section) { return list->tableViewNumberOfRowsInSection(*list->resultView(), section); }
  std::vector<std::string> shownNames() {
    std::vector<std::string> names;
    for (const auto& place : list->onePagePOIs()) names.push_back(place->name());
    return names;
  }
  // Returns false if requests are still in the pool when the time runs out. It says nothing about
  // whether they succeeded.
  bool waitForRequestsToEnd() {
    return platform::RunLoop::main().runUntil([] { return GVConnectionPool::defaultConnectionPool().tasks().empty(); }, 10);
  }

  std::shared_ptr<POISearchResultListController> list;
  std::shared_ptr<platform::NavigationController> navigation;
};

TEST_F(ResultList, PagesWithLabelAndButtonsAndBusLinesOnlyOnTheFirstPage) {
  // Twelve places at ten a page make two pages. The line total of 7 is more than the two lines
  // sent, and the label must show the total.
  firstPage(pageAnswer(1, 10, 12, R"(,"linetotal":7)",
                       R"(,"lines":[{"uid":"l1","name":"1路","from":"火车站","to":"大学城"},{"uid":"l2","name":"2路","CO":"1"}])"));
  open();
  EXPECT_EQ(list->pageIndicator()->text(), "1/2");
  EXPECT_TRUE(list->prevPageButton()->isHidden());
  EXPECT_FALSE(list->nextPageButton()->isHidden());
  // Two lines and the more-lines row.
  EXPECT_EQ(rows(0), 3);
  EXPECT_EQ(list->lineCountLabel()->text(), "7");
  EXPECT_DOUBLE_EQ(list->lineCountLabel()->frame().width(), 16);  // a third of its 48 points
  auto line = list->tableViewCellForRowAtIndexPath(*list->resultView(), IndexPath::forRow(0, 0));
  EXPECT_EQ(line->textLabel().text(), "1路");
  ASSERT_NE(line->detailTextLabel(), nullptr);
  EXPECT_EQ(line->detailTextLabel()->text(), "火车站 - 大学城");
  EXPECT_EQ(list->tableViewCellForRowAtIndexPath(*list->resultView(), IndexPath::forRow(2, 0)).get(),
            list->buslineInjectionCell());

  // Page 2 is asked for; the answer replaces the page.
  list->clickNextPageButton();
  EXPECT_TRUE(list->waitingView()->isAnimating());
  // The request is dropped and its answer delivered by hand; the manager still takes it as page 2.
  manager->cancel();
  deliver(pageAnswer(11, 2, 12));
  EXPECT_FALSE(list->waitingView()->isAnimating());
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"酒店11", "酒店12"}));
  EXPECT_EQ(list->pageIndicator()->text(), "2/2");
  EXPECT_FALSE(list->prevPageButton()->isHidden());
  EXPECT_TRUE(list->nextPageButton()->isHidden());
  // The second answer carries no lines, so the section is empty, although page 1 had three rows.
  EXPECT_EQ(rows(0), 0);
  // Two rows leave room: the page controls float at the bottom, 60 points high.
  EXPECT_EQ(list->pageCtrlCell()->superview(), list->view().get());
  // The view is 460 high and the controls 60, so they begin at 400.
  EXPECT_EQ(list->pageCtrlCell()->frame(), platform::Rect(0, 400, 320, 60));

  // Back to page 1 from what is held: no request.
  list->clickPrevPageButton();
  // No task in the pool proves that page 1 came from the places already held.
  EXPECT_TRUE(GVConnectionPool::defaultConnectionPool().tasks().empty());
  EXPECT_EQ(list->pageIndicator()->text(), "1/2");
  EXPECT_EQ(list->onePagePOIs().size(), 10u);
}

// The list's view is made 460 points high and takes the window's height once pushed: floating page
// controls stay at the bottom of the view it ends up with, as they were laid out first.
TEST_F(ResultList, FloatingPageControlsFollowTheViewToItsHeight) {
  // The list is opened by hand here, because open() would give the view its usual height of 460.
  firstPage(pageAnswer(1, 2, 2));
  list = std::make_shared<POISearchResultListController>(manager);
  navigation = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
  navigation->view()->setFrame(platform::Rect(0, 0, 320, 548));
  navigation->pushViewController(list, false);
  list->view()->setFrame(platform::Rect(0, 0, 320, 548));
  ASSERT_EQ(list->pageCtrlCell()->superview(), list->view().get());
  // 548 less the 60 points of the controls gives 488.
  EXPECT_EQ(list->pageCtrlCell()->frame(), platform::Rect(0, 488, 320, 60));

  // Back to a table row when a page fills the view, and floating again at the new bottom after.
  firstPage(pageAnswer(1, 10, 12));
  // Called by hand, as this test never makes the list the manager's delegate.
  list->handlePOIResultChanged();
  // The controls have left the view itself, since ten places fill it and they scroll with the
  // table again.
  EXPECT_NE(list->pageCtrlCell()->superview(), list->view().get());
  firstPage(pageAnswer(1, 2, 2));
  list->handlePOIResultChanged();
  ASSERT_EQ(list->pageCtrlCell()->superview(), list->view().get());
  EXPECT_EQ(list->pageCtrlCell()->frame(), platform::Rect(0, 488, 320, 60));
}

// Rows 0 and 1 of the bus-line section ask for that line's details and go back to the map; row 2,
// the more-lines row, opens the list of every line of the keyword on top of the results.
TEST_F(ResultList, ALineRowShowsItsLineAndTheMoreLinesRowOpensTheLineList) {
  struct Case {
    int row;
    std::vector<std::string> queried;  // uids asked for
    std::vector<std::string> listed;   // keywords of opened line lists
    // 1 is the root alone, so the list was popped; 3 is the root, the results and the line list on
    // top.
    size_t stackAfter;
    std::string counted;
  };
  const Case cases[] = {
      {0, {"l1"}, {}, 1, "I_S_R_BCELL"},
      {1, {"l2"}, {}, 1, "I_S_R_BCELL"},
      {2, {}, {"酒店"}, 3, "I_S_R_BMORE"},
  };
  std::vector<std::string> counted;
  // The counter and the hooks below hold references to local variables, so they are removed again
  // at the end of the test.
  GVUserActionStatistics::setCounter([&](std::string_view key) { counted.emplace_back(key); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    std::vector<std::string> queried, listed;
    auto lineList = std::make_shared<platform::ViewController>();
    // The first hook receives the uid of a tapped line. The second receives the keyword and
    // returns the screen that the list pushes.
    POISearchResultListController::setBusLineHooks([&](const std::string& uid) { queried.push_back(uid); },
                                                   [&](const std::string& keyword) {
                                                     listed.push_back(keyword);
                                                     return lineList;
                                                   });
    firstPage(pageAnswer(1, 10, 12, R"(,"linetotal":7)", R"(,"lines":[{"uid":"l1","name":"1路"},{"uid":"l2","name":"2路"}])"));
    open();
    ASSERT_EQ(rows(0), 3);
    // Drops whatever was counted while the list opened, so that just the tap is left to compare.
    counted.clear();
    list->tableViewDidSelectRowAtIndexPath(*list->resultView(), IndexPath::forRow(c.row, 0));
    EXPECT_EQ(queried, c.queried);
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(navigation->viewControllers().size(), c.stackAfter);
    if (!c.listed.empty()) {
      EXPECT_EQ(navigation->topViewController(), lineList.get());
    }
    EXPECT_EQ(counted, std::vector<std::string>{c.counted});
  }
  POISearchResultListController::setBusLineHooks(nullptr, nullptr);
  GVUserActionStatistics::setCounter(nullptr);
}

TEST_F(ResultList, AFullPageEndsWithThePageControlsAndAFoldWithTheUnfoldRow) {
  firstPage(pageAnswer(1, 10, 0));
  open();
  EXPECT_EQ(list->pageIndicator()->text(), "1/1");  // a total of 0 with places present
  // Ten places and the row with the page controls.
  EXPECT_EQ(rows(1), 11);
  EXPECT_EQ(list->tableViewCellForRowAtIndexPath(*list->resultView(), IndexPath::forRow(10, 1)).get(), list->pageCtrlCell());
  // No index path comes back for the controls row, so a tap beside its buttons selects nothing.
  EXPECT_FALSE(list->tableViewWillSelectRowAtIndexPath(*list->resultView(), IndexPath::forRow(10, 1)).has_value());

  // Three places come with a foldnum of 2, so two are shown and row 2 is the unfold row. Its label
  // takes the 35 from the total, not from the places sent.
  firstPage(pageAnswer(1, 3, 35, R"(,"foldtype":4,"foldnum":2)"));
  list->handlePOIResultChanged();
  EXPECT_EQ(rows(1), 3);
  EXPECT_EQ(list->tableViewCellForRowAtIndexPath(*list->resultView(), IndexPath::forRow(2, 1)).get(), list->unfoldCell());
  EXPECT_EQ(list->unfoldTextLabel()->text(), "查看全部35条结果");
  // A folded answer has few rows too, but the controls must not float under it.
  EXPECT_NE(list->pageCtrlCell()->superview(), list->view().get());
  // The unfold row searches again without folding.
  list->tableViewDidSelectRowAtIndexPath(*list->resultView(), IndexPath::forRow(2, 1));
  ASSERT_FALSE(GVConnectionPool::defaultConnectionPool().tasks().empty());
  // The newest task is the search started by the tap. The loop has not run since, so it is still
  // in the pool.
  EXPECT_NE(GVConnectionPool::defaultConnectionPool().tasks().back()->urlString().find("&nf=0"), std::string::npos);
  EXPECT_TRUE(list->waitingView()->isAnimating());
}

// Each case asks for page 2 from page 1 and must end with page 1 still shown and the waiting sign
// gone, whichever way the request went wrong.
TEST_F(ResultList, BadPagesAndFailedRequestsKeepThePageShown) {
  firstPage(pageAnswer(1, 10, 30));
  open();
  const auto pageOne = shownNames();
  struct Case {
    const char* what;
    std::string answer;  // empty: the request fails on its own
  };
  // The order matters: the empty page comes last because it takes the next button away, and no
  // further page could be asked for after it.
  const Case cases[] = {
      {"a failed connection", ""},
      {"a malformed answer", "{\"info\":"},
      {"an answer of another form", R"({"info":{"type":6,"error":0,"rnum":3},"detail":{"pois":7}})"},
      {"an empty page past the end", pageAnswer(11, 0, 30)},
  };
  for (const Case& c : cases) {
    // The alert looked for below must belong to this request and not to an earlier case.
    events.clear();
    list->clickNextPageButton();
    // An empty text lets the request run into the dead address; the others are cancelled and
    // answered by hand.
    if (c.answer.empty()) {
      ASSERT_TRUE(waitForRequestsToEnd()) << c.what;
      EXPECT_NE(std::find_if(events.begin(), events.end(), [](const std::string& e) { return e.starts_with("alert "); }),
                events.end())
          << c.what;
    } else {
      manager->cancel();
      deliver(c.answer);
    }
    EXPECT_FALSE(list->waitingView()->isAnimating()) << c.what;
    EXPECT_EQ(shownNames(), pageOne) << c.what;
    // Only the page number is compared, because the last case also changes the number of pages.
    EXPECT_EQ(list->pageIndicator()->text().substr(0, 2), "1/") << c.what;
  }
  // The page that came back empty is no longer offered.
  EXPECT_TRUE(list->nextPageButton()->isHidden());
  // The total of 30 promised three pages, but the empty answer ends the list at page 1.
  EXPECT_EQ(list->pageIndicator()->text(), "1/1");
}

TEST_F(ResultList, ATappedPlaceGoesBackToTheMapAsTheOpenerWants) {
  struct Seen {
    bool focused = false;
    bool animated = false;
    bool expanded = false;
    // Stays without a value if no change of mode was announced, which differs from a mode of 0.
    std::optional<int64_t> mode;
    std::vector<bool> titles;  // the search-around title refreshed, with the list button or not
  };
  struct Case {
    const char* what;
    bool around, backward;
    size_t stackAfter;
    bool animated, expanded;
    std::optional<int64_t> mode;
    std::vector<bool> titles;
  };
  // The two flags given to open() choose the way back. A stack of 1 means the list is gone; in the
  // third case the count stays at 2.
  const Case cases[] = {
      {"a plain list pops to the root and focuses with animation", false, false, 1, true, false, std::nullopt, {}},
      {"the search-around map's own list pops itself, no animation", true, true, 1, false, false, std::nullopt, {}},
      {"an around list of another screen switches the map to mode 7, named, without the list button", true, false,
       2, false, true, 7, {false}},
  };
  for (const Case& c : cases) {
    firstPage(pageAnswer(1, 3, 3));
    open(c.around, c.backward);
    Seen seen;
    // Set after open(), so the titles reported while the list opened are not recorded and just
    // those of the tap count.
    MapSearchAroundTitle::setRefresher([&seen](bool showList) { seen.titles.push_back(showList); });
    auto& center = platform::NotificationCenter::defaultCenter();
    // The observers write into `seen` by reference. The tokens are declared after it and so are
    // destroyed before it at the end of each round.
    std::vector<platform::ObserverToken> tokens;
    tokens.push_back(center.addObserver(GVFocusAnnotationNotification, [&](const platform::Notification& n) {
      // The pointer form of any_cast gives null for an object of another type, so a wrong
      // notification fails the check instead of throwing.
      const auto* request = std::any_cast<GVFocusAnnotation>(&n.object);
      // Row 1 is the second place. The fixture holds the list as well, so it can be asked even
      // after it was popped.
      seen.focused = request && request->annotation == GVPlaceAnnotation::forPlace(list->onePagePOIs()[1]);
      seen.animated = request && request->animated;
    }));
    tokens.push_back(center.addObserver(kGVExpandPOIMiniDetailNotification, [&](const platform::Notification&) { seen.expanded = true; }));
    tokens.push_back(center.addObserver("GVSetBaseViewModeNotification", [&](const platform::Notification& n) {
      if (const int* mode = std::any_cast<int>(&n.object)) seen.mode = *mode;
    }));
    list->tableViewDidSelectRowAtIndexPath(*list->resultView(), IndexPath::forRow(1, 1));
    EXPECT_TRUE(seen.focused) << c.what;
    EXPECT_EQ(seen.animated, c.animated) << c.what;
    EXPECT_EQ(seen.expanded, c.expanded) << c.what;
    EXPECT_EQ(seen.mode, c.mode) << c.what;
    EXPECT_EQ(seen.titles, c.titles) << c.what;
    // Removed before `seen`, which it refers to, goes out of scope.
    MapSearchAroundTitle::setRefresher({});
    EXPECT_EQ(navigation->viewControllers().size(), c.stackAfter) << c.what;
  }
}

TEST_F(ResultList, TheBackButtonCancelsAndPops) {
  firstPage(pageAnswer(1, 10, 30));
  open();
  list->clickNextPageButton();
  // There must be a request under way first, or the empty pool after the back button would prove
  // nothing.
  ASSERT_FALSE(GVConnectionPool::defaultConnectionPool().tasks().empty());
  list->handleBackButton();
  EXPECT_TRUE(GVConnectionPool::defaultConnectionPool().tasks().empty());
  EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

// An around search whose answer says the service widened the radius, with sub-categories and
// sort options: the three-button bar.
std::string widenedAnswer(int extendType, int radius) {
  // The extend type decides the wording: 0 is a search that was not widened, 3 one widened to the
  // given radius, and 1 one that went on to the whole city.
  return pageAnswer(1, 3, 3, "",
                    R"(,"center":{"radius":)" + std::to_string(radius) + R"(,"extend_type":)" +
                        std::to_string(extendType) + R"(},"subcatalog":{"酒店":["快捷酒店","星级酒店"]},"catalog_name":"酒店",)" +
                        R"("sort_field":[{"stype":"0","desc":"默认排序"},{"stype":"1","desc":"距离优先"}])");
}

TEST_F(ResultList, TheBarLaysOutItsButtonsByWhatTheSearchHas) {
  struct Case {
    const char* what;
    bool centre;
    std::string answer;
    bool radiusShown, categoryShown;
    // The widths fill the bar from 4 to 316, that is 312 points, with gaps of 4. Three buttons
    // take 101 + 102 + 101 = 304 and two gaps; two buttons take 154 + 154 = 308 and one gap.
    double radiusWidth, categoryWidth, sortWidth;
  };
  const Case cases[] = {
      {"around a centre with sub-categories", true, widenedAnswer(0, 1000), true, true, 101, 102, 101},
      {"around a centre without sub-categories", true, pageAnswer(1, 3, 3, "", R"(,"center":{"radius":1000,"extend_type":0})"),
       true, false, 154, 102, 154},
  };
  for (const Case& c : cases) {
    // The centre has to be known before the answer is delivered and the list opened, as it decides
    // whether there is a radius button.
    manager->poiSearch("酒店", c.centre ? search_test::placeAt(13050000, 3745000) : nullptr, 0, true, delegate);
    manager->cancel();
    deliver(c.answer);
    open(c.centre);
    ASSERT_NE(list->filterContainerView(), nullptr) << c.what;
    EXPECT_EQ(list->filterContainerView()->frame().y(), 48) << c.what;
    EXPECT_EQ(!list->distanceButton()->isHidden(), c.radiusShown) << c.what;
    EXPECT_EQ(!list->categoryFilterButton()->isHidden(), c.categoryShown) << c.what;
    EXPECT_EQ(list->distanceButton()->frame().width(), c.radiusWidth) << c.what;
    EXPECT_EQ(list->sortingButton()->frame().width(), c.sortWidth) << c.what;
    EXPECT_EQ(list->distanceButton()->frame().x(), 4) << c.what;
    EXPECT_EQ(list->sortingButton()->frame().maxX(), 316) << c.what;
    // A hidden button's width means nothing, so the 102 in the case without sub-categories is not
    // compared.
    if (c.categoryShown) {
      EXPECT_EQ(list->categoryFilterButton()->frame().width(), c.categoryWidth) << c.what;
    }
  }
}

// The notice is 28 points high and lies at 82, pushing the table to 110. Once it goes, it moves up
// by its own height to 54 and the table begins at 82.
TEST_F(ResultList, TheRadiusNoticeSlidesAwayUnlessAFilterIsChosenFirst) {
  manager->poiSearch("酒店", search_test::placeAt(13050000, 3745000), 0, true, delegate);
  manager->cancel();
  deliver(widenedAnswer(3, 3000));
  open(true);
  EXPECT_EQ(list->overCoverLable()->text(), "1000米内无结果，已为您切换至3000米");
  EXPECT_EQ(list->overCoverView()->frame(), platform::Rect(0, 82, 320, 28));
  EXPECT_EQ(list->resultView()->frame().y(), 110);
  EXPECT_EQ(list->distanceButton()->currentTitle(), "3000米");
  // A filter choice within the three seconds keeps the notice where it is.
  list->handleSortingButton();
  // Row 0 stands for the recommended order and is no option of the answer, so row 2 is the second
  // option, whose key is "1".
  list->didSelectAtIndex(*list->filterList(FilterKind::Sort), 2, -1);
  EXPECT_EQ(manager->sortKey(), "1");
  manager->cancel();  // the answer is still on its way
  // Longer than the three seconds of the notice, so a timer still running would have moved it by
  // now.
  platform::RunLoop::main().runFor(3.5);
  EXPECT_EQ(list->overCoverView()->frame().y(), 82) << "kept until the answer";
  // The answer decides again: not widened, so the notice goes at once.
  manager->cancel();
  deliver(pageAnswer(1, 3, 3, "", R"(,"center":{"radius":3000,"extend_type":0})"));
  EXPECT_EQ(list->overCoverView()->frame().y(), 82 - 28);
  EXPECT_EQ(list->resultView()->frame().y(), 82);

  // Left alone, the notice of a widened answer slides up after three seconds.
  manager->poiSearch("酒店", search_test::placeAt(13050000, 3745000), 0, true, delegate);
  manager->cancel();
  deliver(widenedAnswer(1, 5000));
  open(true);
  EXPECT_EQ(list->overCoverLable()->text(), "5000米内结果少，已为您切换至全城");
  EXPECT_EQ(list->distanceButton()->currentTitle(), "全城");
  // Half a second short of the time, so the notice must still be in place; the two seconds after
  // that cover the rest and the slide itself.
  platform::RunLoop::main().runFor(2.5);
  EXPECT_EQ(list->overCoverView()->frame().y(), 82);
  platform::RunLoop::main().runFor(2.0);
  EXPECT_EQ(list->overCoverView()->frame().y(), 82 - 28);
}

// Against the service: the sample city's restaurants page by page, and the filters' fields.
class ResultListOnService : public ResultList {
 protected:
  // The process is started once for this suite and shared by its tests.
  static void SetUpTestSuite() { service_ = new testsupport::ServiceProcess(); }
  static void TearDownTestSuite() {
    platform::URLConnection::closeIdleConnections();
    delete service_;
    service_ = nullptr;
  }
  // Runs after the base constructor and so replaces the dead address with the service's. It then
  // empties the log, so that nextTarget() begins with this test's first request.
  ResultListOnService() {
    platform::Settings::shared().setOverrideForTesting("RouteServiceServer", Value(service_->address()));
    while (!service_->process().readLine(20).empty()) {
    }
  }
  // Uses up one log line per call, so it has to be called once for each request sent, even where
  // the target is of no interest.
  static std::string nextTarget() {
    const std::string line = service_->process().readLine(5000);
    const size_t get = line.find(" GET ");
    if (get == std::string::npos) return "(no request: " + line + ")";
    const std::string rest = line.substr(get + 5);
    return rest.substr(0, rest.find(' '));
  }
  // An empty pool is the sign here, since the list and not the fixture's delegate hears the answer
  // once open() has run.
  void answered() { ASSERT_TRUE(waitForRequestsToEnd()) << "no answer"; }

  static inline testsupport::ServiceProcess* service_ = nullptr;
};

TEST_F(ResultListOnService, RestaurantsPageByPage) {
  manager->poiSearch("美食", nullptr, 0, true, delegate);
  answered();
  nextTarget();
  // More than one page of ten is needed, or there would be no second page to ask for.
  ASSERT_GT(manager->resultPager().totalCount(), 10);
  open();
  const auto pageOne = shownNames();
  list->clickNextPageButton();
  answered();
  const std::string second = nextTarget();
  EXPECT_NE(second.find("&pn=1&"), std::string::npos) << second;  // pages count from 0
  EXPECT_EQ(list->pageIndicator()->text().substr(0, 2), "2/");
  EXPECT_FALSE(list->onePagePOIs().empty());
  // The list shows the second page by itself, not both pages together.
  EXPECT_NE(shownNames(), pageOne);
}

TEST_F(ResultListOnService, EachFilterSendsItsField) {
  // Around a centre place: all three buttons.
  struct Case {
    const char* what;
    FilterKind kind;
    int row;
    // An empty field means that no ext may be sent.
    std::string field;  // in the request the choice sends
  };
  // The recommended order comes after "distance first" on the same manager, so it also shows that
  // the earlier key is not carried on.
  const Case cases[] = {
      {"radius 2000", FilterKind::Radius, 2, "&r=2000&"},
      {"distance first", FilterKind::Sort, 2, "&ext=1"},
      {"recommended order: no sort key", FilterKind::Sort, 0, ""},
  };
  for (const Case& c : cases) {
    manager->poiSearch("酒店", search_test::placeAt(13050000, 3745000), 0, true, delegate);
    answered();
    nextTarget();
    open();
    ASSERT_NE(list->filterContainerView(), nullptr) << c.what;
    // The button is pressed first because it opens the drop-down, which must then be visible and
    // close again on the choice.
    if (c.kind == FilterKind::Radius) list->handleDistanceButton();
    if (c.kind == FilterKind::Sort) list->handleSortingButton();
    GVFilterListView* dropDown = list->filterList(c.kind);
    ASSERT_NE(dropDown, nullptr) << c.what;
    EXPECT_FALSE(dropDown->isHidden()) << c.what;
    list->didSelectAtIndex(*dropDown, c.row, -1);
    EXPECT_TRUE(dropDown->isHidden()) << c.what;
    answered();
    const std::string target = nextTarget();
    EXPECT_NE(target.find("qt=rn"), std::string::npos) << c.what << ": " << target;
    // The escaped keyword is 酒店: a filter repeats the search for the same word around the same
    // centre.
    EXPECT_NE(target.find("&wd=%E9%85%92%E5%BA%97&"), std::string::npos) << c.what << ": " << target;
    if (c.field.empty()) {
      EXPECT_EQ(target.find("&ext="), std::string::npos) << c.what << ": " << target;
    } else {
      EXPECT_NE(target.find(c.field), std::string::npos) << c.what << ": " << target;
    }
    // Set by a choice of radius but not by a choice of order.
    EXPECT_EQ(list->isDistanceFilter(), c.kind == FilterKind::Radius) << c.what;
  }
}

// The list's filter labels rename the search-around bar; the bar offers the list again only when
// this list was opened from it.
TEST_F(ResultList, TheFilterLabelsTellTheSearchAroundBarWhetherItLeadsToTheList) {
  for (const bool backward : {true, false}) {
    std::vector<bool> titles;
    // Unlike in the test of tapped places, the refresher is set before open(), as the titles
    // reported during opening are the ones wanted.
    MapSearchAroundTitle::setRefresher([&titles](bool showList) { titles.push_back(showList); });
    firstPage(widenedAnswer(0, 1000));
    open(true, backward);
    MapSearchAroundTitle::setRefresher({});
    // Checked first, since back() on an empty vector is undefined.
    ASSERT_FALSE(titles.empty()) << backward;
    // The last title reported is the one that stays on the bar, so its flag has to match how the
    // list was opened.
    EXPECT_EQ(titles.back(), backward);
  }
}

}  // namespace
