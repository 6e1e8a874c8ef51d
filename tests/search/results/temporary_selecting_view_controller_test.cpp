// The choice among other cities or corrected keywords: the explanation, the count of each city,
// what a choice and the back button report, and the screens the search bar's routing asks for.
#include <gtest/gtest.h>

#include "platform/ui/navigation_controller.hpp"
#include "search/results/poi_search_result_list_controller.hpp"
#include "search/results/poi_search_result_screens.hpp"
#include "search/results/temporary_selecting_view_controller.hpp"
#include "widgets/gv_user_action_statistics.hpp"

namespace {

using platform::IndexPath;
using platform::Value;

// Writes each call down as one line of text, so a single comparison covers the screen kind, the
// index and the order of choices and cancels.
class RecordingChoice : public POISearchChoiceDelegate {
 public:
  void choiceDidSelectAtIndex(POISearchAnswerScreen screen, size_t index) override {
    lines.push_back(std::string(poiSearchAnswerScreenName(screen)) + " " + std::to_string(index));
  }
  void choiceDidCancel(POISearchAnswerScreen screen) override {
    lines.push_back(std::string(poiSearchAnswerScreenName(screen)) + " cancel");
  }
  std::vector<std::string> lines;
};

// Builds choice screens through the same factory the search uses, and records both what they
// report to their delegate and what they count.
class ChoiceScreen : public testing::Test {
 protected:
  ChoiceScreen() {
    // The counter is static and this function captures the fixture, so the destructor has to take
    // it out again; otherwise a later count would write into a destroyed vector.
    GVUserActionStatistics::setCounter([this](std::string_view key) { counted.emplace_back(key); });
  }
  ~ChoiceScreen() override { GVUserActionStatistics::setCounter({}); }

  // Fills in a request the way each kind of answer needs it: cities are read from "cname" and
  // "cnum", corrections from "word" with no count key.
  std::shared_ptr<TemporarySelectingViewController> make(POISearchAnswerScreen kind, std::vector<Value> candidates,
                                                         const std::string& keyword) {
    POISearchScreenRequest request;
    request.screen = kind;
    request.title = keyword;
    request.city = "合肥市";
    request.candidates = std::move(candidates);
    request.nameKey = kind == POISearchAnswerScreen::OtherCityChoice ? "cname" : "word";
    request.numberKey = kind == POISearchAnswerScreen::OtherCityChoice ? "cnum" : "";
    auto screen = std::dynamic_pointer_cast<TemporarySelectingViewController>(makePOISearchResultScreen(request, target));
    EXPECT_NE(screen, nullptr);
    // The view is requested here because the tests go straight on to read the bar, the explanation
    // and the table.
    screen->view();
    return screen;
  }
  // Asks the screen itself for the cell, as the table would, and finds the label by its tag.
  platform::View* countLabel(TemporarySelectingViewController& screen, int row) {
    auto cell = screen.tableViewCellForRowAtIndexPath(*screen.tableView(), IndexPath::forRow(row, 0));
    // The returned label is a bare pointer into the cell, so the fixture keeps the cell alive
    // until the test ends.
    cells.push_back(cell);
    return cell->contentView().viewWithTag(TemporarySelectingViewController::kCountLabelTag);
  }

  std::shared_ptr<RecordingChoice> target = std::make_shared<RecordingChoice>();
  std::vector<std::string> counted;
  std::vector<std::shared_ptr<platform::TableViewCell>> cells;
};

TEST_F(ChoiceScreen, OtherCitiesShowTheirCountsAndAChoiceIsCountedAndReported) {
  auto screen = make(POISearchAnswerScreen::OtherCityChoice,
                     {Value::dictionary({{"cname", "芜湖市"}, {"cnum", 12}}), Value::dictionary({{"cname", "南京市"}, {"cnum", 0}})},
                     "长江大桥");
  EXPECT_EQ(screen->navigationBar()->title(), "长江大桥");
  EXPECT_EQ(screen->topAttributedText().string(), "在合肥市没有找到“长江大桥”，以下城市有结果，请选择：");
  EXPECT_EQ(screen->tableViewNumberOfRowsInSection(*screen->tableView(), 0), 2);
  // The cast gives access to the attributed text, and the assertion after it stops the test before
  // a null label is used.
  auto* twelve = dynamic_cast<GVAttributedTextLabel*>(countLabel(*screen, 0));
  ASSERT_NE(twelve, nullptr);
  EXPECT_FALSE(twelve->isHidden());
  EXPECT_EQ(twelve->text().string(), "共12个");
  // The digits alone are blue.
  bool blueDigits = false;
  // Positions count characters: in "共12个" the first character is at 0, so the digits are the run
  // at 1 with length 2. If no run has exactly that extent, the flag stays false and the check
  // fails.
  for (const auto& run : twelve->text().runs()) {
    if (run.location == 1 && run.length == 2) blueDigits = run.attributes.foregroundColor == platform::Color::rgb255(56, 126, 187);
  }
  EXPECT_TRUE(blueDigits);
  EXPECT_TRUE(countLabel(*screen, 1)->isHidden());  // "cnum" 0

  // The second row is chosen so that the reported index 1 can't be mistaken for a default of 0.
  screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), IndexPath::forRow(1, 0));
  EXPECT_EQ(counted, (std::vector<std::string>{"I_SCHCITY_ITEM"}));
  screen->handleLeftBarButtonClicked();
  EXPECT_EQ(target->lines, (std::vector<std::string>{"other-city choice 1", "other-city choice cancel"}));
}

