#pragma once
// The splash screen: the chosen advert picture over the whole window for 2 s, then slid up out of
// view in 0.5 s, after which the app delegate removes it (the `hideAdvSplashView` callback).
// Portrait only. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/timer.hpp"
#include "platform/graphics/image.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/scroll_view.hpp"
#include "platform/ui/view_controller.hpp"

class AdvSplashViewController : public platform::ViewController {
 public:
  static constexpr double kShowSeconds = 2.0;
  static constexpr double kHideAnimationSeconds = 0.5;

  // The picture path is the splash manager's mValidPicPath; hideAdvSplashView is the app
  // delegate's, called once the splash has gone.
  AdvSplashViewController(std::string picturePath, std::function<void()> hideAdvSplashView);

  // The picture, read on first use; null when the file is not a picture (the splash then shows
  // nothing for its two seconds).
  std::shared_ptr<const platform::Image> splashImage();
  void hide();

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  unsigned supportedInterfaceOrientations() override { return platform::InterfaceOrientationMaskPortrait; }
  bool shouldAutorotate() override { return false; }

  const std::shared_ptr<platform::ScrollView>& scrollView() const { return scrollView_; }

 private:
  std::string picturePath_;
  std::function<void()> hideAdvSplashView_;
  std::shared_ptr<const platform::Image> splashImage_;
  bool splashImageLoaded_ = false;
  std::shared_ptr<platform::ScrollView> scrollView_;
  std::shared_ptr<platform::Timer> timer_;
};
