// The line list and line detail screens over a manager with a recording pool: the page text and
// buttons over three pages, where the page cell goes, the detail's texts, and what choosing a
// station posts.
#include <gtest/gtest.h>

#include "core/ui/orientation_policy.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/ui/layout_registry.hpp"
#include "platform/ui/table_view_cell.hpp"
#include "search/busline/busline_detail_view_controller.hpp"
#include "search/busline/busline_layouts.hpp"
#include "search/busline/busline_overlay.hpp"
#include "search/busline/busline_search_result_view_controller.hpp"
#include "tests/search/busline/busline_test_support.hpp"

using platform::IndexPath;
using platform::Value;
using namespace buslinetest;

namespace {

Value linesOf(int first, int count) {
  Value lines = Value::array();
  // The numbers run on over the pages: linesOf(10, 10) gives L10 to L19, the second page of ten.
  for (int i = first; i < first + count; ++i) {
    lines.push(Value::dictionary({{"uid", "L" + std::to_string(i)}, {"name", std::to_string(i) + "路"}, {"from", "东"}, {"to", "西"}}));
  }
  return lines;
}

std::string pageAnswer(int first, int count) {
  // Each page repeats the total of 23, which at ten lines a page means pages of 10, 10 and 3.
  return *platform::writeJSON(Value::dictionary({{"info", Value::dictionary({{"type", 16}, {"error", 0}, {"total", 23}})},
                                                 {"detail", Value::dictionary({{"pois", linesOf(first, count)}})}}));
}

using LineScreens = ManagerTest;

TEST_F(LineScreens, ThreePagesOfLinesWithTheirButtonsAndThePageCell) {
  manager->setFirstPage(linesOf(0, 10), 23, "合肥市");
  auto list = std::make_shared<BuslineSearchResultViewController>(manager);
  list->setSearchKeyWord("路");
  list->view();
  EXPECT_TRUE(sent.empty()) << "the page handed over is shown without a search";
  EXPECT_EQ(list->pageIndicator()->text(), "1/3");
  EXPECT_TRUE(list->prevPageButton()->isHidden());
  EXPECT_FALSE(list->nextPageButton()->isHidden());
  // Ten lines and the page cell make eleven rows. While the cell belongs to the table it is no
  // direct child of the screen's view, which is what the next check looks at.
  EXPECT_EQ(list->tableViewNumberOfRowsInSection(*list->resultView(), 0), 11) << "the page cell as the last row";
  EXPECT_NE(list->pageCtrlCell()->superview(), list->view().get());

  list->clickNextPageButton();
  ASSERT_EQ(sent.size(), 1u);
  // pn counts from 0, so the second page is asked for as 1.
  EXPECT_NE(sent.back()->urlString().find("&pn=1&rn=10"), std::string::npos);
  EXPECT_TRUE(list->waitingView()->isAnimating());
  // The list's answers are given as plain JSON, whereas the line details that select answers with
  // are deflated.
  answerLast(pageAnswer(10, 10), false);
  EXPECT_FALSE(list->waitingView()->isAnimating());
  EXPECT_EQ(list->pageIndicator()->text(), "2/3");
  EXPECT_FALSE(list->prevPageButton()->isHidden());

  list->clickNextPageButton();
  answerLast(pageAnswer(20, 3), false);
  EXPECT_EQ(list->pageIndicator()->text(), "3/3");
  EXPECT_TRUE(list->nextPageButton()->isHidden());
  // Only the three lines are counted: once the screen's own view holds the page cell it must not
  // be a row as well, so the row count and the cell's parent change together.
  EXPECT_EQ(list->tableViewNumberOfRowsInSection(*list->resultView(), 0), 3);
  EXPECT_EQ(list->pageCtrlCell()->superview(), list->view().get()) << "a short page holds the page cell outside the table";
  EXPECT_EQ(list->pageCtrlCell()->frame().y(), 400);
  EXPECT_EQ(list->pageCtrlCell()->frame().height(), 60);

  // Page two is full, so the page cell goes back into the table. The two requests in sent are
  // those for pages two and three.
  list->clickPrevPageButton();
  EXPECT_EQ(list->pageIndicator()->text(), "2/3");
  EXPECT_EQ(sent.size(), 2u) << "a loaded page needs no request";
  EXPECT_NE(list->pageCtrlCell()->superview(), list->view().get());
}

TEST_F(LineScreens, AnEmptyListSearchesAndAFailureStopsTheWaiting) {
  auto list = std::make_shared<BuslineSearchResultViewController>(manager);
  list->setSearchKeyWord("1路");
  // Loading the view starts the search when the manager holds no lines, so the keyword has to be
  // set before it.
  list->view();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent.back()->urlString().find("&pn=0&rn=10"), std::string::npos);
  // Started by hand, so that the check below shows the failure stopping it, whatever loading the
  // view did.
  list->waitingView()->startAnimating();
  manager->connectionItemDidFailWithError(sent.back(), platform::Error{"NSURLErrorDomain", -1004, "refused", Value()});
  EXPECT_FALSE(list->waitingView()->isAnimating());
  EXPECT_EQ(list->tableViewNumberOfRowsInSection(*list->resultView(), 0), 0);
}

