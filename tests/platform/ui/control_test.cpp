// Control events with target-action, and the state-dependent looks of buttons and other controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/page_control.hpp"
#include "platform/ui/progress_view.hpp"
#include "platform/ui/switch_control.hpp"
#include "platform/ui/tap_gesture_recognizer.hpp"
#include "ui_test_support.hpp"

using namespace platform;

namespace {

// The tests send touches to a window holding one button and check which control events come out.
// The fixture adds a handler per name in this table, and those handlers append to a shared list of
// strings that the tests clear and compare. Tests that send several taps let time pass between
// them, because a quick second tap in the same place counts as a repeat. Further tests read back
// what a button shows and where it places its image, then cover the switch, the page control, the
// spinner and the progress bar.
const std::pair<unsigned, const char*> kEventNames[] = {
    {ControlEventTouchDown, "down"},          {ControlEventTouchDownRepeat, "repeat"},
    {ControlEventTouchDragInside, "dragIn"},  {ControlEventTouchDragOutside, "dragOut"},
    {ControlEventTouchDragEnter, "enter"},    {ControlEventTouchDragExit, "exit"},
    {ControlEventTouchUpInside, "upIn"},      {ControlEventTouchUpOutside, "upOut"},
    {ControlEventTouchCancel, "cancel"},      {ControlEventValueChanged, "changed"},
};

// One row of the table test: the touches are sent one at a time, and the expected names are
// compared without regard to order.
struct EventCase {
  const char* name;
  std::vector<TouchInput> touches;  // the button is at (100, 100, 80, 40)
  std::vector<std::string> expected;
};

class ControlTest : public UiTest {
 protected:
  // The base set-up has to run first, as the window is made on top of it. The button is held both
  // by the window and by the fixture, which matters to the test that releases it.
  void SetUp() override {
    UiTest::SetUp();
    window = makeWindow();
    button = std::make_shared<Button>(Rect(100, 100, 80, 40));
    window->addSubview(button);
    for (auto [event, name] : kEventNames) {
      // The name is copied into a string of the lambda's own, since a structured binding cannot be
      // captured directly in C++17. Passing the fixture as the target gives removeTarget a key to
      // find these handlers by.
      button->addTarget(this, event, [this, n = std::string(name)](Control&, const Event*) { events.push_back(n); });
    }
  }
  std::shared_ptr<Window> window;
  std::shared_ptr<Button> button;
  std::vector<std::string> events;
};

}  // namespace

TEST_F(ControlTest, TouchesBecomeControlEvents) {
  // The button spans x from 100 to 180. A finger at 240 is 60 points past the right edge, within
  // the 70 allowed, so it still counts as inside; at 300 it is 120 past and counts as outside.
  const EventCase cases[] = {
      {"tap", {{1, TouchPhase::Began, {110, 110}}, {1, TouchPhase::Ended, {110, 110}}}, {"down", "upIn"}},
      {"drag within",
       {{1, TouchPhase::Began, {110, 110}}, {1, TouchPhase::Moved, {120, 115}}, {1, TouchPhase::Ended, {120, 115}}},
       {"down", "dragIn", "upIn"}},
      // Inside reaches 70 points beyond the bounds while tracking.
      {"drag a little outside the bounds still counts as inside",
       {{1, TouchPhase::Began, {110, 110}}, {1, TouchPhase::Moved, {240, 110}}, {1, TouchPhase::Ended, {240, 110}}},
       {"down", "dragIn", "upIn"}},
      {"drag out and release",
       {{1, TouchPhase::Began, {110, 110}}, {1, TouchPhase::Moved, {300, 110}}, {1, TouchPhase::Ended, {300, 110}}},
       {"down", "dragOut", "exit", "upOut"}},
      {"drag out and back",
       {{1, TouchPhase::Began, {110, 110}},
        {1, TouchPhase::Moved, {300, 110}},
        {1, TouchPhase::Moved, {150, 120}},
        {1, TouchPhase::Ended, {150, 120}}},
       {"down", "dragOut", "exit", "dragIn", "enter", "upIn"}},
      {"cancelled", {{1, TouchPhase::Began, {110, 110}}, {1, TouchPhase::Cancelled, {110, 110}}}, {"down", "cancel"}},
  };
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    // Each touch goes out in a call of its own, so the button handles began, moved and ended as
    // separate steps of the same finger.
    for (const TouchInput& t : c.touches) window->sendTouches({t});
    // One move can raise two events, such as dragOut and exit, and their order is left open.
    // Sorting copies of both lists still catches a missing, extra or doubled event.
    std::vector<std::string> sorted = events, expected = c.expected;
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
    // The highlight must be gone however the touch finished: lifted inside, lifted outside or
    // cancelled.
    EXPECT_FALSE(button->isHighlighted());
    wait(1);  // no double taps between cases
  }
}

