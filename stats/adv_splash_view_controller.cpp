/*
 * Shows one picture full screen, then slides it away and tells the owner. Loading the view builds
 * a scroll view around the image, appearing starts the timer, and the timer calls hide(), whose
 * animation ends in the callback. Timer and animation hold the controller weakly, so neither keeps
 * it alive.
 */
#include "stats/adv_splash_view_controller.hpp"

#include "platform/ui/screen.hpp"

AdvSplashViewController::AdvSplashViewController(std::string picturePath, std::function<void()> hideAdvSplashView)
    : picturePath_(std::move(picturePath)), hideAdvSplashView_(std::move(hideAdvSplashView)) {}

std::shared_ptr<const platform::Image> AdvSplashViewController::splashImage() {
  if (!splashImageLoaded_) {
    // Set before the read, so a file that gives no picture is not tried again.
    splashImageLoaded_ = true;
    if (!picturePath_.empty()) splashImage_ = platform::Image::fromFile(picturePath_);
  }
  return splashImage_;
}

void AdvSplashViewController::viewDidLoad() {
  const platform::Rect screen = platform::Screen::mainScreen().bounds();
  // The frame must be set first, because the image view below takes its size from the view's
  // bounds.
  view()->setFrame(screen);
  scrollView_ = std::make_shared<platform::ScrollView>(screen);
  auto imageView = std::make_shared<platform::ImageView>(view()->bounds());
  imageView->setImage(splashImage());
  imageView->setAutoresizingMask(platform::ViewAutoresizingFlexibleWidth | platform::ViewAutoresizingFlexibleHeight);
  imageView->setContentMode(platform::ContentMode::ScaleToFill);
  scrollView_->addSubview(imageView);
  view()->addSubview(scrollView_);
}

void AdvSplashViewController::viewDidAppear(bool) {
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  timer_ = platform::Timer::scheduledTimer(kShowSeconds, false, [weak](platform::Timer&) {
    if (const auto self = std::static_pointer_cast<AdvSplashViewController>(weak.lock())) self->hide();
  });
}

void AdvSplashViewController::hide() {
  // An early call to hide() cancels the pending timer, which would otherwise run the hiding again.
  if (timer_) {
    timer_->invalidate();
    timer_.reset();
  }
  const auto scroll = scrollView_;
  // Before viewDidLoad there is nothing to slide, and the callback is not called.
  if (!scroll) return;
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  platform::View::animateWithDuration(
      kHideAnimationSeconds,
      [scroll] { scroll->setContentInset({-scroll->bounds().size.height, 0, 0, 0}); },
      [weak](bool) {
        const auto self = std::static_pointer_cast<AdvSplashViewController>(weak.lock());
        if (self && self->hideAdvSplashView_) self->hideAdvSplashView_();
      });
}