TEST_F(LineScreens, DetailTextsFollowTheLine) {
  struct Case {
    Value extra;
    std::string length, start, end;
  };
  // The second case shows what one missing value takes with it: a distance of 0 empties the whole
  // text although the price is 2, and without etime both times become dashes although stime is
  // there. In the first case the price 1 is written with two decimals.
  const std::vector<Case> cases = {
      {Value::dictionary({{"dist", 11.3}, {"price", 1}, {"stime", "05:45"}, {"etime", "22:15"}}), "全长11.3公里 票价1.00元", "05:45", "22:15"},
      {Value::dictionary({{"dist", 0}, {"price", 2}, {"stime", "05:45"}}), "", "--:--", "--:--"},
  };
  // One screen serves both cases, so the second also shows that the first line's texts are
  // replaced when the selected line changes.
  auto detail = std::make_shared<BuslineDetailViewController>(manager);
  detail->view();
  for (const Case& c : cases) {
    // Built anew for each case, so that no field of the first case is left in the second.
    Value dictionary = line("L", {0, 5, 10});
    for (const auto& [key, value] : c.extra.asDictionary()) dictionary.set(key, value);
    select(dictionary);
    // This and the next text are the two parts of the name "1路(站1-站9)", split at its bracket. The
    // ends do not come from the stations, the last of which is 站3.
    EXPECT_EQ(detail->nameLabel()->text(), "1路");
    EXPECT_EQ(detail->fromToLabel()->text(), "站1-站9");
    EXPECT_EQ(detail->timeLabel()->text(), c.length);
    EXPECT_EQ(detail->startTime()->text(), c.start);
    EXPECT_EQ(detail->endTime()->text(), c.end);
    EXPECT_EQ(detail->tableViewNumberOfRowsInSection(*detail->lineStopTableView(), 0), 3);
  }
}

TEST_F(LineScreens, ChoosingAStationFocusesItEvenWhenItIsFocusedAlready) {
  select(line("L", {0, 5, 10}));
  auto detail = std::make_shared<BuslineDetailViewController>(manager);
  detail->view();
  std::vector<std::string> presented;
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      GVSelectedBusLinePresentationChangedNoitfication, [&](const platform::Notification& n) {
        const auto* object = std::any_cast<Value>(&n.object);
        // The object is compared as JSON text, so the order of its keys counts; a post without a
        // Value would show as "none".
        presented.push_back(object ? *platform::writeJSON(*object) : "none");
      });
  // The first choice changes the focused index and the second does not. Both have to post, because
  // the overlay moves the map on this notification: without the second post, choosing the same
  // stop again would not bring the map back to it.
  for (int row : {2, 2}) {
    detail->tableViewDidSelectRowAtIndexPath(*detail->lineStopTableView(), IndexPath::forRow(row, 0));
    EXPECT_EQ(manager->focusStationIndex(), row);
  }
  EXPECT_EQ(presented, (std::vector<std::string>{"{\"delay\":0.9}", "{\"delay\":0.9}"}));
  detail->handleMapButton();
  EXPECT_EQ(presented.back(), "{\"presentationMode\":\"full\",\"delay\":0.9}");
}

}  // namespace

