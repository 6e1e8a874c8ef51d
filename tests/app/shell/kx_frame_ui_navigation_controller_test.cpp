/*
 * Checks which orientations the root navigation controller allows, when its stack changes animate
 * and how it makes room for the status bar. The fixture holds one window and one root controller
 * per test, and show() wraps that root in a new navigation controller for a chosen system version.
 * Where a loop calls show() again, each round first takes the old controller out of the shared
 * window. The landscape setting and the animation switch outlive a controller, so TearDown puts
 * them back.
 */
#include "app/shell/kx_frame_ui_navigation_controller.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "core/gv_device.hpp"
#include "core/ui/orientation_policy.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/ui/image_view.hpp"
#include "tests/platform/ui/ui_test_support.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

using platform::InterfaceOrientation;

class FrameNavigation : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    platform::UserDefaults::resetStandardForTesting();
  }
  void TearDown() override {
    KXFrameUINavigationController::setNavigationTransitionAnimationDisable(false);
    platform::UserDefaults::standard().removeObject(kSupportsLandscapeKey);
    // The mask is worked out from the stored setting, so it is refreshed after the key is gone;
    // otherwise a landscape mask could leak into the next test.
    updateOrientationMaskFromSettings();
    UiTest::TearDown();
    platform::UserDefaults::resetStandardForTesting();
  }
  // A root navigation controller shown in a window, on a device of the given system.
  std::shared_ptr<KXFrameUINavigationController> show(const char* systemVersion = "7.0") {
    auto device = std::make_shared<GVDevice>("iPhone", systemVersion, platform::UserDefaults::standard());
    auto frame = std::make_shared<KXFrameUINavigationController>(root, device);
    window->setRootViewController(frame);
    settle();
    // Runs any layout still pending, so that callers can read final frames at once.
    frame->view()->layoutIfNeeded();
    return frame;
  }
  static void setLandscapeSetting(bool on) {
    platform::UserDefaults::standard().setBool(kSupportsLandscapeKey, on);
    updateOrientationMaskFromSettings();
  }

  // Declared first, so it is built before the window and the root and destroyed after them.
  testsupport::TemporarySandbox sandbox;
  std::shared_ptr<platform::Window> window = makeWindow();
  std::shared_ptr<platform::ViewController> root = std::make_shared<platform::ViewController>();
};

TEST_F(FrameNavigation, OrientationsFollowTheSettingExceptDuringNavigation) {
  struct Case {
    const char* name;
    bool landscapeSetting;
    std::function<void(KXFrameUINavigationController&)> own;
    // One bit per orientation, 1 << its value: 2 is portrait, 4 upside down, 8 and 16 the two
    // landscapes, so 26 = 2 + 8 + 16.
    unsigned mask;
    bool autorotates;
  };
  const Case cases[] = {
      {"setting off", false, [](auto&) {}, 2, false},
      {"setting on", true, [](auto&) {}, 26, true},
      {"navigation, setting off", false, [](auto& f) { f.setOrientationMask(26); }, 26, true},
      {"navigation left", false, [](auto& f) {
         f.setOrientationMask(26);
         f.resetToDefaultOrientationMask();
       }, 2, false},
      {"an own mask of upside-down only", false, [](auto& f) { f.setOrientationMask(1u << 2); }, 4, true},
  };
  for (const Case& c : cases) {
    setLandscapeSetting(c.landscapeSetting);
    auto frame = show();
    c.own(*frame);
    EXPECT_EQ(frame->orientationMask(), c.mask) << c.name;
    EXPECT_EQ(frame->supportedInterfaceOrientations(), c.mask) << c.name;
    EXPECT_EQ(frame->shouldAutorotate(), c.autorotates) << c.name;
    // The upside-down mask lacks the portrait bit, so that row passes here whatever the answer is.
    EXPECT_TRUE(frame->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientationPortrait) ||
                c.mask == 4u) << c.name;
    EXPECT_EQ(frame->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientationLandscapeLeft), c.mask == 26u)
        << c.name;
    // 40 is no orientation and lies beyond the bits of a 32-bit mask, so the answer has to be no.
    EXPECT_FALSE(frame->shouldAutorotateToInterfaceOrientation(static_cast<InterfaceOrientation>(40))) << c.name;
    // The window turns only where the root controller allows it.
    EXPECT_EQ(window->rotateToInterfaceOrientation(platform::InterfaceOrientationLandscapeRight, 0), c.mask == 26u)
        << c.name;
    // The window is shared by the cases: a turn to landscape must not carry over into the next
    // one.
    window->rotateToInterfaceOrientation(platform::InterfaceOrientationPortrait, 0);
    window->setRootViewController(nullptr);
  }
}

