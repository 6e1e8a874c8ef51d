// What a search answer opens, one row per kind of answer, and the bar's routing of it against a
// recording screen builder: the map for a single place or an answer shown on the map, the result
// list, the bus-line detail, the other-city or correction choice, nothing for an empty answer; a
// push held back while the map transition runs; no second list over a list.
#include <gtest/gtest.h>

#include "core/nsdata_gzip.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/window.hpp"
#include "search/bar/poi_search_answer_routing.hpp"
#include "search/bar/poi_search_controller.hpp"

using namespace platform;

namespace {

TEST(POISearchAnswerRouting, EachKindOfAnswerOpensItsScreen) {
  struct Row {
    const char* answer;
    bool isShowList;
    bool circum;
    POISearchAnswerFacts facts;
    POISearchFinishAction action;
    POISearchAnswerScreen screen;
  };
  using A = POISearchFinishAction;
  using S = POISearchAnswerScreen;
  const std::vector<Row> rows{
      {"one place: its marker on the map", false, false, {1, 0, false, 0, 0}, A::BackToMap, S::ResultList},
      {"places the server shows on the map", false, false, {10, 0, false, 0, 0}, A::BackToMap, S::ResultList},
      {"places for the list", true, false, {10, 0, false, 0, 0}, A::ShowList, S::ResultList},
      {"bus lines", true, false, {0, 3, false, 0, 0}, A::ShowList, S::ResultList},
      {"a selected bus line with stations", true, false, {0, 0, true, 0, 0}, A::ShowList, S::BusLineDetail},
      {"results in other cities", true, false, {0, 0, false, 2, 0}, A::ShowList, S::OtherCityChoice},
      {"spelling corrections", true, false, {0, 0, false, 0, 3}, A::ShowList, S::CorrectionChoice},
      {"nothing found", false, false, {0, 0, false, 0, 0}, A::BackToMap, S::Nothing},
      {"a nearby search shown on the map", false, true, {5, 0, false, 0, 0}, A::ShowMapAroundSearch, S::ResultList},
      {"places win over other cities and corrections", true, false, {4, 0, true, 2, 3}, A::ShowList, S::ResultList},
      {"a bus line wins over other cities", true, false, {0, 0, true, 2, 3}, A::ShowList, S::BusLineDetail},
      {"other cities win over corrections", true, false, {0, 0, false, 2, 3}, A::ShowList, S::OtherCityChoice},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.answer);
    EXPECT_EQ(poiSearchFinishAction(row.isShowList, row.circum), row.action);
    EXPECT_EQ(poiSearchAnswerScreen(row.facts), row.screen);
  }
}

TEST(POISearchAnswerRouting, MyLocationWordsAreExact) {
  for (const char* word : {"当前位置", "我的位置", "我在哪", "我在的位置"}) EXPECT_EQ(GVInputTextRecognizer::recognizeText(word), 1);
  for (const char* word : {"当前位置附近", " 当前位置", "我", ""}) EXPECT_EQ(GVInputTextRecognizer::recognizeText(word), 0);
}

// The bar's pushes, against a navigation controller in a window and a recording builder.
class AnswerScreens : public testing::Test {
 protected:
  void SetUp() override {
    Application::sharedApplication().resetForTesting();
    window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    navigation = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    manager = POISearchDataManager::create();
    bar = POISearchController::create();
    bar->setDataManager(manager);
    POISearchResultScreens::setBuilder([this](const POISearchScreenRequest& request, std::weak_ptr<POISearchChoiceDelegate>) {
      requests.push_back(request);
      auto screen = std::make_shared<ViewController>();
      lists.push_back(screen);
      return screen;
    });
    POISearchResultScreens::setResultListTest([this](const ViewController& controller) {
      for (const auto& list : lists) {
        if (list.get() == &controller) return true;
      }
      return false;
    });
  }
  void TearDown() override {
    POISearchResultScreens::setBuilder({});
    POISearchResultScreens::setResultListTest({});
    Application::sharedApplication().resetForTesting();
  }
  // An answer of two places the server wants listed, as the pool hands it over.
  void answerWithPlaces() {
    const std::string json =
        R"({"info":{"type":6,"error":0,"marks":1,"rnum":2,"total":2,"foldtype":0,"foldnum":0},"detail":{"pois":[)"
        R"({"uid":"1","name":"一","pointx":13054000,"pointy":3744000},{"uid":"2","name":"二","pointx":13054100,"pointy":3744100}]}})";
    auto item = GVConnectionItem::itemWithCmd(POISearchDataManager::kCommandSearch, "http://127.0.0.1:1/", nullptr, {});
    item->setStatusCode(200);
    item->setResponseData(*deflateValue(std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size())));
    manager->connectionItemDidFinish(item);
  }

  std::shared_ptr<Window> window;
  std::shared_ptr<NavigationController> navigation;
  std::shared_ptr<POISearchDataManager> manager;
  std::shared_ptr<POISearchController> bar;
  std::vector<POISearchScreenRequest> requests;
  std::vector<std::shared_ptr<ViewController>> lists;
};

TEST_F(AnswerScreens, TheListIsPushedOnceAndWaitsForTheMapTransition) {
  answerWithPlaces();
  const auto visible = manager->resultPager().visibleResults();
  ASSERT_TRUE(visible && !visible->empty());

  bar->increaseWaitingCount();
  bar->increaseWaitingCount();
  bar->showList();
  bar->showList();  // a second deferred call replaces the first
  EXPECT_EQ(navigation->viewControllers().size(), 1u) << "nothing while the transition runs";
  EXPECT_TRUE(bar->hasPendingTransitionHandler());
  bar->decreaseWaitingCount();  // the first finish releases it, whatever the begins before
  EXPECT_EQ(navigation->viewControllers().size(), 2u);
  EXPECT_EQ(navigation->topViewController(), lists.back().get());
  EXPECT_EQ(bar->isWaitingForTransitionToMapFinish(), 0);
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().screen, POISearchAnswerScreen::ResultList);
  EXPECT_TRUE(requests.back().isAroundSearchResult) << "an answer not shown on the map lists around the search";

  bar->showList();
  EXPECT_EQ(navigation->viewControllers().size(), 2u) << "no list over a list";
}

TEST_F(AnswerScreens, WithoutTheResultScreensTheAnswerStaysOnTheMap) {
  POISearchResultScreens::setBuilder({});
  answerWithPlaces();
  bar->showList();
  EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

}  // namespace
