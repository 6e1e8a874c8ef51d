#pragma once
// How every screen presents and dismisses its modal screens, with one process-wide switch that
// turns off the animation of every modal transition (set while the application is in the
// background). Main thread only.
#include <functional>
#include <memory>

#include "platform/ui/view_controller.hpp"

struct GVCompatibility {
  static void setModalViewTransitionAnimationDisable(bool disable);
  static bool modalViewTransitionAnimationDisable();

  // Presents `controller` over `presenter`; animated only when asked and the switch is off.
  static void presentViewControllerGVCompatibly(platform::ViewController& presenter,
                                                std::shared_ptr<platform::ViewController> controller, bool animated);
  // Dismisses the receiver's modal screen; animated only when asked and the switch is off.
  // `completion` runs once the modal screen is gone.
  static void dismissViewControllerAnimatedGVCompatibly(platform::ViewController& controller, bool animated,
                                                        std::function<void()> completion = {});
  static platform::ViewController* presentingViewControllerGVCompatibly(const platform::ViewController& controller);
  static platform::ViewController* presentedViewControllerGVCompatibly(const platform::ViewController& controller);
};
