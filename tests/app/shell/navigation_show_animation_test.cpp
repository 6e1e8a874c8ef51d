// Entering navigation mode on the main screen: the guidance view comes down from above the
// screen and the tool bar rises from below it, both over half a second.
#include <gtest/gtest.h>

#include "app/shell/base_view_ui_mode.hpp"
#include "app/shell/route_navigation_screen.hpp"
#include "markers/gv_overlay.hpp"
#include "tests/app/shell/main_screen_without_map.hpp"

namespace {

class GuidanceOnly final : public RouteNavigationScreen {
 public:
  void startNavigation(platform::View&) override {}
  std::shared_ptr<platform::View> guidanceView() override { return guidance; }
  void layoutViewForOrientation(platform::InterfaceOrientation) override {}
  void hideEnlargementViewAnimated(bool) override {}
  bool isNavigating() const override { return true; }
  void cancelNavigation(bool) override {}
  std::optional<GVRect> routeMapRect() const override { return std::nullopt; }
  void showStepList(platform::View&) override {}
  void removeStepList() override {}
  std::shared_ptr<GVOverlay> guidanceOverlay() override { return nullptr; }
  bool enterBackground() override { return true; }
  void enterForeground() override {}

  std::shared_ptr<platform::View> guidance = std::make_shared<platform::View>();
};

class NavigationShow : public shelltest::MainScreenWithoutMap {
 protected:
  void TearDown() override {
    BaseViewController::setRouteNavigationScreen(nullptr);
    MainScreenWithoutMap::TearDown();
  }
};

TEST_F(NavigationShow, TheGuidanceComesDownAndTheToolBarRises) {
  auto navigation = std::make_shared<GuidanceOnly>();
  BaseViewController::setRouteNavigationScreen(navigation);
  screen->setUiMode(BaseViewUIModeNavigation);
  const platform::Rect bounds = screen->view()->bounds();
  platform::View& toolbar = *screen->routeNavigationToolbar();
  platform::View& guidance = *navigation->guidance;
  EXPECT_EQ(guidance.superview(), screen->view().get());
  // What is on screen as the slides begin: the guidance just above the screen, the bar just below.
  EXPECT_DOUBLE_EQ(guidance.layer().presentation().position.y, -bounds.height() / 2);
  EXPECT_DOUBLE_EQ(toolbar.layer().presentation().position.y, bounds.height() + toolbar.frame().height() / 2);
  wait(0.6);
  EXPECT_EQ(guidance.frame(), bounds);
  EXPECT_DOUBLE_EQ(guidance.layer().presentation().position.y, bounds.height() / 2);
  EXPECT_DOUBLE_EQ(toolbar.layer().presentation().position.y, bounds.height() - toolbar.frame().height() / 2);
}

}  // namespace
