#pragma once
// The main screen over the sample map data, its map view and overlays built, in a 320 × 568 window
// and a sandbox of its own. It needs an OpenGL ES 1 context: a test checks
// platform::GLContext::isAvailable first and skips without one. Main thread only.
#include <memory>
#include <string>

#include "app/shell/base_view_controller.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/window.hpp"
#include "search/poi_dot_overlay.hpp"
#include "tests/support/temporary_folder.hpp"

namespace shelltest {

struct MainScreenWithMap {
  testsupport::TemporarySandbox sandbox;
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<BaseViewController> screen;

  MainScreenWithMap() {
    platform::UserDefaults::resetStandardForTesting();
    platform::Screen::mainScreen().setBounds({0, 0, 320, 568});
    window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
    screen = std::make_shared<BaseViewController>(std::string(VURN_SOURCE_DIR) + "/resources/map/");
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
  }

  // The result dots' overlay with its waiting timer started, as a rest of the map starts it.
  POIDotOverlay* dotsWithTimerRunning() {
    POIDotOverlay* dots = screen->poiDotOverlay();
    if (dots) dots->startTimer();
    return dots;
  }
};

}  // namespace shelltest