TEST_F(ControlTest, SecondQuickTapIsADownRepeatAndHighlightFollowsTheFinger) {
  window->touchDown(1, {110, 110});
  EXPECT_TRUE(button->isHighlighted());
  EXPECT_TRUE(button->isTracking());
  window->touchMove(1, {300, 110});
  EXPECT_FALSE(button->isHighlighted());
  window->touchUp(1, {300, 110});
  // Just a tenth of a second passes, so what keeps the next touches from joining the earlier one
  // is their distance and not the time.
  clock_->advance(0.1);
  events.clear();
  window->touchDown(1, {300, 110});  // far away: no button
  window->touchUp(1, {300, 110});
  window->touchDown(1, {110, 110});
  window->touchUp(1, {110, 110});
  clock_->advance(0.1);
  window->touchDown(1, {112, 111});
  // The finger is still down here, 0.1 seconds after the last tap and about two points from it.
  // Looking at the last entry alone leaves open whether a plain down comes before the repeat.
  EXPECT_EQ(events.back(), "repeat");
}

TEST_F(ControlTest, DisabledControlsTakeNoTouchesAndRemovedTargetsHearNothing) {
  button->setEnabled(false);
  window->touchDown(1, {110, 110});
  window->touchUp(1, {110, 110});
  EXPECT_TRUE(events.empty());
  button->setEnabled(true);
  // Naming one event drops the handler for that event alone; the one for upIn stays and is heard
  // below.
  button->removeTarget(this, ControlEventTouchDown);
  wait(1);
  window->touchDown(1, {110, 110});
  window->touchUp(1, {110, 110});
  EXPECT_EQ(events, std::vector<std::string>{"upIn"});
  // A null target matches handlers of any target, so those registered under the fixture go as well
  // and the count over all events falls to zero.
  button->removeTarget(nullptr);
  EXPECT_EQ(button->actionCount(ControlEventAllEvents), 0u);
}

TEST_F(ControlTest, ActionsMayReleaseTheControl) {
  std::weak_ptr<Button> weak = button;
  // Leaving the superview gives up the window's reference while the button is still sending the
  // event, so the button has to stay alive until its own dispatch is done.
  button->addTarget(nullptr, ControlEventTouchUpInside, [this](Control& c, const Event*) { c.removeFromSuperview(); });
  // With the fixture's reference gone the window is the remaining owner, so the handler's removal
  // decides the button's lifetime. The weak pointer must then be expired once touchUp returns.
  button.reset();
  window->touchDown(1, {110, 110});
  window->touchUp(1, {110, 110});
  EXPECT_TRUE(weak.expired());
}

TEST_F(ControlTest, AControlInsideAViewWithASingleTapRecognizerKeepsItsTap) {
  auto tapped = 0;
  auto tap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++tapped; });
  window->addGestureRecognizer(tap);
  window->touchDown(1, {110, 110});
  window->touchUp(1, {110, 110});
  // The pause gives a recogniser that decides late the time to fire, so the zero below means the
  // tap was really left to the button.
  wait(0.2);
  EXPECT_EQ(tapped, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"down", "upIn"}));
  // Beside the control the recogniser has its tap; a disabled control lets it have it too.
  window->touchDown(1, {10, 10});
  window->touchUp(1, {10, 10});
  EXPECT_EQ(tapped, 1);
  button->setEnabled(false);
  // The wait separates this tap from the earlier ones, so it stands as a single tap of its own.
  wait(1);
  window->touchDown(1, {110, 110});
  window->touchUp(1, {110, 110});
  EXPECT_EQ(tapped, 2);
}

TEST_F(ControlTest, ButtonShowsTheValuesOfItsStateWithNormalAsFallback) {
  auto normal = Image::withColor(Color::rgb255(200, 0, 0), {10, 10});
  auto pressed = Image::withColor(Color::rgb255(0, 200, 0), {10, 10});
  button->setTitle("普通", ControlStateNormal);
  button->setTitle("按下", ControlStateHighlighted);
  button->setTitleColor(Color::black(), ControlStateNormal);
  button->setImage(normal, ControlStateNormal);
  EXPECT_EQ(button->currentTitle(), "普通");
  button->setSelected(true);
  EXPECT_EQ(button->currentTitle(), "普通");  // selected has no title of its own
  button->setSelected(false);
  button->setHighlighted(true);
  // The label is filled in during layout, so a layout pass is needed before its text and colour
  // are read.
  button->layoutIfNeeded();
  EXPECT_EQ(button->titleLabel().text(), "按下");
  // No colour was set for the highlighted state, so the normal black is used although the title
  // has a highlighted value. Each property falls back on its own.
  EXPECT_EQ(button->titleLabel().textColor(), Color::black());
  // No highlighted image: the normal one, darkened.
  ASSERT_TRUE(button->currentImage());
  // The darkened picture is a different image object, and its red value must be below the 200 of
  // the original. With the adjustment switched off, the original object itself comes back.
  EXPECT_NE(button->currentImage(), normal);
  EXPECT_LT(button->currentImage()->pixelAt(5, 5).r, 200);
  button->setAdjustsImageWhenHighlighted(false);
  EXPECT_EQ(button->currentImage(), normal);
  button->setImage(pressed, ControlStateHighlighted);
  EXPECT_EQ(button->currentImage(), pressed);
  // The highlight is taken off first so that the disabled state is tested alone, with no image of
  // its own to show.
  button->setHighlighted(false);
  button->setEnabled(false);
  EXPECT_LT(button->currentImage()->pixelAt(5, 5).a, 255);  // faded when disabled
}

