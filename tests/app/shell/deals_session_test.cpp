// A headless session of the group-buy deals on the real main screen against vurnmap-service on
// 127.0.0.1, playing docs/sessions/deals.txt: the discover tab, its group-buy row, the deals
// near the position, a district and a category chosen, the list flicked on to page 3 and pulled
// to refresh. What must show is checked by table at the script's snapshot times; the pictures
// are written for the look.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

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
#include "tests/app/shell/repeat_launch.hpp"
#include "tests/app/shell/scripted_session.hpp"
#include "tests/app/shell/session_timeline.hpp"
#include "tests/app/shell/settled_frames.hpp"
#include "tests/stats/stats_test_support.hpp"

using namespace platform;

namespace {

// The deals screen and its data as they stood at one frame, copied as plain values so that the
// checks can run after the whole script has played. While the deals screen is not on top, the
// fields about deals keep these defaults.
struct DealsMoment {
  bool discoverShown = false;
  bool dealsShown = false;
  int deals = 0;
  int page = 0;
  std::string regionTitle;
  std::string categoryTitle;
  std::string region;
  std::string category;
  bool regionListShown = false;
  bool filtersEnabled = false;
  bool reloading = false;
  std::string location;
  bool allRestaurants = false;
};

// The deals screen counts only while it is the top of the key window's navigation stack. No
// window, another kind of root or another screen on top gives null, which sample() takes as "not
// shown".
GVGroupOnMainViewController* dealsScreen() {
  Window* window = Application::sharedApplication().keyWindow();
  auto* navigation = window ? dynamic_cast<NavigationController*>(window->rootViewController()) : nullptr;
  return navigation ? dynamic_cast<GVGroupOnMainViewController*>(navigation->topViewController()) : nullptr;
}

class DealsSessionDelegate : public shelltest::TimelineAppDelegate<DealsMoment> {
 public:
  // The manager supplies the list, page and filters in force, the screen supplies its button
  // titles and states, so the checks can tell a filter that reached the data from one that only
  // changed a title.
  DealsMoment sample(BaseViewController& screen, double now) override {
    const auto manager = GVTuanDataManager::getInstance();
    auto* discover = dynamic_cast<GVDiscoverController*>(screen.existingTabScreen(TablebarIdDiscover));
    GVGroupOnMainViewController* deals = dealsScreen();
    // A request under way gets real time, so the script's hand-driven time never outruns it.
    const bool busy = manager->bDealRequesting() || (discover && discover->toastView()) ||
                      (deals && (deals->isReloading() || deals->isLoadingMore()));
    if (busy) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    DealsMoment m;
    // isViewLoaded is asked before view(), so view() is not called on a controller whose view has
    // not been loaded yet.
    m.discoverShown = discover && discover->isViewLoaded() && discover->view()->window();
    if (deals && deals->isViewLoaded()) {
      m.dealsShown = true;
      m.deals = static_cast<int>(manager->dealsArray().size());
      m.page = manager->iCurPage();
      m.regionTitle = deals->distanceButton()->currentTitle();
      m.categoryTitle = deals->categoryFilterButton()->currentTitle();
      m.region = manager->strRegion();
      m.category = manager->strCategory();
      // A filter list that has not been created counts as not shown, as a hidden one does.
      m.regionListShown = deals->distanceFilterList() && !deals->distanceFilterList()->isHidden();
      m.filtersEnabled = deals->distanceButton()->isEnabled() && deals->categoryFilterButton()->isEnabled() &&
                         deals->sortingButton()->isEnabled();
      m.reloading = deals->isReloading();
      if (Label* label = deals->refreshHeader()->curLocationLabel()) m.location = label->text();
      // Starts from "there are deals", so an empty list never passes as all restaurants. After
      // that one deal without categories, or with another first category, makes it false.
      m.allRestaurants = m.deals > 0;
      for (const auto& deal : manager->dealsArray()) {
        const bool restaurant = deal->vCategories && !deal->vCategories->empty() && deal->vCategories->front() == "美食";
        m.allRestaurants = m.allRestaurants && restaurant;
      }
    }
    // Kept apart from the timeline because the loading state may be short; a check at a single
    // moment could miss it.
    if (m.reloading) reloadingAt.push_back(now);
    return m;
  }
  std::vector<double> reloadingAt;  // every frame that showed the header loading
};

TEST(DealsSession, DiscoverDealsFiltersPagingAndRefreshAsTheScriptShowsThem) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  // The service runs and the addresses point at it before the launch, so the application's
  // requests go to it from the start. The screens are registered before the launch as well.
  stats_test::RunningService service;
  shelltest::ScriptedSession session;
  shelltest::pointServersAt(service.address());
  registerDealsScreens();
  BaseViewController::setTabScreenBuilder(TablebarIdDiscover, makeDiscoverTabScreen);
  // The tab's builder is static and would outlast this session, so it is taken out again when the
  // session ends.
  session.atEnd([] { BaseViewController::setTabScreenBuilder(TablebarIdDiscover, {}); });

