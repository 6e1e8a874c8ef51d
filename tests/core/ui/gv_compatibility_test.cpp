/*
 * Tests whether presenting and dismissing a modal screen takes time, depending on the animated
 * argument and on a global switch. The fixture puts a root controller in a window and runs on a
 * manual clock. A helper presents a screen, looks before and after time passes, dismisses it the
 * same way and reports whether the change was immediate. The test then tries the four combinations
 * of argument and switch.
 */
#include "core/ui/gv_compatibility.hpp"

#include <gtest/gtest.h>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/view.hpp"
#include "platform/ui/window.hpp"

namespace {

class PresentationSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed before the window is made, so that nothing in the test starts on the real clock.
    platform::Clock::setCurrent(clock);
    platform::Application::sharedApplication().resetForTesting();
    platform::View::setAnimationsEnabled(true);
    window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    window->setRootViewController(root);
    settle();
  }
  void TearDown() override {
    // The switch is global and the test leaves it on; without this, later tests would lose their
    // modal animations.
    GVCompatibility::setModalViewTransitionAnimationDisable(false);
    // Drains what is still queued while the manual clock is in place, before it is taken away.
    settle();
    platform::Clock::setCurrent(nullptr);
  }
  void settle() { platform::RunLoop::main().runUntilIdle(); }
  // Whether the modal screen covers the window without any time passing.
  bool coversAtOnce(bool animated) {
    auto modal = std::make_shared<platform::ViewController>();
    GVCompatibility::presentViewControllerGVCompatibly(*root, modal, animated);
    settle();
    EXPECT_EQ(GVCompatibility::presentedViewControllerGVCompatibly(*root), modal.get());
    EXPECT_EQ(GVCompatibility::presentingViewControllerGVCompatibly(*modal), root.get());
    // Once the modal screen covers the window fully, the presenter's view is out of the hierarchy.
    // During an animated transition it is still there, so a missing superview means no animation
    // ran.
    const bool atOnce = root->view()->superview() == nullptr;
    platform::RunLoop::main().runFor(1);
    EXPECT_EQ(root->view()->superview(), nullptr);
    GVCompatibility::dismissViewControllerAnimatedGVCompatibly(*modal, animated);
    settle();
    // On the way back the modal's own view is the one to leave.
    const bool dismissedAtOnce = modal->view()->superview() == nullptr;
    platform::RunLoop::main().runFor(1);
    EXPECT_EQ(GVCompatibility::presentedViewControllerGVCompatibly(*root), nullptr);
    EXPECT_EQ(atOnce, dismissedAtOnce) << "dismissal follows the same rule";
    return atOnce;
  }

  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<platform::ViewController> root = std::make_shared<platform::ViewController>();
};

TEST_F(PresentationSwitchTest, TransitionsAnimateOnlyWhenAskedAndNotSwitchedOff) {
  EXPECT_FALSE(coversAtOnce(true)) << "switch off, animated: the transition takes time";
  EXPECT_TRUE(coversAtOnce(false)) << "animated NO never animates";
  GVCompatibility::setModalViewTransitionAnimationDisable(true);
  EXPECT_TRUE(coversAtOnce(true)) << "switch on: no animation even when asked";
  EXPECT_TRUE(coversAtOnce(false));
}

}  // namespace
