// Headless sessions of the main screen's search bar against the real vurnmap-service: typing
// brings suggestions from the service and a picked one lands on the map with the place marked;
// a typed search puts its results on the map; a keyword without places gets the message; the
// commonly-used page lists the searches; clearing it asks first and empties the history.
#include <gtest/gtest.h>

#include <set>

#include "platform/ui/alert_view.hpp"
#include "platform/ui/panel_presenter.hpp"
#include "search/bar/gv_common_data_source.hpp"
#include "search/bar/history_data_manager.hpp"
#include "search/bar/poi_search_controller.hpp"
#include "tests/app/shell/search_session.hpp"

using namespace platform;

namespace {

// Share of the pixels of a window-point rectangle darker than the light backgrounds of the pane
// (grey text counts; the separators do not).
double inkIn(const Image& image, const Rect& area) {
  const double scale = image.pixelWidth() / 320.0;
  const Data pixels = image.rgbaPixels(true);
  int dark = 0, all = 0;
  for (int y = int(area.y() * scale); y < int(area.maxY() * scale) && y < image.pixelHeight(); ++y) {
    for (int x = int(area.x() * scale); x < int(area.maxX() * scale) && x < image.pixelWidth(); ++x) {
      const size_t i = (size_t(y) * image.pixelWidth() + x) * 4;
      dark += pixels[i] < 200 && pixels[i + 1] < 200;
      ++all;
    }
  }
  return all ? double(dark) / all : 0;
}

// What a session saw of the bar, frame by frame.
struct SearchBarSeen {
  std::set<std::string> suggestionNames;
  std::set<unsigned> modes;
  std::set<std::string> alertMessages;
  size_t mostCommonRows = 0;
};

// After each settled frame the session notes what the bar shows.
class SearchBarSession : public shelltest::SearchSessionTest {
 protected:
  void sampleFrame(BaseViewController& screen) override {
    POISearchController* bar = screen.existingSearchController();
    if (!bar) return;
    seen.modes.insert(bar->mode());
    for (const auto& panel : PanelPresenter::openPanels()) {
      if (auto alert = std::dynamic_pointer_cast<AlertView>(panel)) seen.alertMessages.insert(alert->message());
    }
    if (GVCommonlyViewController* page = bar->commonViewController()) {
      seen.mostCommonRows = std::max(seen.mostCommonRows, page->dataSource().commonDataList().size());
    }
    if (SuggestViewController* list = bar->suggestViewController()) {
      for (const auto& item : list->dataSource().match()) seen.suggestionNames.insert(item.name());
    }
  }

