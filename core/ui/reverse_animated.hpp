#pragma once
// The reverse-animated transitions of any navigation stack: bringing the main map screen to the
// front from any screen (the screens above it are taken off the stack and kept by the map screen)
// and taking the user back to those screens, each with a sliding picture of what was shown
// instead of the usual push and pop. Bringing the map forward slides like going back; returning
// to the screens slides like going forward.
//
// The main map screen belongs to the application; it plugs itself in through
// ReverseAnimatedMapScreen (held without ownership). Without one, both transitions do nothing.
//
// Main thread only.
#include <memory>
#include <vector>

#include "platform/ui/image_view.hpp"
#include "platform/ui/navigation_controller.hpp"

class GVDevice;

// The main map screen as the transitions reach it: its controller and the screens it keeps
// while it is in front.
class ReverseAnimatedMapScreen {
 public:
  virtual ~ReverseAnimatedMapScreen() = default;
  virtual std::shared_ptr<platform::ViewController> mapViewController() = 0;
  virtual std::vector<std::shared_ptr<platform::ViewController>> stackedViewControllers() = 0;
  // An empty list stands for none.
  virtual void setStackedViewControllers(std::vector<std::shared_ptr<platform::ViewController>> controllers) = 0;
};

struct ReverseAnimated {
  static constexpr double kSlideSeconds = 0.3;

  static void setMapScreen(std::weak_ptr<ReverseAnimatedMapScreen> screen);
  static std::shared_ptr<ReverseAnimatedMapScreen> mapScreen();

  // The slides of the iOS 7 look move the covered picture a third of the width; earlier systems
  // move it the whole width. `device` defaults to the current one.
  static void pushMapViewControllerAnimated(platform::NavigationController& navigation, bool animated,
                                            const GVDevice* device = nullptr);
  static void popMapViewControllerAnimated(platform::NavigationController& navigation, bool animated,
                                           const GVDevice* device = nullptr);
  // An image view holding an opaque picture of the navigation controller's view.
  static std::shared_ptr<platform::ImageView> snapshotImageView(platform::NavigationController& navigation);
};
