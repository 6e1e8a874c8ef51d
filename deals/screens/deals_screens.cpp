/*
 * Forwards the layout registration and builds the discover page, turning off its back button
 * before returning it.
 */
#include "deals/screens/deals_screens.hpp"

#include "deals/screens/gv_discover_controller.hpp"
#include "deals/screens/gv_group_on_cells.hpp"

void registerDealsScreens() { registerGroupOnLayouts(); }

std::shared_ptr<platform::ViewController> makeDiscoverTabScreen() {
  auto page = GVDiscoverController::create();
  page->doDisableBackButton();
  return page;
}