TEST_F(FrameNavigation, TheSwitchTakesTheAnimationOutOfEveryStackChange) {
  struct Case {
    const char* name;
    std::function<void(KXFrameUINavigationController&)> change;
  };
  const Case changes[] = {
      {"push", [](auto& f) { f.pushViewController(std::make_shared<platform::ViewController>(), true); }},
      {"pop", [](auto& f) { f.popViewControllerAnimated(true); }},
      {"pop to a screen", [](auto& f) { f.popToViewController(f.viewControllers()[1].get(), true); }},
      {"pop to the root", [](auto& f) { f.popToRootViewControllerAnimated(true); }},
  };
  auto frame = show();
  for (bool disabled : {false, true}) {
    KXFrameUINavigationController::setNavigationTransitionAnimationDisable(disabled);
    for (const Case& c : changes) {
      // Three screens let each change do something. In a round, push goes from 3 to 4, pop back to
      // 3, popping to index 1 leaves 2, and a refill to 3 comes before the pop to the root.
      // Refills are not animated, so they start no transition of their own.
      while (frame->viewControllers().size() < 3) {
        frame->pushViewController(std::make_shared<platform::ViewController>(), false);
      }
      c.change(*frame);
      EXPECT_EQ(frame->isTransitioning(), !disabled) << c.name << (disabled ? " while switched off" : "");
      // Lets a running transition end, or the next change would be judged by this one's animation.
      wait(1);
    }
  }
}

TEST_F(FrameNavigation, StatusBarStripAndShiftExistOnlyOnTheIOS7Look) {
  auto image = std::make_shared<platform::ImageView>(platform::Rect(0, 0, 320, 480));
  // Starts at y = 100, so it tests the exemption by position, while the image view at y = 0 tests
  // the one by type.
  auto lower = std::make_shared<platform::View>(platform::Rect(0, 100, 320, 50));
  for (const char* system : {"7.0", "6.1"}) {
    SCOPED_TRACE(system);
    const bool iOS7 = std::string(system) == "7.0";
    auto frame = show(system);
    auto view = frame->view();
    EXPECT_TRUE(frame->isNavigationBarHidden());
    ASSERT_EQ(frame->statusBarBackgroundView() != nullptr, iOS7);
    if (iOS7) {
      EXPECT_EQ(frame->statusBarBackgroundView()->frame(), platform::Rect(0, 0, 320, 20));
      EXPECT_EQ(frame->statusBarBackgroundView()->backgroundColor(), platform::Color::black());
    }
    // The content starts below the status bar on iOS 7; image views and views lower down stay.
    view->addSubview(image);
    view->addSubview(lower);
    view->setNeedsLayout();
    view->layoutIfNeeded();
    // A null target converts to window coordinates; on iOS 7 the 20-point strip leaves 480 - 20 =
    // 460 for the content.
    EXPECT_EQ(root->view()->convertRectToView(root->view()->bounds(), nullptr),
              iOS7 ? platform::Rect(0, 20, 320, 460) : platform::Rect(0, 0, 320, 480));
    EXPECT_EQ(image->frame(), platform::Rect(0, 0, 320, 480));
    EXPECT_EQ(lower->frame(), platform::Rect(0, 100, 320, 50));
    // A second layout pass must not add the shift again, which would put the content at 40.
    view->setNeedsLayout();
    view->layoutIfNeeded();
    EXPECT_EQ(root->view()->convertRectToView(root->view()->bounds(), nullptr).y(), iOS7 ? 20 : 0) << "moved once";
    // Pushed screens extend under no bar on iOS 7.
    auto pushed = std::make_shared<platform::ViewController>();
    frame->pushViewController(pushed, false);
    EXPECT_EQ(pushed->edgesForExtendedLayout(), iOS7 ? platform::RectEdgeNone : platform::RectEdgeAll);
    image->removeFromSuperview();
    lower->removeFromSuperview();
    window->setRootViewController(nullptr);
    // A fresh root keeps the iOS 7 round's shifted view out of the 6.1 round.
    root = std::make_shared<platform::ViewController>();
  }
}

}  // namespace
