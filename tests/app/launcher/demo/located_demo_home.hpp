#pragma once
// The demonstration's map screen in a 320×480 window of a fresh sandbox, shown and located: the
// map centred on the fixed fix at level 16.
#include <memory>
#include <string>

#include "app/launcher/demo/demo_home_view_controller.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/window.hpp"
#include "tests/support/temporary_folder.hpp"

namespace demotest {

struct LocatedDemoHome {
  testsupport::TemporarySandbox sandbox;
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<DemoHomeViewController> home;
  GVMapView* map = nullptr;

  // False when the screen has no map or is not located in time.
  bool open() {
    platform::Screen::mainScreen().setScale(2);
    platform::UserDefaults::resetStandardForTesting();
    window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 480));
    home = std::make_shared<DemoHomeViewController>(std::string(VURN_SOURCE_DIR) + "/resources/map/");
    window->setRootViewController(home);
    window->makeKeyAndVisible();
    home->viewWillAppear(false);
    map = home->mapView();
    if (!map) return false;
    auto& loop = platform::RunLoop::main();
    if (!loop.runUntil([&] { return map->userLocationValid() && map->scale() == 16; }, 20)) return false;
    loop.runFor(0.5);
    return true;
  }
};

}  // namespace demotest
