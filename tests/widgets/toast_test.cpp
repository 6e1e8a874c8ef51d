// Toasts: the panel's size for one and several lines of Chinese and Latin text, with and without
// the spinner; the timed hide on the hand-driven clock; touches beside the panel; the cancellable
// toast's cancel button; and the screen on top.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/view_controller.hpp"
#include "tests/platform/ui/ui_test_support.hpp"
#include "widgets/gv_cancellable_toast_view.hpp"
#include "widgets/gv_toast_view.hpp"

using namespace platform;

namespace {

// The system font of 16 points: lines 1.15 em apart, ideographs one em wide.
constexpr double kLine = 16 * 1.15;

// The host starts at the window's origin, so positions in the host are also window positions.
// Several touches below depend on that.
class ToastTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    window_ = makeWindow();
    host_ = std::make_shared<View>(Rect(0, 0, 320, 480));
    window_->addSubview(host_);
  }
  void TearDown() override {
    // The provider is static and outlives the test. Clearing it releases the controllers it
    // captured and lets the next test start without one.
    GVToastView::setFrameControllerProvider({});
    UiTest::TearDown();
  }
  std::shared_ptr<Window> window_;
  std::shared_ptr<View> host_;
};

// The panel is the text plus 40 across and 20 down, and the spinner adds 54 to the height. Four
// ideographs with a spinner give 4 × 16 + 40 = 104 by 18.4 + 74 = 92.4. Two would give 72, so the
// minimum of 74 applies, which is the spinner's 34 plus the 40. Wrapped text has 220 points; 13
// ideographs take 208 and a fourteenth would not fit.
TEST_F(ToastTest, PanelSizeFollowsTheText) {
  const struct {
    const char* text;
    bool indicator;
    double width, height;  // expected panel size; NAN: only bounded
    int lines;
  } cases[] = {
      {"", false, 40, 20, 0},
      {"", true, 74, 74, 0},
      {"已添加到收藏夹", false, 7 * 16 + 40, kLine + 20, 1},
      {"正在加载", true, 4 * 16 + 40, kLine + 20 + 54, 1},
      {"定位", true, 74, kLine + 20 + 54, 1},  // narrower than the spinner needs
      // 30 ideographs wrap at 13 a line within 320 − 100 points.
      {"网络连接失败请检查您的网络设置后再试一次网络连接失败请检查您的网", false, 13 * 16 + 40, 3 * kLine + 20, 3},
      {"Saved", false, NAN, kLine + 20, 1},
      {"The route could not be found because the network is not reachable right now", false, NAN, NAN, 3},
  };
  for (const auto& c : cases) {
    auto toast = c.indicator ? GVToastView::toastViewWithIndicatorAndText(c.text) : GVToastView::toastViewWithText(c.text);
    toast->showInView(*host_);
    const Rect panel = toast->foregroundView().frame();
    // NAN marks a value that depends on Latin letter widths. It has to be tested with isnan, since
    // a comparison with NAN is never true.
    if (!std::isnan(c.width)) {
      EXPECT_NEAR(panel.width(), c.width, 0.01) << c.text;
    }
    if (!std::isnan(c.height)) {
      EXPECT_NEAR(panel.height(), c.height, 0.01) << c.text;
    }
    // Without a fixed height the line count gives it: three lines are 3 × 18.4 + 20 = 75.2.
    if (std::isnan(c.height)) {
      EXPECT_NEAR(panel.height(), c.lines * kLine + 20, 0.01) << c.text;
    }
    EXPECT_LE(panel.width(), 320 - 100 + 40) << c.text;
    // Centred in the toast, which covers the host.
    EXPECT_EQ(toast->frame(), host_->bounds());
    EXPECT_NEAR(panel.midX(), 160, 0.01) << c.text;
    EXPECT_NEAR(panel.midY(), 240, 0.01) << c.text;
    const Rect label = toast->textLabel().frame();
    if (c.indicator) {
      // The spinner is centred across and sits at a fixed 15 from the top, so in a panel 104 wide
      // it starts at 35.
      EXPECT_EQ(toast->indicatorView().frame(), Rect((panel.width() - 34) * 0.5, 15, 34, 34)) << c.text;
      EXPECT_TRUE(toast->indicatorView().isAnimating());
      // Below a spinner the label's middle is its own height plus 10 above the panel's lower edge.
      // Without a spinner the label is simply centred.
      EXPECT_NEAR(label.midY(), panel.height() - label.height() - 10, 0.01) << c.text;
    } else {
      EXPECT_FALSE(toast->indicatorView().isAnimating());
      EXPECT_NEAR(label.midY(), panel.height() * 0.5, 0.01) << c.text;
    }
    EXPECT_NEAR(label.midX(), panel.width() * 0.5, 0.01) << c.text;
    // Clears the host, so the next case does not stack its toast on this one.
    toast->hide();
  }
}

