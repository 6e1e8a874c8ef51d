// Headless session of the search results on the real main screen against the real vurnmap-service:
// "美食" opens the result list; page 2 comes from the service; the sort list's "距离优先" searches
// again; a tapped row shows its place on the search-around map, whose "列表" button brings the
// list back. A misspelt name opens the correction, and picking it searches the corrected word; a
// keyword only further cities have opens the choice of cities, and picking one searches there.
#include <typeinfo>
#include <gtest/gtest.h>

#include <set>

#include "app/shell/base_view_ui_mode.hpp"
#include "app/shell/kx_frame_ui_navigation_controller.hpp"
#include "search/results/poi_search_result_list_controller.hpp"
#include "search/results/poi_search_result_screens.hpp"
#include "search/results/temporary_selecting_view_controller.hpp"
#include "tests/app/shell/search_session.hpp"

using namespace platform;

namespace {

// What the session showed, frame by frame.
struct ResultsSeen {
  std::set<std::string> pageLabels;     // of the list on top
  std::set<std::string> sortTitles;
  std::set<std::string> choiceRows;     // names on a choice screen on top
  std::set<std::string> choiceTexts;
  std::set<int> modesUnderList;         // the main screen's mode while a list is on top
  std::set<int> modesOnMap;             // while the main screen is on top
  std::set<std::string> resultNames;    // the places of the search's current page
  int listsOnTop = 0;
};

// Share of the pixels of a window-point rectangle near a colour.
double shareNear(const Image& image, const Rect& area, platform::Color colour) {
  const double scale = image.pixelWidth() / 320.0;
  const Data pixels = image.rgbaPixels(true);
  int near = 0, all = 0;
  for (int y = int(area.y() * scale); y < int(area.maxY() * scale) && y < image.pixelHeight(); ++y) {
    for (int x = int(area.x() * scale); x < int(area.maxX() * scale) && x < image.pixelWidth(); ++x) {
      const size_t i = (size_t(y) * image.pixelWidth() + x) * 4;
      near += std::abs(pixels[i] - colour.red * 255) < 40 && std::abs(pixels[i + 1] - colour.green * 255) < 40 &&
              std::abs(pixels[i + 2] - colour.blue * 255) < 40;
      ++all;
    }
  }
  return all ? double(near) / all : 0;
}

// The session registers the result screens; after each settled frame it notes what shows.
class SearchResultsSession : public shelltest::SearchSessionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SearchSessionTest::SetUp());
    if (IsSkipped()) return;
    registerPOISearchResultScreens();
    session->atEnd([] {
      POISearchResultScreens::setBuilder({});
      POISearchResultScreens::setResultListTest({});
    });
  }
  void sampleFrame(BaseViewController& screen) override {
    if (const auto page = POISearchDataManager::defaultManager()->resultPager().visibleResults()) {
      for (const auto& place : *page) seen.resultNames.insert(place->name());
    }
    ViewController* top = app->frameController() ? app->frameController()->topViewController() : nullptr;
    if (auto* list = dynamic_cast<POISearchResultListController*>(top); list && list->isViewLoaded()) {
      ++seen.listsOnTop;
      seen.pageLabels.insert(list->pageIndicator()->text());
      if (list->sortingButton()) seen.sortTitles.insert(list->sortingButton()->currentTitle());
      seen.modesUnderList.insert(screen.uiMode());
    } else if (auto* choice = dynamic_cast<TemporarySelectingViewController*>(top); choice && choice->isViewLoaded()) {
      seen.choiceTexts.insert(choice->topAttributedText().string());
      for (const auto& candidate : choice->candidates()) seen.choiceRows.insert(candidate[choice->nameKey()].asString());
    } else if (top == &screen) {
      seen.modesOnMap.insert(screen.uiMode());
    }
  }

  ResultsSeen seen;
};