// Corrections have no count key, so the label stays hidden. The explanation speaks of the whole
// country although the request carries a city, and a choice reaches the delegate without a
// statistics entry.
TEST_F(ChoiceScreen, CorrectionsShowNoCountAndCountNothing) {
  auto screen = make(POISearchAnswerScreen::CorrectionChoice, {Value::dictionary({{"word", "包河公园"}})}, "包和公园");
  EXPECT_EQ(screen->topAttributedText().string(), "在全国没有找到“包和公园”，您是不是要找：");
  EXPECT_TRUE(countLabel(*screen, 0)->isHidden());
  screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), IndexPath::forRow(0, 0));
  EXPECT_TRUE(counted.empty());
  EXPECT_EQ(target->lines, (std::vector<std::string>{"correction choice 0"}));
}

TEST_F(ChoiceScreen, AOneLineExplanationSitsLower) {
  // The one-character keyword keeps the explanation on one line, while the long one makes it wrap.
  // No candidates are needed, since only the position of the text is compared.
  auto oneLine = make(POISearchAnswerScreen::CorrectionChoice, {}, "甲");
  auto twoLines = make(POISearchAnswerScreen::OtherCityChoice, {}, "一个相当长的关键词会让说明换行");
  // The wrapped text sits at the base position, and the single line is moved down from it by
  // exactly the shift; the tolerance only absorbs floating-point rounding.
  EXPECT_NEAR(oneLine->topAttributedTextView()->frame().y() - twoLines->topAttributedTextView()->frame().y(),
              TemporarySelectingViewController::kOneLineShift, 1e-9);
}

TEST_F(ChoiceScreen, AnswerKindSelectsTheScreen) {
  struct Case {
    POISearchAnswerScreen kind;
    bool list, choice;
  };
  // The last two kinds must give neither a result list nor a choice screen.
  const Case cases[] = {
      {POISearchAnswerScreen::ResultList, true, false},
      {POISearchAnswerScreen::OtherCityChoice, false, true},
      {POISearchAnswerScreen::CorrectionChoice, false, true},
      {POISearchAnswerScreen::BusLineDetail, false, false},  // the bus-line screens' own
      {POISearchAnswerScreen::Nothing, false, false},
  };
  // The builder and the result-list test are static hooks, so they are registered before the first
  // build and emptied at the end to keep them from later tests.
  registerPOISearchResultScreens();
  for (const Case& c : cases) {
    POISearchScreenRequest request;
    request.screen = c.kind;
    // Both flags are set for every kind, but only the result list is asked for them further down.
    request.isAroundSearchResult = true;
    request.isBackwardFocusPOI = true;
    auto screen = POISearchResultScreens::build(request, target);
    // A cast of a null pointer is null as well, so kinds for which no screen is built pass through
    // the same checks.
    auto* list = dynamic_cast<POISearchResultListController*>(screen.get());
    EXPECT_EQ(list != nullptr, c.list) << poiSearchAnswerScreenName(c.kind);
    EXPECT_EQ(dynamic_cast<TemporarySelectingViewController*>(screen.get()) != nullptr, c.choice)
        << poiSearchAnswerScreenName(c.kind);
    // This test has to agree with the cast for each kind, not just for the list.
    EXPECT_EQ(POISearchResultScreens::isResultList(screen.get()), c.list);
    if (list) {
      EXPECT_EQ(list->backButtonName(), "返回");
      EXPECT_TRUE(list->isAroundSearchResult());
      EXPECT_TRUE(list->isBackwardFocusPOI());
    }
  }
  POISearchResultScreens::setBuilder({});
  POISearchResultScreens::setResultListTest({});
}

}  // namespace
