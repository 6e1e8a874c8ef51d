// Alert views: the pop-in over a dimmed view and the shrink-out, an interrupted hide, the shadow
// switch; the countdown alert's titles, its automatic dismissal index and its plain form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/panel_presenter.hpp"
#include "tests/platform/ui/ui_test_support.hpp"
#include "widgets/gv_alert_view.hpp"
#include "widgets/gv_timer_alert_view.hpp"

using namespace platform;

namespace {

class AlertViewTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    window_ = makeWindow();
  }
  void TearDown() override {
    PanelPresenter::dismissAll();
    UiTest::TearDown();
  }
  std::shared_ptr<Window> window_;
};

TEST_F(AlertViewTest, ShowsCentredOverADimmedViewAndHidesBackToItsFrame) {
  // The frame is deliberately off centre, so that centring on show and the return to this frame
  // after hiding can be told apart.
  auto alert = std::make_shared<GVAlertView>(Rect(5, 5, 200, 100));
  EXPECT_EQ(alert->originalFrame(), Rect(5, 5, 200, 100));
  alert->showInView(*window_);
  View* dimming = alert->backgroundView();
  ASSERT_TRUE(dimming);
  EXPECT_EQ(dimming->superview(), window_.get());
  EXPECT_EQ(dimming->frame(), window_->bounds());
  EXPECT_DOUBLE_EQ(dimming->alpha(), 0.5);
  // Later subviews lie above earlier ones, so the dimming view has to be added before the alert.
  ASSERT_EQ(window_->subviews().size(), 2u);
  EXPECT_EQ(window_->subviews()[1].get(), alert.get()) << "above the dimming view";
  EXPECT_EQ(alert->bounds(), Rect(0, 0, 200, 100));
  EXPECT_EQ(alert->center(), (Point{160, 240}));

  // The times add up from showInView(): at 0.1 s the scale is still growing, at 0.25 s it is past
  // its peak and at 0.75 s it rests at 1.
  wait(0.1);
  EXPECT_LT(alert->layer().presentation().transform.a, 1.1);
  wait(0.15);  // the pop reached 1.1 and now settles to 1
  // transform() is the value the alert will end with, already identity while the pop still runs.
  // What is on screen at that moment comes from the presentation layer.
  EXPECT_TRUE(alert->transform().isIdentity());
  wait(0.5);
  EXPECT_DOUBLE_EQ(alert->layer().presentation().transform.a, 1.0);
  EXPECT_DOUBLE_EQ(alert->alpha(), 1);

  // hide() returns at once and the alert leaves only when the shrink-out is over: it is still in
  // the window after 0.1 s and gone after 0.3 s.
  alert->hide();
  wait(0.1);
  EXPECT_EQ(alert->superview(), window_.get());
  wait(0.2);
  EXPECT_EQ(alert->superview(), nullptr);
  EXPECT_EQ(dimming->superview(), nullptr);
  EXPECT_EQ(alert->frame(), Rect(5, 5, 200, 100));
  EXPECT_TRUE(alert->transform().isIdentity());

  // Shown again: a new dimming view.
  alert->showInView(*window_);
  EXPECT_NE(alert->backgroundView(), dimming);
  wait(1);
  EXPECT_EQ(alert->superview(), window_.get());
}

TEST_F(AlertViewTest, AnInterruptedHideLeavesTheAlertInPlace) {
  auto alert = std::make_shared<GVAlertView>(Rect(0, 0, 100, 100));
  alert->showInView(*window_);
  wait(1);
  alert->hide();
  wait(0.05);
  // Cuts the shrink-out short; 0.05 s is well inside it. An animation that did not finish must not
  // remove the alert or its dimming view, however long one waits afterwards.
  alert->layer().removeAllAnimations();
  wait(1);
  EXPECT_EQ(alert->superview(), window_.get());
  ASSERT_TRUE(alert->backgroundView());
  EXPECT_EQ(alert->backgroundView()->superview(), window_.get());
}

// Plays a layer that cannot draw shadows. The switch still remembers its setting, but the layer's
// shadow values stay untouched.
struct ShadowlessAlert : GVAlertView {
  using GVAlertView::GVAlertView;
  bool layerSupportsShadow() const override { return false; }
};

TEST_F(AlertViewTest, ShadowSwitch) {
  auto alert = std::make_shared<GVAlertView>(Rect(0, 0, 120, 80));
  alert->setIsShadowShow(true);
  EXPECT_TRUE(alert->isShadowShow());
  EXPECT_DOUBLE_EQ(alert->layer().shadowOpacity(), 0.8);
  EXPECT_DOUBLE_EQ(alert->layer().shadowRadius(), 3);
  EXPECT_EQ(alert->layer().shadowOffset(), (Size{0, 2}));
  ASSERT_TRUE(alert->layer().shadowPath());
  // A layer that masks to its bounds would clip the shadow, which lies outside them.
  EXPECT_FALSE(alert->layer().masksToBounds());
  alert->setIsShadowShow(false);
  EXPECT_FALSE(alert->isShadowShow());
  EXPECT_DOUBLE_EQ(alert->layer().shadowOpacity(), 0);
  EXPECT_DOUBLE_EQ(alert->layer().shadowRadius(), 0);

  auto plain = std::make_shared<ShadowlessAlert>(Rect(0, 0, 120, 80));
  plain->setIsShadowShow(true);
  EXPECT_TRUE(plain->isShadowShow());
  EXPECT_DOUBLE_EQ(plain->layer().shadowOpacity(), 0);
}

