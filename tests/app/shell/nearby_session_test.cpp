// A headless session of the nearby pages and the discover tab on the real main screen against
// vurnmap-service on 127.0.0.1, playing docs/sessions/nearby.txt: the discover page, the nearby
// page around the user, "美食" around the position as a list and one of them on the map, the full
// catalogue's "火锅" on the map, the coupons and the deals of the discover page, and the search
// bar's "更多" with the same words searched in the city. What must show
// is checked by table at the script's snapshot times; the pictures are written for the look.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "app/launcher/nearby/nearby_wiring.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "deals/manager/gv_tuan_data_manager.hpp"
#include "deals/screens/deals_screens.hpp"
#include "deals/screens/gv_discover_controller.hpp"
#include "deals/screens/gv_group_on_main_view_controller.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/window.hpp"
#include "search/nearby/all_category_view_controller.hpp"
#include "search/nearby/gv_near_by_main_page_view_controller.hpp"
#include "search/poi_search_data_manager.hpp"
#include "search/results/poi_search_result_list_controller.hpp"
#include "search/results/poi_search_result_screens.hpp"
#include "tests/app/shell/repeat_launch.hpp"
#include "tests/app/shell/scripted_session.hpp"
#include "tests/app/shell/session_timeline.hpp"
#include "tests/app/shell/settled_frames.hpp"
#include "tests/stats/stats_test_support.hpp"
#include "widgets/gv_navigation_bar.hpp"

using namespace platform;

namespace {

enum class Top { Other, Map, Nearby, ResultList, Catalogue, Deals };

struct NearbyMoment {
  Top top = Top::Other;
  bool discoverShown = false;
  int uiMode = 0;
  std::string keyword;
  int results = 0;
  bool allNamesHold = false;  // every visible result's name holds the keyword's mark (see below)
  bool couponOnly = false;
  std::string centreName;
  int openGroup = -2;
  std::string alert;  // the discover page's last alert
  bool moreMode = false;
  bool fromCircum = false;
  std::string aroundTitle;       // the search-around bar's title, while it is up
  bool aroundListOffered = false;  // ... and its list button
};

NavigationController* rootNavigation() {
  Window* window = Application::sharedApplication().keyWindow();
  return window ? dynamic_cast<NavigationController*>(window->rootViewController()) : nullptr;
}

class NearbySessionDelegate : public shelltest::TimelineAppDelegate<NearbyMoment> {
 public:
  NearbyMoment sample(BaseViewController& screen, double) override {
    auto search = POISearchDataManager::defaultManager();
    auto* discover = dynamic_cast<GVDiscoverController*>(screen.existingTabScreen(TablebarIdDiscover));
    NavigationController* navigation = rootNavigation();
    ViewController* top = navigation ? navigation->topViewController() : nullptr;
    const bool busy = (discover && discover->toastView()) || GVTuanDataManager::getInstance()->bDealRequesting();
    NearbyMoment m;
    if (auto* page = dynamic_cast<GVNearByMainPageViewController*>(top)) {
      m.top = Top::Nearby;
      m.moreMode = page->isPoiMode();
      if (page->aroundObject()) m.centreName = page->aroundObject()->text();
      m.keyword = "busy";
      if (!page->toastView()) m.keyword.clear();
    } else if (auto* catalogue = dynamic_cast<AllCategoryViewController*>(top)) {
      m.top = Top::Catalogue;
      m.openGroup = catalogue->selectedSection();
    } else if (POISearchResultScreens::isResultList(top)) {
      m.top = Top::ResultList;
    } else if (dynamic_cast<GVGroupOnMainViewController*>(top)) {
      m.top = Top::Deals;
    } else if (top == &screen) {
      m.top = Top::Map;
    }
    // A search under way gets real time, so the script's hand-driven time never outruns it.
    if (busy || m.keyword == "busy") std::this_thread::sleep_for(std::chrono::milliseconds(20));
    m.discoverShown = discover && discover->isViewLoaded() && discover->view()->window();
    if (discover && discover->lastAlert()) m.alert = discover->lastAlert()->message();
    m.uiMode = screen.uiMode();
    if (auto* bar = dynamic_cast<GVNavigationBar*>(screen.searchAroundBar()); bar && bar->superview()) {
      m.aroundTitle = bar->title().value_or("");
      m.aroundListOffered = bar->rightBarView() && !bar->rightBarView()->isHidden();
    }
    m.keyword = search->userQueryKeyword().value_or("");
    m.couponOnly = search->couponOnly();
    m.fromCircum = search->isFromCircum();
    const auto visible = search->resultPager().visibleResults();
    m.results = visible ? static_cast<int>(visible->size()) : 0;
    m.allNamesHold = m.results > 0;
    for (const auto& place : visible.value_or(std::vector<std::shared_ptr<JsonPOIInfo>>())) {
      const std::string classes = place->content()["classes"].asString();
      const bool fits = m.keyword == "优惠" ? true : (place->name().find(m.keyword) != std::string::npos ||
                                                       classes.find(m.keyword) != std::string::npos);
      m.allNamesHold = m.allNamesHold && fits;
    }
    return m;
  }
};

TEST(NearbySession, DiscoverNearbyCatalogueCouponsAndDealsAsTheScriptShowsThem) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  stats_test::RunningService service;
  shelltest::ScriptedSession session;
  shelltest::pointServersAt(service.address());
  registerDealsScreens();
  registerPOISearchResultScreens();
  plugNearbyScreens();
  session.atEnd([] { unplugNearbyScreens(); });

