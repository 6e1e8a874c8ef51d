#pragma once
// The application delegate the launcher hosts until the application's own exists: on launch it
// puts the demonstration screens in a navigation controller and
// shows the window, opening a gallery at once when asked (`--gallery widgets`). Its navigation
// controller is the root that toasts look for the screen on top in. Main thread only.
#include <memory>
#include <string>

#include "app/launcher/demo/demo_home_view_controller.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/window.hpp"

class DemoAppDelegate : public platform::ApplicationDelegate {
 public:
  // A gallery to open over the first screen at launch (WidgetGalleryViewController::isGalleryName).
  void setInitialGallery(std::string name) { initialGallery_ = std::move(name); }

  bool applicationDidFinishLaunchingWithOptions(platform::Application& application,
                                                const platform::Value& launchOptions) override;
  void applicationDidEnterBackground(platform::Application& application) override;
  void applicationWillEnterForeground(platform::Application& application) override;

  platform::Window* window() const { return window_.get(); }
  platform::NavigationController* navigationController() const { return navigation_.get(); }
  DemoHomeViewController* homeViewController() const { return home_.get(); }

 private:
  std::shared_ptr<platform::Window> window_;
  std::shared_ptr<platform::NavigationController> navigation_;
  std::shared_ptr<DemoHomeViewController> home_;
  std::string initialGallery_;
};
