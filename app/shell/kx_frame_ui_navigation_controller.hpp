#pragma once
// The root navigation controller: every screen of the application lives on its stack, with the
// main map screen at the root. It hides the navigation bar (each screen draws its own), decides
// the allowed interface orientations (its own mask while navigation runs, the application's
// otherwise), keeps a strip behind the status bar and moves its top-level views below it on the
// iOS 7 look, and leaves out the transition animations while the switch is on (the application
// is in the background).
//
// Main thread only.
#include <memory>
#include <optional>

#include "platform/graphics/color.hpp"
#include "platform/ui/navigation_controller.hpp"

class GVDevice;

class KXFrameUINavigationController : public platform::NavigationController,
                                      public platform::NavigationControllerDelegate {
 public:
  // The own mask that stands for the application's (all bits set).
  static constexpr unsigned kApplicationOrientationMask = ~0u;
  static constexpr double kStatusBarHeight = 20;

  // `device` decides the iOS 7 look; the current device unless given.
  explicit KXFrameUINavigationController(std::shared_ptr<platform::ViewController> root,
                                         std::shared_ptr<GVDevice> device = nullptr);

  static void setNavigationTransitionAnimationDisable(bool disable);
  static bool navigationTransitionAnimationDisable();

  // The own mask, or the application's while the own one is kApplicationOrientationMask.
  unsigned orientationMask() const;
  void setOrientationMask(unsigned mask);
  void resetToDefaultOrientationMask();

  // The strip behind the status bar; null before the view loads and before iOS 7.
  platform::View* statusBarBackgroundView() const { return statusBarBackgroundView_.get(); }
  const platform::Color& statusBarColor() const { return statusBarColor_; }
  void setStatusBarColor(platform::Color color);

  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
  bool shouldAutorotate() override;
  unsigned supportedInterfaceOrientations() override { return orientationMask(); }

  void pushViewController(std::shared_ptr<platform::ViewController> controller, bool animated) override;
  std::shared_ptr<platform::ViewController> popViewControllerAnimated(bool animated) override;
  std::vector<std::shared_ptr<platform::ViewController>> popToViewController(platform::ViewController* controller,
                                                                             bool animated) override;
  std::vector<std::shared_ptr<platform::ViewController>> popToRootViewControllerAnimated(bool animated) override;

  void navigationControllerWillShowViewController(platform::NavigationController& navigationController,
                                                  platform::ViewController& viewController, bool animated) override;

 private:
  bool isIOS7() const;

  unsigned orientationMask_ = kApplicationOrientationMask;
  std::shared_ptr<platform::View> statusBarBackgroundView_;
  platform::Color statusBarColor_ = platform::Color::black();
  std::shared_ptr<GVDevice> device_;
};
