// A headless session of the route screens on the real main screen against vurnmap-service on
// 127.0.0.1, playing docs/sessions/route-search.txt: the route tab, a destination typed and
// chosen from the point search's list, bus plans, three car routes and one chosen (stored as the
// selected route), the start picked on the map, the ends exchanged, bus and walk. What must show
// is checked by table at the script's snapshot times; the pictures are written for the look.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "app/shell/common_query_parameters.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/gl/gl_context.hpp"
#include "route/route_search_data_manager.hpp"
#include "route/search/gv_route_search_view_controller.hpp"
#include "route/search/route_search_screens.hpp"
#include "tests/app/shell/repeat_launch.hpp"
#include "tests/app/shell/scripted_session.hpp"
#include "tests/app/shell/session_timeline.hpp"
#include "tests/app/shell/settled_frames.hpp"
#include "tests/stats/stats_test_support.hpp"

using namespace platform;

namespace {

struct RouteSearchMoment {
  std::string startText;
  std::string endText;
  int mode = -1;
  bool listShown = false;
  int rows = 0;
  bool pickerShown = false;
  std::string pickerName;
  bool exchanged = false;
};

// Each frame gives a request of the route screens under way some real time, so that the script's
// hand-driven time never outruns the service; then records what shows.
class RouteSessionDelegate : public shelltest::TimelineAppDelegate<RouteSearchMoment> {
 public:
  RouteSearchMoment sample(BaseViewController& screen, double) override {
    auto* page = dynamic_cast<GVRouteSearchViewController*>(screen.existingTabScreen(TablebarIdRoute));
    auto busy = [&] {
      if (page && page->searchingView() && !page->searchingView()->isHidden()) return true;
      if (page && page->editViewController() && page->editViewController()->activityIndicator() &&
          page->editViewController()->activityIndicator()->isAnimating()) {
        return true;
      }
      auto* picker = screen.pointPicker();
      return picker && picker->isQuerying();
    };
    // The answer is read on the worker thread meanwhile and delivered on a later pass of the loop.
    if (busy()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    RouteSearchMoment m;
    if (page && page->isViewLoaded()) {
      m.startText = page->startPlaceHint()->text();
      m.endText = page->endPlaceHint()->text();
      m.mode = page->curMode();
      m.listShown = !page->resultTableView()->isHidden() && page->resultTableView()->window();
      m.rows = page->tableViewNumberOfRowsInSection(*page->resultTableView(), 0);
      m.exchanged = page->exchanged();
    }
    if (auto* picker = screen.pointPicker(); picker && picker->isViewLoaded() && picker->view()->superview()) {
      m.pickerShown = true;
      m.pickerName = picker->buttonConfirm()->isEnabled() ? picker->labelName()->text() : std::string();
    }
    return m;
  }
};

TEST(RouteSearchSession, TheRouteScreensWalkedAsTheSessionScriptShowsThem) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  stats_test::RunningService service;
  shelltest::ScriptedSession session;
  shelltest::pointServersAt(service.address());
  registerRouteSearchScreens(commonQueryParameters);
  BaseViewController::setTabScreenBuilder(TablebarIdRoute, makeRouteTabScreen);
  session.atEnd([] { BaseViewController::setTabScreenBuilder(TablebarIdRoute, {}); });

  auto app = std::make_shared<RouteSessionDelegate>();
  session.launch(app);
  const auto folder = session.folder();
  ASSERT_EQ(session.play("route-search.txt"), 0);

  // What shows at each snapshot of the script (the frame just before it).
  auto at = [&](double seconds) { return app->timeline.at(seconds); };
  const RouteSearchMoment page = at(3.6);
  EXPECT_EQ(page.startText, "我的位置");
  EXPECT_EQ(page.endText, "选择目的地");
  const RouteSearchMoment bus = at(25.0);
  EXPECT_EQ(bus.endText, "合肥站");
  EXPECT_EQ(bus.mode, GVRouteSearchViewController::ModeBus);
  EXPECT_TRUE(bus.listShown);
  EXPECT_GT(bus.rows, 0);
  const RouteSearchMoment car = at(35.0);
  EXPECT_EQ(car.mode, GVRouteSearchViewController::ModeCar);
  EXPECT_EQ(car.rows, 3) << "three car routes";
  const RouteSearchMoment picker = at(58.0);
  EXPECT_TRUE(picker.pickerShown);
  EXPECT_FALSE(picker.pickerName.empty()) << "the place under the centre";
  const RouteSearchMoment picked = at(68.0);
  EXPECT_FALSE(picked.pickerShown);
  EXPECT_EQ(picked.startText, picker.pickerName) << "the picked point is the start";
  EXPECT_EQ(picked.endText, "合肥站");
  const RouteSearchMoment exchanged = at(78.0);
  EXPECT_TRUE(exchanged.exchanged);
  EXPECT_EQ(exchanged.startText, picker.pickerName) << "slot A keeps its point; its role changed";
  EXPECT_EQ(at(88.0).mode, GVRouteSearchViewController::ModeBus);
  const RouteSearchMoment walk = at(98.0);
  EXPECT_EQ(walk.mode, GVRouteSearchViewController::ModeWalk);
  EXPECT_TRUE(walk.listShown);
  EXPECT_EQ(walk.rows, 1);
  const auto result = RouteSearchDataManager::defaultManager().result();
  ASSERT_TRUE(result && result->hasRoutes());
  EXPECT_TRUE(result->isTypeWalk());

  for (const char* shot : {"route-search-1-page.png", "route-search-2-choices.png", "route-search-4-car.png",
                           "route-search-6-picker.png", "route-search-10-walk.png"}) {
    EXPECT_TRUE(Image::fromFile(folder / shot)) << shot;
  }
}

}  // namespace
