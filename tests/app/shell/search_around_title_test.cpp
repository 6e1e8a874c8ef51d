// The search-around bar on the main screen: its title is the place search's category, or its
// keyword, with the list button shown exactly when asked; the place card lies under it.
#include <gtest/gtest.h>

#include "app/shell/base_view_ui_mode.hpp"
#include "search/cards/poi_detail_container_controller.hpp"
#include "search/map_search_around_title.hpp"
#include "search/poi_search_data_manager.hpp"
#include "tests/app/shell/main_screen_without_map.hpp"
#include "tests/search/search_test_support.hpp"
#include "widgets/gv_navigation_bar.hpp"

namespace {

using SearchAroundTitle = shelltest::MainScreenWithoutMap;

struct FinishedAnswers : search_test::SearchFixture {
  using SearchFixture::answered;
};

// The default place search answered for `keyword` with three places and `extraDetail`.
void answerSearch(const std::string& keyword, const std::string& extraDetail) {
  auto places = POISearchDataManager::defaultManager();
  places->setEnvironment(POISearchEnvironment{});
  places->poiSearch(keyword, nullptr, 0, true, {});
  places->cancel();
  std::string pois;
  for (int i = 0; i < 3; ++i) {
    pois += std::string(i ? "," : "") + R"({"uid":"p)" + std::to_string(i) + R"(","name":"地点","pointx":13050000,"pointy":3745000})";
  }
  places->connectionItemDidFinish(FinishedAnswers::answered(
      POISearchDataManager::kCommandSearch,
      R"({"info":{"type":6,"error":0,"rnum":3,"total":3},"detail":{"pois":[)" + pois + "]" + extraDetail + "}}"));
}

TEST_F(SearchAroundTitle, NamesTheSearchAndOffersTheListOnlyWhenAsked) {
  answerSearch("酒店", R"(,"catalog_name":"宾馆")");
  // Asked before the mode is entered (the discover page does so): the bar is made for it.
  screen->refreshMapSearchAroundTitle(true);
  screen->setUiMode(BaseViewUIModeSearchAround);
  auto* bar = dynamic_cast<GVNavigationBar*>(screen->searchAroundBar());
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->superview(), screen->view().get());
  EXPECT_EQ(bar->title(), "宾馆");
  ASSERT_NE(bar->rightBarView(), nullptr);
  EXPECT_FALSE(bar->rightBarView()->isHidden());

  answerSearch("火锅", "");
  screen->refreshMapSearchAroundTitle(false);
  EXPECT_EQ(bar->title(), "火锅") << "no category: the keyword";
  EXPECT_TRUE(bar->rightBarView()->isHidden());
}

// In search-around mode the place card lies under the bar, so a full card never covers it; back
// in another mode it takes the whole screen again.
TEST_F(SearchAroundTitle, ThePlaceCardLiesUnderTheBarWhileItShows) {
  const platform::Rect bounds = screen->view()->bounds();
  const platform::Rect underTheBar(0, 48, bounds.width(), bounds.height() - 48);
  platform::View& card = *screen->poiDetailContainerController()->view();
  EXPECT_EQ(card.frame(), bounds);
  screen->setUiMode(BaseViewUIModeSearchAround);
  EXPECT_EQ(card.frame(), underTheBar);
  screen->restoreUiMode();
  EXPECT_EQ(card.frame(), bounds);
}

TEST_F(SearchAroundTitle, APlaceCardMadeInTheModeLiesUnderTheBarToo) {
  screen->setUiMode(BaseViewUIModeSearchAround);
  const platform::Rect bounds = screen->view()->bounds();
  EXPECT_EQ(screen->poiDetailContainerController()->view()->frame(),
            platform::Rect(0, 48, bounds.width(), bounds.height() - 48));
}

}  // namespace