TEST_F(SearchResultsSession, AListPagedSortedShownOnTheMapAndOpenedAgain) {
  ASSERT_EQ(play("1.0 tap 120 30\n"
                 "1.5 type 美食\n"
                 "2.0 return\n"
                 "5.0 snapshot list.png\n"
                 "5.5 drag 160 500 160 120 0.3\n"   // to the end of the page
                 "6.5 drag 160 500 160 120 0.3\n"
                 "7.5 drag 160 500 160 120 0.3\n"
                 "9.0 snapshot end-of-page.png\n"
                 "9.5 tap 268 534\n"                // "下一页"
                 "12.0 snapshot page-2.png\n"
                 "12.5 tap 239 85\n"                // the sort button
                 "13.5 tap 160 203\n"               // "距离优先"
                 "16.5 snapshot by-distance.png\n"
                 "17.0 tap 160 160\n"               // the first row
                 "20.0 snapshot on-the-map.png\n"
                 "20.5 tap 30 44\n"                 // the search-around bar's "返回": the list
                 "22.5 snapshot list-again.png\n"),
            0);
  EXPECT_TRUE(seen.pageLabels.count("1/5")) << "the first page of the service's 5";
  EXPECT_TRUE(seen.pageLabels.count("2/5")) << "page 2 arrived";
  EXPECT_TRUE(seen.sortTitles.count("距离优先")) << "the sort choice searched again";
  EXPECT_TRUE(seen.modesOnMap.count(BaseViewUIModeSearchAround)) << "the tapped place on the search-around map";
  auto& manager = *POISearchDataManager::defaultManager();
  EXPECT_EQ(manager.sortKey().value_or(""), "1");
  ViewController* top = app->frameController()->topViewController();
  auto* list = dynamic_cast<POISearchResultListController*>(top);
  ASSERT_NE(list, nullptr) << "the list is back on top, not " << (top ? typeid(*top).name() : "nothing");
  EXPECT_EQ(list->pageIndicator()->text(), "1/5");
  // Nearest the user first: the distances of the sorted page do not decrease.
  const auto page = list->onePagePOIs();
  ASSERT_GE(page.size(), 2u);
  const auto user = app->baseViewController()->mapView()->userLocation();
  ASSERT_TRUE(user);
  double last = 0;
  for (const auto& place : page) {
    const double dx = double(place->coordinate().x) - user->coordinate().x;
    const double dy = double(place->coordinate().y) - user->coordinate().y;
    const double d = std::sqrt(dx * dx + dy * dy);
    EXPECT_GE(d + 1e-6 * (1 + d), last) << place->name();
    last = d;
  }

  auto first = shot("list.png");
  auto onMap = shot("on-the-map.png");
  ASSERT_TRUE(first && onMap);
  // The first row's number mark (red) and the search-around bar over the map.
  EXPECT_GT(shareNear(*first, Rect(12, 112, 20, 20), platform::Color::rgb255(230, 80, 60)), 0.2) << "row 1's red mark";
  EXPECT_LT(shareNear(*onMap, Rect(12, 112, 20, 20), platform::Color::rgb255(230, 80, 60)), 0.2) << "the list has gone";
}

TEST_F(SearchResultsSession, ACorrectionAndFurtherCitiesAreOfferedAndChosen) {
  ASSERT_EQ(play("1.0 tap 120 30\n"
                 "1.5 type 包和公园\n"
                 "2.0 return\n"
                 "5.0 snapshot correction.png\n"
                 "5.5 tap 160 140\n"               // 包河公园
                 "8.5 snapshot corrected.png\n"
                 "9.0 tap 30 25\n"                 // the bar's back
                 "10.5 tap 120 30\n"
                 "11.0 type 长江大桥\n"
                 "11.5 return\n"
                 "14.5 snapshot cities.png\n"
                 "15.0 tap 160 153\n"              // 芜湖市
                 "18.0 snapshot in-wuhu.png\n"),
            0);
  EXPECT_TRUE(seen.choiceRows.count("包河公园"));
  EXPECT_TRUE(seen.choiceRows.count("芜湖市"));
  EXPECT_TRUE(seen.choiceRows.count("南京市"));
  EXPECT_TRUE(seen.resultNames.count("包河公园")) << "the corrected word was searched";
  bool cityText = false, correctionText = false;
  for (const auto& text : seen.choiceTexts) {
    cityText = cityText || text.ends_with("没有找到“长江大桥”，以下城市有结果，请选择：");
    correctionText = correctionText || text == "在全国没有找到“包和公园”，您是不是要找：";
  }
  EXPECT_TRUE(cityText);
  EXPECT_TRUE(correctionText);
  // The picked city was searched: its one place, on the map.
  auto& manager = *POISearchDataManager::defaultManager();
  EXPECT_EQ(manager.city().value_or(""), "芜湖市");
  const auto results = manager.resultPager().visibleResults();
  ASSERT_TRUE(results && !results->empty());
  EXPECT_EQ(results->front()->name(), "芜湖长江大桥");
  EXPECT_EQ(app->frameController()->topViewController(), app->baseViewController()) << "back on the map";
}

}  // namespace
