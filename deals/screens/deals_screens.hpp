#pragma once
// The group-buy screens' place in the application: registers their interface files and makes
// the discover tab's page, whose group-buy row opens the deals. The launch calls
// registerDealsScreens once and plugs makeDiscoverTabScreen into the main screen's discover tab.
// Main thread only.
#include <memory>

#include "platform/ui/view_controller.hpp"

void registerDealsScreens();
std::shared_ptr<platform::ViewController> makeDiscoverTabScreen();
