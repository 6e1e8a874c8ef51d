/*
 * Forwards modal presenting, dismissing and lookups to the platform's view controllers, and lets
 * one shared flag veto the animation. The flag is read when a transition is requested, so it has
 * to be set beforehand.
 */
#include "core/ui/gv_compatibility.hpp"

#include <atomic>

namespace {
std::atomic<bool> animationDisabled{false};
}

void GVCompatibility::setModalViewTransitionAnimationDisable(bool disable) { animationDisabled = disable; }

bool GVCompatibility::modalViewTransitionAnimationDisable() { return animationDisabled; }

void GVCompatibility::presentViewControllerGVCompatibly(platform::ViewController& presenter,
                                                        std::shared_ptr<platform::ViewController> controller,
                                                        bool animated) {
  // The flag can only take animation away: a caller that passes false gets none, whatever the flag
  // says.
  presenter.presentViewController(std::move(controller), animated && !animationDisabled);
}

void GVCompatibility::dismissViewControllerAnimatedGVCompatibly(platform::ViewController& controller, bool animated,
                                                                std::function<void()> completion) {
  // The completion is handed on whether or not the flag suppresses the animation.
  controller.dismissViewControllerAnimated(animated && !animationDisabled, std::move(completion));
}

platform::ViewController* GVCompatibility::presentingViewControllerGVCompatibly(
    const platform::ViewController& controller) {
  return controller.presentingViewController();
}

platform::ViewController* GVCompatibility::presentedViewControllerGVCompatibly(
    const platform::ViewController& controller) {
  return controller.presentedViewController();
}
