#pragma once
// A main screen as the application holds it: the root of the root navigation controller, in a
// visible 320 × 568 window, with the toasts shown over that navigation controller. Main thread only.
#include <memory>

#include "app/shell/base_view_controller.hpp"
#include "app/shell/kx_frame_ui_navigation_controller.hpp"
#include "platform/ui/panel_presenter.hpp"
#include "platform/ui/window.hpp"
#include "widgets/gv_toast_view.hpp"

namespace shelltest {

struct MainScreenInWindow {
  std::shared_ptr<BaseViewController> screen;
  std::shared_ptr<KXFrameUINavigationController> navigation;
  std::shared_ptr<platform::Window> window;

  void open(std::shared_ptr<BaseViewController> main) {
    screen = std::move(main);
    navigation = std::make_shared<KXFrameUINavigationController>(screen);
    window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    GVToastView::setFrameControllerProvider([this] { return navigation.get(); });
  }
  // Alerts and sheets go, then the window and the screens.
  void close() {
    platform::PanelPresenter::dismissAll();
    GVToastView::setFrameControllerProvider({});
    window.reset();
    navigation.reset();
    screen.reset();
  }
};

}  // namespace shelltest