TEST_F(ControlTest, ButtonLaysOutImageAndTitleWithTheirInsets) {
  // Without a title the image is the sole content, so the frames below depend on the image, the
  // insets and the alignment. A 20 by 20 image centred in 80 by 40 starts at (80 - 20) / 2 = 30
  // and (40 - 20) / 2 = 10.
  button->setTitle(std::nullopt, ControlStateNormal);
  button->setImage(Image::withColor(Color::black(), {20, 20}), ControlStateNormal);
  button->layoutIfNeeded();
  EXPECT_EQ(button->imageView().frame(), Rect(30, 10, 20, 20));  // centred
  // Equal and opposite left and right insets move the image without shrinking it.
  button->setImageEdgeInsets({0, -2, 0, 2});
  button->layoutIfNeeded();
  // The left inset of -2 and the right inset of 2 cancel out in the width and move the area two
  // points left, so x goes from 30 to 28.
  EXPECT_EQ(button->imageView().frame(), Rect(28, 10, 20, 20));
  button->setContentHorizontalAlignment(ControlContentHorizontalAlignment::Left);
  button->setImageEdgeInsets({});
  button->setContentEdgeInsets({0, 5, 0, 0});
  button->layoutIfNeeded();
  // Aligned left, the image starts at the content inset of 5, while vertically it stays centred at
  // 10.
  EXPECT_EQ(button->imageView().frame(), Rect(5, 10, 20, 20));
  // An image larger than the button is fitted into its content area, never drawn past its edges.
  button->setContentEdgeInsets({});
  button->setContentHorizontalAlignment(ControlContentHorizontalAlignment::Center);
  button->setImage(Image::withColor(Color::black(), {200, 140}), ControlStateNormal);
  button->layoutIfNeeded();
  // Width and height are limited separately: 200 by 140 becomes 80 by 40. Keeping the proportions
  // would have given a frame about 57 points wide.
  EXPECT_EQ(button->imageView().frame(), button->bounds());
}

TEST_F(ControlTest, SwitchAndPageControlSendValueChangedOnlyForUserChanges) {
  // The size passed in is zero, yet the frame ends up with the switch's own fixed size.
  auto toggle = std::make_shared<Switch>(Rect(10, 300, 0, 0));
  int changes = 0;
  toggle->addTarget(nullptr, ControlEventValueChanged, [&](Control&, const Event*) { ++changes; });
  window->addSubview(toggle);
  EXPECT_EQ(toggle->frame().size, Switch::kSize);
  // Setting the value from code changes the switch silently; the tap below turns it off again and
  // is the first change counted.
  toggle->setOn(true);
  EXPECT_EQ(changes, 0);
  window->touchDown(1, {20, 310});
  window->touchUp(1, {20, 310});
  EXPECT_FALSE(toggle->isOn());
  EXPECT_EQ(changes, 1);

  auto pages = std::make_shared<PageControl>(Rect(0, 400, 320, 37));
  pages->setNumberOfPages(3);
  window->addSubview(pages);
  pages->addTarget(nullptr, ControlEventValueChanged, [&](Control&, const Event*) { ++changes; });
  wait(1);
  // A tap near the right end of the 320 point wide control goes one page forward, and one near the
  // left end goes one page back.
  window->touchDown(1, {300, 410});
  window->touchUp(1, {300, 410});
  EXPECT_EQ(pages->currentPage(), 1);
  wait(1);
  window->touchDown(1, {10, 410});
  window->touchUp(1, {10, 410});
  EXPECT_EQ(pages->currentPage(), 0);
  wait(1);
  window->touchDown(1, {10, 410});  // nothing before the first page
  window->touchUp(1, {10, 410});
  // One change came from the switch and two from the page control. The last tap left the page at
  // 0, so it sent nothing.
  EXPECT_EQ(changes, 3);
  pages->setHidesForSinglePage(true);
  pages->setNumberOfPages(1);
  EXPECT_TRUE(pages->isHidden());
}

TEST_F(ControlTest, ActivityIndicatorHidesWhenStoppedAndProgressIsClamped) {
  ActivityIndicatorView spinner(ActivityIndicatorViewStyle::WhiteLarge);
  EXPECT_EQ(spinner.frame().size, (Size{37, 37}));
  EXPECT_TRUE(spinner.isHidden());
  spinner.startAnimating();
  EXPECT_FALSE(spinner.isHidden());
  EXPECT_TRUE(spinner.isAnimating());
  spinner.stopAnimating();
  EXPECT_TRUE(spinner.isHidden());
  // The setting takes effect at once: the spinner is stopped, but it shows as soon as it no longer
  // hides when stopped.
  spinner.setHidesWhenStopped(false);
  EXPECT_FALSE(spinner.isHidden());

  ProgressView progress;
  progress.setProgress(1.5);
  EXPECT_EQ(progress.progress(), 1.0);
  progress.setProgress(-1);
  EXPECT_EQ(progress.progress(), 0.0);
}