// Keeps taps and dismissals in separate lists, so a test can tell a countdown that ran out from a
// button the user pressed.
struct DismissRecorder : AlertViewDelegate {
  std::vector<int> clicked, dismissed;
  void alertViewClickedButtonAtIndex(AlertView&, int index) override { clicked.push_back(index); }
  void alertViewDidDismissWithButtonIndex(AlertView&, int index) override { dismissed.push_back(index); }
};

TEST_F(AlertViewTest, CountdownTitlesThenDismissalWithTheCancelIndex) {
  auto delegate = std::make_shared<DismissRecorder>();
  auto alert = std::make_shared<GVTimerAlertView>("到达目的地", "本次导航结束", delegate, "确定(5)",
                                                  std::vector<std::string>{"再看看"});
  // Set before show(), which starts the countdown. The 5 in the first title comes from the caller;
  // the alert writes the number itself from the first tick on.
  alert->setDuration(5);
  // The test holds the alert only weakly from here on. Each strong pointer taken below is released
  // again, otherwise the final expired() check could not succeed.
  std::weak_ptr<GVTimerAlertView> watch = alert;
  alert->show();
  alert.reset();  // the timer keeps it
  settle();
  auto shown = watch.lock();
  ASSERT_TRUE(shown);
  ASSERT_TRUE(shown->customButton());
  EXPECT_EQ(shown->customButton(), shown->buttonAtIndex(shown->cancelButtonIndex()));
  EXPECT_EQ(shown->customButton()->currentTitle(), "确定(5)");
  shown.reset();

  std::vector<std::string> titles;
  // Four ticks change the title; the fifth dismisses the alert, so no title with 0 is expected.
  for (int second = 1; second <= 4; ++second) {
    wait(1.0);
    auto alive = watch.lock();
    ASSERT_TRUE(alive) << second;
    titles.push_back(alive->customButton()->titleForState(ControlStateNormal).value_or(""));
    // The title is set for the highlighted state as well, so a finger resting on the button does
    // not bring back an old number.
    EXPECT_EQ(alive->customButton()->titleForState(ControlStateHighlighted), titles.back());
    EXPECT_TRUE(delegate->dismissed.empty()) << second;
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"确定(4)", "确定(3)", "确定(2)", "确定(1)"}));
  wait(1.0);  // 5 s after show
  wait(0.5);  // the dismissal animation
  EXPECT_EQ(delegate->dismissed, (std::vector<int>{0}));
  EXPECT_TRUE(delegate->clicked.empty()) << "a dismissal, not a tap";
  EXPECT_TRUE(watch.expired()) << "the timer let go of the alert";
}

TEST_F(AlertViewTest, NoCountdownBelowOneSecond) {
  // Zero and a negative duration both mean no timer: the alert keeps its plain title and stays
  // until someone dismisses it.
  for (int duration : {0, -3}) {
    auto alert = std::make_shared<GVTimerAlertView>("提示", "", std::weak_ptr<AlertViewDelegate>(), "确定");
    alert->setDuration(duration);
    alert->show();
    EXPECT_FALSE(alert->timer()) << duration;
    wait(3);
    EXPECT_TRUE(alert->isVisible()) << duration;
    ASSERT_TRUE(alert->customButton());
    EXPECT_EQ(alert->customButton()->currentTitle(), "确定");
    // Nothing else would close this alert, so it is dismissed before the next duration is tried.
    alert->dismissWithClickedButtonIndex(0, false);
    settle();
  }
}

TEST_F(AlertViewTest, AnAlertDismissedEarlyIsNotDismissedAgain) {
  auto delegate = std::make_shared<DismissRecorder>();
  auto alert = std::make_shared<GVTimerAlertView>("到达", "", delegate, "确定(3)", std::vector<std::string>{"继续"});
  alert->setDuration(3);
  alert->show();
  // One tick has passed and about 1.8 s of the countdown remain when the other button is pressed.
  wait(1.2);
  // The user taps the other button.
  alert->buttonAtIndex(1)->sendActionsForControlEvents(ControlEventTouchUpInside);
  wait(0.5);
  EXPECT_EQ(delegate->dismissed, (std::vector<int>{1}));
  // Waits far beyond the 3 s mark. The test still owns the alert, so a timer left running could
  // dismiss it a second time and add another index to the list.
  wait(5);
  EXPECT_EQ(delegate->dismissed, (std::vector<int>{1}));
  EXPECT_FALSE(alert->timer());
}

}  // namespace