  auto app = std::make_shared<DealsSessionDelegate>();
  session.launch(app);
  const auto folder = session.folder();
  ASSERT_EQ(session.play("deals.txt"), 0);

  // Seconds are the script's, so a changed time in deals.txt needs the matching time changed here.
  auto at = [&](double seconds) { return app->timeline.at(seconds); };
  EXPECT_TRUE(at(3.6).discoverShown);
  const DealsMoment first = at(8.0);
  ASSERT_TRUE(first.dealsShown) << "the group-buy row opens the deals";
  EXPECT_EQ(first.deals, 10);
  EXPECT_TRUE(first.filtersEnabled) << "the lists arrived one after another";
  EXPECT_EQ(first.regionTitle, "全城");
  EXPECT_EQ(first.categoryTitle, "全部类别");
  EXPECT_TRUE(at(9.2).regionListShown);
  const DealsMoment district = at(13.0);
  EXPECT_FALSE(district.regionListShown);
  EXPECT_EQ(district.region, "包河区");
  EXPECT_EQ(district.regionTitle, "包河区");
  // Choosing a district starts the list over at its first page.
  EXPECT_EQ(district.page, 1);
  const DealsMoment category = at(17.0);
  EXPECT_EQ(category.category, "美食");
  EXPECT_EQ(category.categoryTitle, "美食");
  EXPECT_EQ(category.deals, 10);
  EXPECT_TRUE(category.allRestaurants);
  // The first page held 10 deals; more than 20 at page 3 shows that later pages are added to the
  // list instead of replacing it.
  const DealsMoment paged = at(36.0);
  EXPECT_EQ(paged.page, 3);
  EXPECT_GT(paged.deals, 20);
  EXPECT_TRUE(paged.allRestaurants);
  // Asks for one loading frame from 43.0 up to, but not including, 47.0, the moment at which the
  // refresh must be over.
  const bool pulled = std::any_of(app->reloadingAt.begin(), app->reloadingAt.end(),
                                  [](double t) { return t >= 43.0 && t < 47.0; });
  EXPECT_TRUE(pulled) << "the pull shows the header's loading state";
  const DealsMoment refreshed = at(47.0);
  EXPECT_FALSE(refreshed.reloading);
  // The refresh drops the pages added before: from page 3 with over 20 deals back to page 1 with
  // 10.
  EXPECT_EQ(refreshed.page, 1);
  EXPECT_EQ(refreshed.deals, 10);
  EXPECT_EQ(refreshed.region, "包河区") << "a refresh keeps the filters";
  // rfind from position 0 tests the prefix only; the place named after it is left open.
  EXPECT_EQ(refreshed.location.rfind("当前: ", 0), 0u) << refreshed.location;

  // These checks ask only that each picture was written and can be decoded, not what it shows.
  for (const char* shot : {"deals-1-discover.png", "deals-2-deals.png", "deals-3-districts.png", "deals-5-category.png",
                           "deals-6-page3.png", "deals-8-refreshed.png"}) {
    EXPECT_TRUE(Image::fromFile(folder / shot)) << shot;
  }
}

}  // namespace