namespace {

TEST_F(LineScreens, BothScreensTurnAsTheApplicationAllows) {
  auto list = std::make_shared<BuslineSearchResultViewController>(manager);
  auto detail = std::make_shared<BuslineDetailViewController>(manager);
  for (const bool landscape : {false, true}) {
    platform::UserDefaults::standard().setBool(kSupportsLandscapeKey, landscape);
    // The mask is taken from the setting at this call, so it has to follow each change of the
    // setting.
    updateOrientationMaskFromSettings();
    for (platform::ViewController* screen : {static_cast<platform::ViewController*>(list.get()),
                                             static_cast<platform::ViewController*>(detail.get())}) {
      EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientationPortrait));
      EXPECT_EQ(screen->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientationLandscapeLeft), landscape)
          << screen->nibName();
    }
  }
  // The loop ends with landscape allowed, in settings that the whole process shares. The key is
  // removed and the mask computed again so that later tests do not inherit it.
  platform::UserDefaults::standard().removeObject(kSupportsLandscapeKey);
  updateOrientationMaskFromSettings();
}

}  // namespace

namespace {

TEST_F(LineScreens, ScreensAndStationRowsComeFromTheirLayouts) {
  // A layout put in a screen's place is what the screen shows, with its outlets filled.
  registerBusLineLayouts();
  // The tag tells a view built by the replacements below from one built by the layouts just
  // registered.
  constexpr int kMarkTag = 4343;
  auto& registry = platform::LayoutRegistry::shared();
  // The same names are registered a second time, after registerBusLineLayouts so that these take
  // effect, and before the first view() call, which builds the view. Each wraps the real layout
  // function, which fills the owner's outlets, and adds only the mark.
  registry.registerLayoutFor<BuslineSearchResultViewController>(
      "BuslineSearchResultViewLayout", [](BuslineSearchResultViewController* owner) {
        auto view = buslineSearchResultViewLayout(owner);
        view->setTag(kMarkTag);
        return view;
      });
  registry.registerLayoutFor<BuslineDetailViewController>("BuslineDetailViewLayout", [](BuslineDetailViewController* owner) {
    auto view = buslineDetailViewLayout(owner);
    view->setTag(kMarkTag);
    return view;
  });
  auto list = std::make_shared<BuslineSearchResultViewController>(manager);
  auto detail = std::make_shared<BuslineDetailViewController>(manager);
  EXPECT_EQ(list->nibName(), "BuslineSearchResultViewLayout");
  EXPECT_EQ(detail->nibName(), "BuslineDetailViewLayout");
  EXPECT_EQ(list->view()->tag(), kMarkTag);
  EXPECT_EQ(detail->view()->tag(), kMarkTag);
  EXPECT_NE(list->resultView(), nullptr);
  EXPECT_NE(detail->lineStopTableView(), nullptr);
  EXPECT_NE(detail->reverseLineButton(), nullptr);
  // The registry is shared, so the marked layouts are taken out before another test can load these
  // screens.
  registry.unregisterLayout("BuslineSearchResultViewLayout");
  registry.unregisterLayout("BuslineDetailViewLayout");

  // A station row is the cell layout's, its views found by tag.
  registry.registerLayout("BuslineDetailViewCell", [](platform::Responder*) {
    auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyleDefault, "BusStationCell");
    cell->setTag(kMarkTag);
    // The screen finds the labels by these tags, so a cell layout has to provide them.
    for (int tag : {BuslineDetailViewController::kNumberTag, BuslineDetailViewController::kNameTag}) {
      auto label = std::make_shared<platform::Label>(platform::Rect(0, 0, 100, 20));
      label->setTag(tag);
      cell->contentView().addSubview(label);
    }
    return cell;
  });
  select(line("L", {0, 5, 10}));
  // Section 0, row 1 is the second station; its number is the row plus one in two digits, "02".
  const auto cell = detail->tableViewCellForRowAtIndexPath(*detail->lineStopTableView(), IndexPath{0, 1});
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->tag(), kMarkTag);
  const auto* number = dynamic_cast<const platform::Label*>(cell->viewWithTag(BuslineDetailViewController::kNumberTag));
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->text(), "02");
  registry.unregisterLayout("BuslineDetailViewCell");
}

}  // namespace