  SearchBarSeen seen;
};

TEST_F(SearchBarSession, TypedTextBringsSuggestionsAndAPickedOneIsMarkedOnTheMap) {
  ASSERT_EQ(play("1.0 tap 120 30\n"          // the field: the commonly-used page opens
                 "1.6 snapshot common.png\n"
                 "2.0 type 科学\n"
                 "4.0 snapshot suggestions.png\n"
                 "4.5 tap 120 76\n"           // the first row
                 "7.5 snapshot picked.png\n"),
            0);
  EXPECT_TRUE(seen.suggestionNames.count("科学大道")) << "the service's suggestion reached the list";
  auto& manager = *POISearchDataManager::defaultManager();
  EXPECT_EQ(manager.userQueryKeyword().value_or(""), "科学大道");
  const auto results = manager.resultPager().visibleResults();
  ASSERT_TRUE(results && !results->empty());
  EXPECT_EQ(results->front()->name(), "科学大道");
  EXPECT_EQ(bar().mode(), POISearchModeMapResults);
  EXPECT_EQ(bar().searchBar()->text(), "科学大道");
  const auto& history = HistoryDataManager::defaultManager()->keywords();
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(history.front()->name(), "科学大道");
  EXPECT_EQ(history.front()->frequency(), 1) << "the picked row is recorded once";

  auto suggestions = shot("suggestions.png");
  ASSERT_TRUE(suggestions);
  // Window points: the pane starts 50 points below the top of the application frame (y 20).
  EXPECT_GT(inkIn(*suggestions, Rect(46, 77, 100, 20)), 0.02) << "the first row's name is drawn";
}

TEST_F(SearchBarSession, ATypedSearchPutsItsResultsOnTheMapAndNothingFoundSaysSo) {
  ASSERT_EQ(play("1.0 tap 120 30\n"
                 "1.5 type 银行\n"
                 "2.0 return\n"              // the keyboard's search key
                 "6.0 snapshot results.png\n"
                 "6.5 tap 30 25\n"           // back: the results leave the map
                 "8.0 tap 120 30\n"
                 "8.5 type zzzq\n"
                 "9.0 return\n"
                 "13.0 snapshot nothing.png\n"),
            0);
  EXPECT_TRUE(seen.modes.count(POISearchModeMapResults)) << "results moved the bar to its results mode";
  EXPECT_TRUE(seen.alertMessages.count("抱歉，没有找到结果")) << "the empty answer's message";
  auto& manager = *POISearchDataManager::defaultManager();
  EXPECT_EQ(manager.userQueryKeyword().value_or(""), "zzzq");
  const auto results = manager.resultPager().visibleResults();
  EXPECT_TRUE(!results || results->empty());
  EXPECT_EQ(bar().mode(), POISearchModeMap) << "nothing found: the bar stays on the plain map";

  auto withResults = shot("results.png");
  auto without = shot("nothing.png");
  ASSERT_TRUE(withResults && without);
  // The bar in its results mode: the back button on the left, the full title background.
  EXPECT_GT(inkIn(*withResults, Rect(8, 28, 48, 28)), 0.02) << "the back button";
  EXPECT_GT(inkIn(*without, Rect(100, 250, 120, 20)), 0.02) << "the message is drawn";
  const auto history = HistoryDataManager::defaultManager()->keywords();
  ASSERT_GE(history.size(), 2u);
  EXPECT_EQ(history[0]->name(), "zzzq");
  EXPECT_EQ(history[1]->name(), "银行");
}

TEST_F(SearchBarSession, TheHistoryPageListsTwoSearchesAndClearingAsksFirst) {
  ASSERT_EQ(play("1.0 tap 120 30\n"
                 "1.5 type 银行\n"
                 "2.0 return\n"
                 "6.0 tap 30 25\n"           // back to the plain map, the field emptied
                 "7.5 tap 120 30\n"
                 "8.0 type 科学大道\n"
                 "8.5 return\n"
                 "12.5 tap 30 25\n"
                 "14.0 tap 120 30\n"         // the commonly-used page: the two searches
                 "15.0 snapshot history.png\n"
                 "15.5 tap 160 248\n"        // its clear row
                 "16.2 snapshot ask.png\n"
                 "16.5 tap 228 320\n"        // the question's "清空"
                 "17.5 snapshot cleared.png\n"),
            0);
  EXPECT_EQ(seen.mostCommonRows, 2u);
  EXPECT_TRUE(seen.alertMessages.count("清空全部历史记录？")) << "clearing asked first";
  EXPECT_TRUE(HistoryDataManager::defaultManager()->isEmpty()) << "the history is cleared";
  EXPECT_TRUE(GVCommonDataSource::defaultDataSource()->commonDataList().empty());

  auto history = shot("history.png");
  auto cleared = shot("cleared.png");
  ASSERT_TRUE(history && cleared);
  // Window points: rows under the category header (20 + 50 + 69 − 1): the two names, then the
  // clear row.
  EXPECT_GT(inkIn(*history, Rect(46, 155, 80, 20)), 0.02) << "科学大道, the newest";
  EXPECT_GT(inkIn(*history, Rect(46, 207, 50, 20)), 0.02) << "银行";
  EXPECT_GT(inkIn(*cleared, Rect(90, 157, 140, 30)), 0.01) << "the prompt of an empty history";
  EXPECT_LT(inkIn(*cleared, Rect(46, 207, 50, 20)), 0.005) << "no second row";
}

}  // namespace