// The hide comes at the delay plus one second, checked 0.1 before and 0.1 after. A delay of 0 is
// still timed and ends at one second; leaving the argument out, as other tests do, means no timed
// hide.
TEST_F(ToastTest, TimedHideComesOneSecondLate) {
  for (double delay : {2.0, 0.0}) {
    auto toast = GVToastView::toastViewWithText("已保存");
    std::weak_ptr<GVToastView> watch = toast;
    toast->showInView(*host_, delay);
    toast.reset();  // the host keeps it while it shows
    wait(delay + 0.9);
    // Asserted first, because the next line dereferences the locked pointer and would crash if the
    // toast were gone.
    ASSERT_FALSE(watch.expired()) << delay;
    EXPECT_EQ(watch.lock()->superview(), host_.get()) << delay;
    wait(0.2);
    EXPECT_TRUE(watch.expired()) << "gone " << delay + 1 << " s after showing";
  }
}

// The first showing would end at 1 + 1 = 2 seconds. At 1.5 the toast moves to another view without
// a time, and five more seconds go well past the old deadline. A timer left running would take it
// down in its new place.
TEST_F(ToastTest, ShowingAgainCancelsTheEarlierTimedHide) {
  auto other = std::make_shared<View>(Rect(0, 0, 200, 200));
  window_->addSubview(other);
  auto toast = GVToastView::toastViewWithText("移动");
  toast->showInView(*host_, 1);
  wait(1.5);
  toast->showInView(*other);  // untimed, in another view
  EXPECT_EQ(toast->superview(), other.get());
  EXPECT_EQ(toast->frame(), other->bounds());
  wait(5);
  EXPECT_EQ(toast->superview(), other.get());
  // hide on a toast that is not shown does nothing.
  auto never = GVToastView::toastViewWithText("从未显示");
  // A caller may therefore hide a toast without tracking whether it is on screen.
  never->hide();
  EXPECT_EQ(never->superview(), nullptr);
}

TEST_F(ToastTest, PassThroughTouchesReachTheViewBeneathOnlyWhenAsked) {
  int taps = 0;
  auto button = std::make_shared<Button>(Rect(0, 0, 80, 40));
  button->addTarget(nullptr, ControlEventTouchUpInside, [&](Control&, const Event*) { ++taps; });
  host_->addSubview(button);
  auto toast = GVToastView::toastViewWithText("提示");
  toast->showInView(*host_);
  Finger finger(*window_);
  // The point lies on the button in the corner, far from the panel in the middle, so it meets only
  // the toast's transparent part. By default that part swallows the touch.
  finger.down({20, 20});
  finger.up();
  settle();
  EXPECT_EQ(taps, 0);
  toast->setPassthroughTouches(true);
  finger.down({20, 20});
  finger.up();
  settle();
  EXPECT_EQ(taps, 1);
  // The panel itself still takes touches.
  EXPECT_EQ(window_->hitTest(toast->foregroundView().center(), nullptr), &toast->foregroundView());
  // A hidden panel takes none: a touch where it would be reaches the view underneath.
  int tapsBeneath = 0;
  // Converted to the host's coordinates to place the button, then used again as a window position
  // for the finger.
  const Point panelCentre = toast->convertPointToView(toast->foregroundView().center(), host_.get());
  auto beneath = std::make_shared<Button>(Rect(panelCentre.x - 20, panelCentre.y - 20, 40, 40));
  beneath->addTarget(nullptr, ControlEventTouchUpInside, [&](Control&, const Event*) { ++tapsBeneath; });
  // Goes below the toast, so the touch has to pass through it. Passing through is still switched
  // on from the step before.
  host_->insertSubviewBelow(beneath, toast.get());
  toast->foregroundView().setHidden(true);
  finger.down(panelCentre);
  finger.up();
  settle();
  EXPECT_EQ(tapsBeneath, 1);
}

