// The group-buy toast: its panel for empty and indicator texts, its timed slide and removal on
// the hand-driven clock, and touches that pass through beside the panel.
#include <gtest/gtest.h>

#include "deals/screens/gv_tuan_error_toast_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "tests/platform/ui/ui_test_support.hpp"

using namespace platform;

namespace {

// A 320 by 480 host view with a bar from y 48 to 83 inside it, both in a window because the touch
// test needs hit testing from the window down. Each test shows its toasts in the host and passes
// the bar as the view to lie under.
class TuanToast : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    window_ = makeWindow();
    host_ = std::make_shared<View>(Rect(0, 0, 320, 480));
    window_->addSubview(host_);
    bar_ = std::make_shared<View>(Rect(0, 48, 320, 35));
    host_->addSubview(bar_);
  }
  std::shared_ptr<Window> window_;
  std::shared_ptr<View> host_;
  std::shared_ptr<View> bar_;
};

TEST_F(TuanToast, PanelOfAnEmptyTextAndOfTheIndicator) {
  auto plain = GVTuanErrorToastView::toastViewWithText("");
  plain->showInView(*host_, bar_.get());
  EXPECT_EQ(plain->foregroundView().frame(), Rect(0, 45, 320, 20));
  // It lies just below the bar.
  const auto& subviews = host_->subviews();
  // Subviews run from back to front and the bar was added first, so the second place from the end
  // shows that the toast was inserted beneath the bar and not appended on top of it.
  EXPECT_EQ(subviews[subviews.size() - 2].get(), plain.get());

  auto spinning = GVTuanErrorToastView::toastViewWithIndicatorAndText("");
  spinning->showInView(*host_, bar_.get());
  EXPECT_EQ(spinning->foregroundView().frame().height(), 74);
  EXPECT_TRUE(spinning->indicatorView().isAnimating());

  // A toast 50 points wide centres label and spinner on 74 points.
  auto narrowHost = std::make_shared<View>(Rect(0, 0, 50, 200));
  window_->addSubview(narrowHost);
  auto narrow = GVTuanErrorToastView::toastViewWithIndicatorAndText("");
  narrow->showInView(*narrowHost, nullptr);
  // Half of 74 is 37: the spinner spans x 20 to 54 around that middle and the label is centred on
  // it too, although the middle of the 50-point host would be 25.
  EXPECT_EQ(narrow->indicatorView().frame(), Rect(20, 15, 34, 34));
  EXPECT_EQ(narrow->textLabel().center(), Point(37, 64));
}

TEST_F(TuanToast, SlidesUpAfterTheDelayAndGoesASecondLater) {
  auto toast = GVTuanErrorToastView::toastViewWithText("网络连接失败，请检查网络设置或稍后再试");
  // Once the test gives up its own pointer, only the app side keeps the toast alive, so the weak
  // pointer expiring proves the removal.
  std::weak_ptr<GVTuanErrorToastView> watch = toast;
  toast->showInView(*host_, bar_.get(), 3.0);
  toast.reset();
  EXPECT_EQ(watch.lock()->contentInset().top, GVTuanErrorToastView::kSlideInset);
  // The waits add up to 2.9, 3.1, 3.8 and 4.0 seconds, which puts a check on each side of the
  // slide at 3 s and of the removal at 4 s.
  wait(2.9);
  ASSERT_FALSE(watch.expired());
  EXPECT_EQ(watch.lock()->contentInset().top, GVTuanErrorToastView::kSlideInset);
  wait(0.2);
  ASSERT_FALSE(watch.expired()) << "sliding up at 3 s";
  EXPECT_EQ(watch.lock()->contentInset().top, 0);
  wait(0.7);
  ASSERT_FALSE(watch.expired());
  wait(0.2);
  EXPECT_TRUE(watch.expired()) << "removed at 4 s";

  // Shown again while shown: the earlier schedule is cancelled.
  auto again = GVTuanErrorToastView::toastViewWithText("x");
  again->showInView(*host_, bar_.get(), 1.0);
  wait(0.5);
  // The first call would have slid the toast at 1 s and removed it at 2 s. The wait runs to 3.5 s,
  // so a toast still in its host shows that the second call dropped that schedule.
  again->showInView(*host_, bar_.get());
  wait(3);
  EXPECT_EQ(again->superview(), host_.get());
  again->hide();
  EXPECT_EQ(again->superview(), nullptr);
}

TEST_F(TuanToast, TouchesBesideThePanelPassThroughWhenAsked) {
  int taps = 0;
  auto button = std::make_shared<Button>(Rect(0, 300, 80, 40));
  button->addTarget(nullptr, ControlEventTouchUpInside, [&](Control&, const Event*) { ++taps; });
  // Index 0 puts the button behind the toast, so a tap can reach it only if the toast lets the
  // touch through.
  host_->insertSubview(button, 0);
  auto toast = GVTuanErrorToastView::toastViewWithText("提示");
  toast->showInView(*host_, bar_.get());
  Finger finger(*window_);
  // The point lies inside the button (x 0 to 80, y 300 to 340) and well below the panel near the
  // top.
  finger.down({20, 320});
  finger.up();
  settle();
  EXPECT_EQ(taps, 0) << "without passthrough the toast takes every touch in its frame";
  toast->setPassthroughTouches(true);
  finger.down({20, 320});
  finger.up();
  settle();
  EXPECT_EQ(taps, 1);
  // Passing touches through applies only beside the panel: a point on the panel still counts as
  // inside the toast.
  EXPECT_TRUE(toast->pointInside(toast->foregroundView().center(), nullptr));
}

TEST_F(TuanToast, TheTopViewIsTheScreenOnTop) {
  auto first = std::make_shared<ViewController>();
  auto navigation = std::make_shared<NavigationController>(first);
  window_->setRootViewController(navigation);
  EXPECT_EQ(GVTuanErrorToastView::topView(), first->view().get());
  auto modal = std::make_shared<ViewController>();
  auto modalNavigation = std::make_shared<NavigationController>(modal);
  first->presentViewController(modalNavigation, false, {});
  settle();
  // The presented screen wins over the root, and in both cases the answer is the view of the
  // controller inside the navigation controller, not the navigation controller's own view.
  EXPECT_EQ(GVTuanErrorToastView::topView(), modal->view().get());
}

}  // namespace