  auto app = std::make_shared<NearbySessionDelegate>();
  session.launch(app);
  const auto folder = session.folder();
  ASSERT_EQ(session.play("nearby.txt"), 0);

  auto at = [&](double seconds) { return app->timeline.at(seconds); };
  struct Expected {
    double time;
    Top top;
    int uiMode;             // 0: any
    const char* keyword;    // nullptr: any
    bool results;           // the keyword found places that fit it
  };
  const Expected steps[] = {
      {3.6, Top::Map, 1, nullptr, false},          // the discover tab lies over the main screen
      {5.0, Top::Nearby, 1, nullptr, false},
      {8.5, Top::ResultList, 0, "美食", true},
      {11.0, Top::Map, 7, "美食", true},
      {14.5, Top::Nearby, 0, nullptr, false},
      {17.0, Top::Catalogue, 0, nullptr, false},
      {21.0, Top::Map, 7, "火锅", true},
      {24.5, Top::Map, 1, nullptr, false},
      {28.5, Top::ResultList, 0, "优惠", true},
      {34.5, Top::Deals, 0, nullptr, false},
      {38.8, Top::Nearby, 0, nullptr, false},
      {42.5, Top::ResultList, 0, "美食", true},
  };
  for (const Expected& step : steps) {
    const NearbyMoment m = at(step.time);
    EXPECT_EQ(int(m.top), int(step.top)) << step.time << " " << m.alert;
    if (step.uiMode) {
      EXPECT_EQ(m.uiMode, step.uiMode) << step.time;
    }
    if (step.keyword) {
      EXPECT_EQ(m.keyword, step.keyword) << step.time;
    }
    if (step.results) {
      EXPECT_TRUE(m.allNamesHold) << step.time << ": " << m.results << " places of " << m.keyword;
    }
  }
  EXPECT_TRUE(at(3.6).discoverShown);
  EXPECT_TRUE(at(24.5).discoverShown) << "leaving the nearby page comes back to the tab";
  EXPECT_EQ(at(5.0).centreName, "我的位置") << "around the user";
  EXPECT_EQ(at(17.0).openGroup, 0) << "the food group open";
  EXPECT_TRUE(at(28.5).couponOnly);
  EXPECT_TRUE(at(8.5).fromCircum) << "the nearby page's search is an around search";
  EXPECT_FALSE(at(5.0).moreMode);
  EXPECT_TRUE(at(38.8).moreMode) << "the search bar's \"更多\"";
  // The search-around bar names what was searched (the answer's category, else the word); it
  // offers the list when no list lies under it.
  EXPECT_EQ(at(11.0).aroundTitle, "美食");
  EXPECT_FALSE(at(11.0).aroundListOffered) << "back leads to the list the place was picked from";
  EXPECT_EQ(at(21.0).aroundTitle, "美食") << "a word of a category: the answer names its category";
  EXPECT_TRUE(at(21.0).aroundListOffered);

  for (const char* shot : {"nearby-1-discover.png", "nearby-2-page.png", "nearby-3-list.png", "nearby-4-map.png",
                           "nearby-6-catalogue.png", "nearby-7-hotpot.png", "nearby-9-coupons.png", "nearby-10-deals.png",
                           "nearby-11-more.png", "nearby-12-more-list.png"}) {
    EXPECT_TRUE(Image::fromFile(folder / shot)) << shot;
  }
}

}  // namespace