// The frames are read straight after the resize, with no layout call between. The toast follows
// the host's new size, while the panel only moves, to 480 / 2 = 240 and 320 / 2 = 160.
TEST_F(ToastTest, HostResizeKeepsThePanelSizeAndCentre) {
  auto toast = GVToastView::toastViewWithText("旋转");
  toast->showInView(*host_);
  const Size panel = toast->foregroundView().frame().size;
  host_->setFrame(Rect(0, 0, 480, 320));
  EXPECT_EQ(toast->frame(), Rect(0, 0, 480, 320));
  EXPECT_EQ(toast->foregroundView().frame().size, panel);
  EXPECT_NEAR(toast->foregroundView().frame().midX(), 240, 0.5);
  EXPECT_NEAR(toast->foregroundView().frame().midY(), 160, 0.5);
}

struct CancelCounter : GVCancellableToastViewDelegate {
  int cancels = 0;
  void toastViewDidClickCancelButton(GVCancellableToastView&) override { ++cancels; }
};

// This panel has a fixed size whatever the text: 248 by 64, centred at x = 36 and y = 208. The
// cancel button runs from 188 to the right edge at 248 over the full height, and the text ends at
// 178, ten points before it. The spinner's centre at 32 is half the height.
TEST_F(ToastTest, CancellableToastReportsCancelAndStays) {
  auto delegate = std::make_shared<CancelCounter>();
  auto toast = GVCancellableToastView::toastViewWithText("正在定位…", delegate);
  toast->showInView(*host_);
  EXPECT_EQ(toast->frame(), host_->bounds());
  const Rect panel = toast->foregroundView().frame();
  EXPECT_EQ(panel, Rect((320 - 248) * 0.5, (480 - 64) * 0.5, 248, 64));
  EXPECT_EQ(toast->cancelButton().frame(), Rect(188, 0, 60, 64));
  EXPECT_EQ(toast->textLabel().frame(), Rect(30, 22, 148, 17));
  EXPECT_EQ(toast->indicatorView().center(), (Point{40, 32}));
  EXPECT_TRUE(toast->indicatorView().isAnimating());

  Finger finger(*window_);
  // A null view means window coordinates, which is what the finger takes.
  const Point onCancel = toast->cancelButton().convertPointToView(toast->cancelButton().bounds().center(), nullptr);
  finger.down(onCancel);
  finger.up();
  settle();
  EXPECT_EQ(delegate->cancels, 1);
  EXPECT_EQ(toast->superview(), host_.get()) << "the owner hides it";
  toast->hide();
  EXPECT_EQ(toast->superview(), nullptr);

  // Without a delegate the button does nothing.
  auto orphan = GVCancellableToastView::toastViewWithText("等待", std::weak_ptr<GVCancellableToastViewDelegate>());
  // Called directly on a toast that was never shown. The empty weak pointer must be checked before
  // use.
  orphan->handleCancelButton();
}

TEST_F(ToastTest, TopViewFollowsPresentedScreens) {
  EXPECT_EQ(GVToastView::topView(), nullptr);  // before the application has its root controller
  auto home = std::make_shared<ViewController>();
  auto details = std::make_shared<ViewController>();
  auto root = std::make_shared<NavigationController>(home);
  window_->setRootViewController(root);
  // The lambda holds its own reference to the root controller, which keeps it alive until the
  // provider is cleared in TearDown.
  GVToastView::setFrameControllerProvider([root] { return root.get(); });
  EXPECT_EQ(GVToastView::topView(), home->view().get());
  // Pushed without animation, so the new screen counts as the top at once and needs no settle
  // before the check.
  root->pushViewController(details, false);
  EXPECT_EQ(GVToastView::topView(), details->view().get());

  // A presented navigation controller gives its last screen; what that presents comes next.
  auto modalFirst = std::make_shared<ViewController>();
  auto modal = std::make_shared<NavigationController>(modalFirst);
  details->presentViewController(modal, false, {});
  settle();
  EXPECT_EQ(GVToastView::topView(), modalFirst->view().get());
  auto sheet = std::make_shared<ViewController>();
  // The search alternates between the two kinds of step: root leads to details, which presents
  // modal, whose last screen is modalFirst, which presents sheet. Stopping after one presented
  // level would return the screen under the sheet.
  modalFirst->presentViewController(sheet, false, {});
  settle();
  EXPECT_EQ(GVToastView::topView(), sheet->view().get());
}

}  // namespace
