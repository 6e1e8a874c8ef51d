// Gesture recognisers driven by synthetic touches on a hand-driven clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/long_press_gesture_recognizer.hpp"
#include "platform/ui/pan_gesture_recognizer.hpp"
#include "platform/ui/pinch_gesture_recognizer.hpp"
#include "platform/ui/rotation_gesture_recognizer.hpp"
#include "platform/ui/swipe_gesture_recognizer.hpp"
#include "platform/ui/tap_gesture_recognizer.hpp"
#include "ui_test_support.hpp"

using namespace platform;

namespace {

// Records every action as "<name>:<state>".
struct Log {
  // Actions are listed in the order they fire, so recognisers that share a log can also be checked
  // for which came first.
  std::vector<std::string> entries;
  // The state is written as its number: 1 is Began, 2 Changed, 3 Ended and 4 Cancelled. The
  // returned action keeps a pointer to this log, so the log must not move or go away while a
  // recogniser may still fire.
  GestureRecognizer::Action record(std::string name) {
    return [this, name](GestureRecognizer& r) { entries.push_back(name + ":" + std::to_string(r.state())); };
  }
};

// A view that records the touches the window delivers to it.
struct TouchLog : View {
  using View::View;
  // There is one entry per call and not per finger, and the overrides do not pass the touches on
  // to the base class.
  std::vector<std::string> calls;
  void touchesBegan(const TouchSet&, const Event*) override { calls.push_back("began"); }
  void touchesMoved(const TouchSet&, const Event*) override { calls.push_back("moved"); }
  void touchesEnded(const TouchSet&, const Event*) override { calls.push_back("ended"); }
  void touchesCancelled(const TouchSet&, const Event*) override { calls.push_back("cancelled"); }
};

// The target view sits at the window's origin, so a point sent to the window has the same
// coordinates in the target. Touches go in through the window, which serves both the view's touch
// methods and the recognisers.
class GestureTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    window = makeWindow();
    target = std::make_shared<TouchLog>(Rect(0, 0, 320, 480));
    window->addSubview(target);
  }
  // Returns right after the lift without letting further time pass, so a test can check what has
  // been decided before any waiting runs out.
  void tap(Point p, uint64_t id = 1) {
    window->touchDown(id, p);
    clock_->advance(0.05);
    window->touchUp(id, p);
  }

  std::shared_ptr<Window> window;
  std::shared_ptr<TouchLog> target;
  Log log;
};

}  // namespace

TEST_F(GestureTest, SingleTapIsRecognisedOnLiftAndItsLocationIsKept) {
  auto tapRecognizer = std::make_shared<TapGestureRecognizer>(log.record("tap"));
  target->addGestureRecognizer(tapRecognizer);
  Point seen;
  // This handler is added beside the one given to the constructor, and both run for the same tap.
  // It reads the location after the finger has lifted, which must still give the point of the tap.
  tapRecognizer->addTarget(this, [&](GestureRecognizer& r) { seen = r.locationInView(target.get()); });
  tap({40, 50});
  EXPECT_EQ(log.entries, std::vector<std::string>{"tap:3"});
  EXPECT_EQ(seen, (Point{40, 50}));
  settle();
  EXPECT_EQ(tapRecognizer->state(), GestureRecognizerStatePossible);  // reset for the next gesture
  tap({40, 50});
  // A second entry shows that the recogniser really works again after its reset, not just that its
  // state reads Possible.
  EXPECT_EQ(log.entries.size(), 2u);
}

TEST_F(GestureTest, TapFailsWhenTheFingerWandersOrTooManyFingersComeDown) {
  auto tapRecognizer = std::make_shared<TapGestureRecognizer>(log.record("tap"));
  target->addGestureRecognizer(tapRecognizer);
  window->touchDown(1, {40, 50});
  // Twenty points is too far for a tap, so lifting the finger there must not count.
  window->touchMove(1, {60, 50});
  window->touchUp(1, {60, 50});
  window->touchDown(1, {40, 50});
  // The second finger lands while the first is down, which is one more than this recogniser asks
  // for.
  window->touchDown(2, {80, 50});
  window->touchUp(1, {40, 50});
  window->touchUp(2, {80, 50});
  EXPECT_TRUE(log.entries.empty());
  // A two-finger tap of a recogniser that asks for two.
  auto twoFingers = std::make_shared<TapGestureRecognizer>(log.record("two"));
  twoFingers->setNumberOfTouchesRequired(2);
  target->addGestureRecognizer(twoFingers);
  settle();
  window->sendTouches({{1, TouchPhase::Began, {40, 50}}, {2, TouchPhase::Began, {80, 50}}});
  window->sendTouches({{1, TouchPhase::Ended, {40, 50}}, {2, TouchPhase::Ended, {80, 50}}});
  // The one-finger recogniser is still attached and sees the same touches, so this also shows that
  // it fails when two fingers land together.
  EXPECT_EQ(log.entries, std::vector<std::string>{"two:3"});
}

TEST_F(GestureTest, DoubleTapMakesTheSingleTapWaitThenWinsOrLetsItThrough) {
  auto single = std::make_shared<TapGestureRecognizer>(log.record("single"));
  auto doubleTap = std::make_shared<TapGestureRecognizer>(log.record("double"));
  doubleTap->setNumberOfTapsRequired(2);
  // This makes the single tap hold back its action until the double tap has failed; without it the
  // first lift would fire it at once.
  single->requireGestureRecognizerToFail(doubleTap);
  target->addGestureRecognizer(single);
  target->addGestureRecognizer(doubleTap);

  // One tap: the single tap waits until the double tap gives up.
  tap({100, 100});
  EXPECT_TRUE(log.entries.empty());
  // The clock goes just past the longest gap allowed between taps, at which point the double tap
  // fails and the held single tap is let through.
  wait(TapGestureRecognizer::kMaximumTapInterval + 0.01);
  EXPECT_EQ(log.entries, std::vector<std::string>{"single:3"});

  // Two taps: only the double tap.
  log.entries.clear();
  // A full second separates this pair from the tap before it, so the next tap counts as the first
  // of two.
  wait(1);
  tap({100, 100});
  clock_->advance(0.1);
  tap({102, 101});
  EXPECT_EQ(log.entries, std::vector<std::string>{"double:3"});
  // The extra wait shows that the single tap is dropped for good and does not fire late.
  wait(1);
  EXPECT_EQ(log.entries, std::vector<std::string>{"double:3"});
}

TEST_F(GestureTest, RequireToFailLetsTheWaiterRunOnlyAfterTheOtherFails) {
  // A pinch that waits for a two-finger swipe up, as the map does.
  auto swipe = std::make_shared<SwipeGestureRecognizer>(log.record("swipe"));
  swipe->setDirection(SwipeGestureRecognizerDirectionUp);
  swipe->setNumberOfTouchesRequired(2);
  auto pinch = std::make_shared<PinchGestureRecognizer>(log.record("pinch"));
  // The pinch may recognise its movement early, but its action has to wait for the swipe to fail.
  pinch->requireGestureRecognizerToFail(swipe);
  target->addGestureRecognizer(swipe);
  target->addGestureRecognizer(pinch);

  // Fingers spreading sideways: the swipe fails, then the pinch begins.
  window->sendTouches({{1, TouchPhase::Began, {100, 200}}, {2, TouchPhase::Began, {200, 200}}});
  clock_->advance(0.02);
  // The gap between the fingers grows from 100 to 140 points and then to 220, with no upward
  // movement that could suit the swipe.
  window->sendTouches({{1, TouchPhase::Moved, {80, 200}}, {2, TouchPhase::Moved, {220, 200}}});
  clock_->advance(0.02);
  window->sendTouches({{1, TouchPhase::Moved, {40, 200}}, {2, TouchPhase::Moved, {260, 200}}});
  window->sendTouches({{1, TouchPhase::Ended, {40, 200}}, {2, TouchPhase::Ended, {260, 200}}});
  ASSERT_FALSE(log.entries.empty());
  // The first entry must be the pinch's Began: nothing was logged while the swipe was undecided,
  // and the pinch did not skip its first state.
  EXPECT_EQ(log.entries.front(), "pinch:1");
  EXPECT_EQ(log.entries.back(), "pinch:3");
  EXPECT_EQ(std::count(log.entries.begin(), log.entries.end(), "swipe:3"), 0);

  // Both fingers up quickly: the swipe wins and the pinch never starts.
  log.entries.clear();
  settle();
  window->sendTouches({{1, TouchPhase::Began, {100, 300}}, {2, TouchPhase::Began, {160, 300}}});
  clock_->advance(0.05);
  // Both fingers rise 60 points in 0.05 seconds while staying 60 points apart, so the swipe is
  // satisfied and the pinch has no change of distance to report.
  window->sendTouches({{1, TouchPhase::Moved, {100, 240}}, {2, TouchPhase::Moved, {160, 240}}});
  window->sendTouches({{1, TouchPhase::Ended, {100, 240}}, {2, TouchPhase::Ended, {160, 240}}});
  EXPECT_EQ(log.entries, std::vector<std::string>{"swipe:3"});
}

TEST_F(GestureTest, PanReportsTranslationVelocityAndResetsTranslationOnRequest) {
  auto pan = std::make_shared<PanGestureRecognizer>();
  pan->setMaximumNumberOfTouches(1);
  std::vector<Point> translations;
  Point endVelocity;
  pan->addTarget(this, [&](GestureRecognizer& r) {
    // The cast is sound because this handler is registered with the pan recogniser alone.
    auto& p = static_cast<PanGestureRecognizer&>(r);
    if (r.state() == GestureRecognizerStateEnded) endVelocity = p.velocityInView(target.get());
    // The translation has to be read before it is set back to zero below, or each recorded step
    // would be empty.
    translations.push_back(p.translationInView(target.get()));
    // The map takes the pan in steps: each handler resets the translation.
    p.setTranslation({0, 0}, target.get());
  });
  target->addGestureRecognizer(pan);
  window->touchDown(1, {100, 100});
  // Ten moves of 5 points, each 0.01 seconds apart, give a steady 500 points a second.
  for (int i = 1; i <= 10; ++i) {
    clock_->advance(0.01);
    window->touchMove(1, {100.0 + 5 * i, 100});  // 500 points a second to the right
  }
  window->touchUp(1, {150, 100});
  // A pan needs at least a Began, a Changed and an Ended here, and the check also keeps front()
  // off an empty list.
  ASSERT_GE(translations.size(), 3u);
  EXPECT_EQ(translations.front(), (Point{10, 0}));  // began once 10 points away
  double total = 0;
  for (Point t : translations) total += t.x;
  // The second move starts the pan with 10 points, the eight after it add 5 each, and the lift at
  // the same place adds 0, making 50. A reset that lost or repeated a step would change the sum.
  EXPECT_DOUBLE_EQ(total, 50);
  EXPECT_NEAR(endVelocity.x, 500, 1e-6);
  EXPECT_NEAR(endVelocity.y, 0, 1e-6);
  EXPECT_EQ(pan->state(), GestureRecognizerStatePossible);  // reset once the gesture ended
}

TEST_F(GestureTest, PanWithAMaximumOfOneTouchFailsForTwoFingersAndNeverStartsOnAStillFinger) {
  auto pan = std::make_shared<PanGestureRecognizer>(log.record("pan"));
  pan->setMaximumNumberOfTouches(1);
  target->addGestureRecognizer(pan);
  // Two fingers come down together, over the limit of one, so even their long move afterwards must
  // not start the pan.
  window->sendTouches({{1, TouchPhase::Began, {100, 100}}, {2, TouchPhase::Began, {150, 100}}});
  window->sendTouches({{1, TouchPhase::Moved, {150, 150}}, {2, TouchPhase::Moved, {200, 150}}});
  window->sendTouches({{1, TouchPhase::Ended, {150, 150}}, {2, TouchPhase::Ended, {200, 150}}});
  window->touchDown(1, {10, 10});
  // The finger shifts by 2 and 3 points, about 3.6 in all, well short of the 10 at which a pan
  // starts.
  window->touchMove(1, {12, 13});
  window->touchUp(1, {12, 13});
  EXPECT_TRUE(log.entries.empty());
}

TEST_F(GestureTest, RecognitionCancelsTheViewsTouchesUnlessToldNotTo) {
  auto pan = std::make_shared<PanGestureRecognizer>(log.record("pan"));
  target->addGestureRecognizer(pan);
  window->touchDown(1, {100, 100});
  // Four points are not enough to start the pan, so the view still hears this move as usual.
  window->touchMove(1, {104, 100});
  // At 30 points from the start the pan begins and the view is told its touch was cancelled. The
  // later move and the lift then no longer reach it.
  window->touchMove(1, {130, 100});
  window->touchMove(1, {140, 100});
  window->touchUp(1, {140, 100});
  EXPECT_EQ(target->calls, (std::vector<std::string>{"began", "moved", "cancelled"}));

  target->calls.clear();
  settle();
  // With cancelling off, the pan still follows the finger but the view hears the touch through to
  // its end.
  pan->setCancelsTouchesInView(false);
  window->touchDown(1, {100, 100});
  window->touchMove(1, {130, 100});
  window->touchUp(1, {130, 100});
  EXPECT_EQ(target->calls, (std::vector<std::string>{"began", "moved", "ended"}));
}

TEST_F(GestureTest, ViewHearsTheEndOfATouchOnlyOnceAWaitingTapHasDecided) {
  auto doubleTap = std::make_shared<TapGestureRecognizer>(log.record("double"));
  doubleTap->setNumberOfTapsRequired(2);
  target->addGestureRecognizer(doubleTap);
  tap({50, 50});
  // After one tap the double tap is still possible, so the view's end of touch is held back.
  EXPECT_EQ(target->calls, std::vector<std::string>{"began"});
  // This is long enough for the double tap to give up, which releases the held call as an ordinary
  // end and not as a cancel.
  wait(0.2);
  EXPECT_EQ(target->calls, (std::vector<std::string>{"began", "ended"}));
}

TEST_F(GestureTest, SimultaneousRecognitionNeedsTheDelegatesConsent) {
  struct PinchAndRotate : GestureRecognizerDelegate {
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer& a,
                                                                             GestureRecognizer& b) override {
      // One flag answers for both recognisers in either order, so the test can switch the consent
      // between two identical gestures.
      return allow;
    }
    bool allow = true;
  };
  auto delegate = std::make_shared<PinchAndRotate>();
  auto pinch = std::make_shared<PinchGestureRecognizer>(log.record("pinch"));
  auto rotation = std::make_shared<RotationGestureRecognizer>(log.record("rotation"));
  pinch->setDelegate(delegate);
  rotation->setDelegate(delegate);
  target->addGestureRecognizer(pinch);
  target->addGestureRecognizer(rotation);
  // The line between the fingers grows from 100 to about 146 and then 197 points, while it turns
  // by about 16 and then 24 degrees. Both recognisers therefore have enough to begin on the same
  // touches. Settling at the end makes them ready for the second run.
  auto twist = [&] {
    // The fingers spread and turn at once.
    window->sendTouches({{1, TouchPhase::Began, {100, 200}}, {2, TouchPhase::Began, {200, 200}}});
    clock_->advance(0.02);
    window->sendTouches({{1, TouchPhase::Moved, {80, 180}}, {2, TouchPhase::Moved, {220, 220}}});
    clock_->advance(0.02);
    window->sendTouches({{1, TouchPhase::Moved, {60, 160}}, {2, TouchPhase::Moved, {240, 240}}});
    window->sendTouches({{1, TouchPhase::Ended, {60, 160}}, {2, TouchPhase::Ended, {240, 240}}});
    settle();
  };
  twist();
  EXPECT_GT(std::count(log.entries.begin(), log.entries.end(), "pinch:1"), 0);
  EXPECT_GT(std::count(log.entries.begin(), log.entries.end(), "rotation:1"), 0);

  log.entries.clear();
  delegate->allow = false;
  twist();
  int began = static_cast<int>(std::count(log.entries.begin(), log.entries.end(), "pinch:1") +
                               std::count(log.entries.begin(), log.entries.end(), "rotation:1"));
  // Without consent the first to begin shuts the other out. Either may win, so the two counts are
  // added together.
  EXPECT_EQ(began, 1);
}

TEST_F(GestureTest, LongPressBeginsAfterItsDurationAndFollowsTheFinger) {
  auto press = std::make_shared<LongPressGestureRecognizer>(log.record("press"));
  target->addGestureRecognizer(press);
  window->touchDown(1, {50, 50});
  // After 0.4 seconds the press must still be waiting; with the next 0.2 it has been held for 0.6
  // and must have begun, with no touch event to trigger it.
  wait(0.4);
  EXPECT_TRUE(log.entries.empty());
  wait(0.2);
  EXPECT_EQ(log.entries, std::vector<std::string>{"press:1"});
  // Once the press has begun, a move of 30 points each way is reported as a change and no longer
  // makes it fail.
  window->touchMove(1, {80, 80});
  window->touchUp(1, {80, 80});
  EXPECT_EQ(log.entries, (std::vector<std::string>{"press:1", "press:2", "press:3"}));

  // Lifting early or wandering is no long press.
  log.entries.clear();
  window->touchDown(1, {50, 50});
  // The same kind of move before the press has begun makes it fail, so holding on for a whole
  // second afterwards brings nothing.
  window->touchMove(1, {70, 50});
  wait(1);
  window->touchUp(1, {70, 50});
  EXPECT_TRUE(log.entries.empty());
}

TEST_F(GestureTest, SwipeNeedsItsDirectionAndSpeed) {
  auto swipe = std::make_shared<SwipeGestureRecognizer>(log.record("swipe"));
  swipe->setDirection(SwipeGestureRecognizerDirectionLeft);
  target->addGestureRecognizer(swipe);
  // Draws a straight line in four equal steps spread over the given time, then settles so that
  // each stroke starts with a fresh recogniser.
  auto stroke = [&](Point from, Point to, double seconds) {
    window->touchDown(1, from);
    for (int i = 1; i <= 4; ++i) {
      clock_->advance(seconds / 4);
      // The product is a floating point value before it is divided by 4, so the steps are not
      // rounded by integer division.
      window->touchMove(1, {from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4});
    }
    window->touchUp(1, to);
    settle();
  };
  stroke({200, 100}, {100, 100}, 0.2);  // left, fast
  stroke({100, 100}, {200, 100}, 0.2);  // right
  // The same 100 points take 2 seconds here, so the speed is 50 points a second in place of 500.
  stroke({200, 100}, {100, 100}, 2.0);  // too slow
  // This one goes 80 points left but 100 down, so it runs more down than left.
  stroke({200, 100}, {120, 200}, 0.2);  // too steep
  // One entry for four strokes, none of them cleared in between, means that just the first was
  // accepted.
  EXPECT_EQ(log.entries, std::vector<std::string>{"swipe:3"});
}

TEST_F(GestureTest, CustomRecognizerDrivesItsOwnStatesAndDisablingCancelsIt) {
  // Begins on the second finger-down and ends on lift: its own touch handling.
  struct SecondTouch : GestureRecognizer {
    using GestureRecognizer::GestureRecognizer;
    // Counts finger-downs across separate taps. It keeps its value after the first lift because
    // the recogniser is then still undecided and has not been reset.
    int downs = 0;
    void touchesBegan(const TouchSet&, const Event*) override {
      // The test for exactly two makes the gesture begin once; a third finger-down would not start
      // it over.
      if (++downs == 2) setState(GestureRecognizerStateBegan);
    }
    void touchesMoved(const TouchSet&, const Event*) override {
      if (isActive()) setState(GestureRecognizerStateChanged);
    }
    // After the first lift the count is 1 and neither branch applies, so the recogniser stays in
    // Possible and waits for the second touch.
    void touchesEnded(const TouchSet&, const Event*) override {
      if (isActive()) setState(GestureRecognizerStateEnded);
      else if (downs >= 2) setState(GestureRecognizerStateFailed);
    }
    // Without this the count would carry over, and the second gesture below would never meet the
    // count of two.
    void reset() override { downs = 0; }
  };
  auto custom = std::make_shared<SecondTouch>(log.record("custom"));
  target->addGestureRecognizer(custom);
  tap({10, 10});
  window->touchDown(1, {10, 10});
  window->touchMove(1, {11, 10});
  window->touchUp(1, {11, 10});
  EXPECT_EQ(log.entries, (std::vector<std::string>{"custom:1", "custom:2", "custom:3"}));

  log.entries.clear();
  // The reset has to run before the next pair of taps, so that the count starts from zero.
  settle();
  tap({10, 10});
  window->touchDown(1, {10, 10});
  // Switching the recogniser off during the gesture sends its action a last time with Cancelled,
  // so a handler can undo what it began.
  custom->setEnabled(false);
  EXPECT_EQ(log.entries, (std::vector<std::string>{"custom:1", "custom:4"}));
  window->touchUp(1, {10, 10});
}

TEST_F(GestureTest, RecognizersOfAncestorsSeeTouchesOnSubviewsButHiddenViewsGetNone) {
  auto child = std::make_shared<TouchLog>(Rect(10, 10, 50, 50));
  target->addSubview(child);
  auto tapRecognizer = std::make_shared<TapGestureRecognizer>(log.record("tap"));
  target->addGestureRecognizer(tapRecognizer);
  tap({20, 20});
  EXPECT_EQ(log.entries, std::vector<std::string>{"tap:3"});
  // The tap belongs to the parent, yet recognising it cancels the touch of the child under the
  // finger.
  EXPECT_EQ(child->calls, (std::vector<std::string>{"began", "cancelled"}));
  // Touch methods are called on the view that was hit, so the parent's recogniser sees the tap
  // while the parent's own methods hear nothing.
  EXPECT_TRUE(target->calls.empty());

  child->calls.clear();
  // A hidden child is passed over when the touched view is looked up, so the same point now lands
  // on the parent.
  child->setHidden(true);
  settle();
  tap({20, 20});
  EXPECT_TRUE(child->calls.empty());
  EXPECT_EQ(target->calls, (std::vector<std::string>{"began", "cancelled"}));
}

TEST_F(GestureTest, ExclusiveTouchViewsTrackAloneAndSingleTouchViewsSeeOneFinger) {
  auto left = std::make_shared<TouchLog>(Rect(0, 0, 100, 100));
  auto right = std::make_shared<TouchLog>(Rect(200, 0, 100, 100));
  left->setExclusiveTouch(true);
  // Both views are added after the full-size target and lie above it, so touches at these points
  // go to them.
  window->addSubview(left);
  window->addSubview(right);
  window->touchDown(1, {50, 50});
  window->touchDown(2, {250, 50});  // ignored while the exclusive view tracks
  window->touchUp(2, {250, 50});
  window->touchUp(1, {50, 50});
  EXPECT_EQ(left->calls, (std::vector<std::string>{"began", "ended"}));
  // The finger that came down during the exclusive touch is dropped entirely: its lift is not
  // delivered without a beginning.
  EXPECT_TRUE(right->calls.empty());

  left->calls.clear();
  wait(1);
  window->touchDown(1, {250, 50});
  window->touchDown(2, {50, 50});  // the exclusive view cannot join either
  window->touchUp(2, {50, 50});
  window->touchUp(1, {250, 50});
  EXPECT_TRUE(left->calls.empty());
  EXPECT_EQ(right->calls, (std::vector<std::string>{"began", "ended"}));

  // Without multiple touch a view hears of its first finger only.
  right->calls.clear();
  wait(1);
  // Both points lie within the right view, which covers x from 200 to 300 and y from 0 to 100, so
  // the second finger is left out by the view's own setting.
  window->touchDown(1, {210, 10});
  window->touchDown(2, {290, 90});
  window->touchUp(2, {290, 90});
  window->touchUp(1, {210, 10});
  EXPECT_EQ(right->calls, (std::vector<std::string>{"began", "ended"}));
}

TEST_F(GestureTest, StateChangesMadeWhileResettingAreIgnored) {
  // A recogniser whose reset asks for Ended, as one of the map's does.
  struct EndsOnReset : GestureRecognizer {
    using GestureRecognizer::GestureRecognizer;
    // Failing on lift brings the recogniser to its reset without its action having run.
    void touchesEnded(const TouchSet&, const Event*) override { setState(GestureRecognizerStateFailed); }
    // If this request were honoured, the log would gain an entry for a gesture that had already
    // failed, and the state would not return to Possible.
    void reset() override { setState(GestureRecognizerStateEnded); }
  };
  auto r = std::make_shared<EndsOnReset>(log.record("odd"));
  target->addGestureRecognizer(r);
  tap({10, 10});
  settle();
  EXPECT_TRUE(log.entries.empty());
  EXPECT_EQ(r->state(), GestureRecognizerStatePossible);
}

TEST_F(GestureTest, ViewsAndRecognizersThatGoAwayMidTouchAreLeftAlone) {
  auto child = std::make_shared<TouchLog>(Rect(0, 0, 50, 50));
  target->addSubview(child);
  auto tapRecognizer = std::make_shared<TapGestureRecognizer>(log.record("tap"));
  child->addGestureRecognizer(tapRecognizer);
  window->touchDown(1, {10, 10});
  child->removeFromSuperview();
  // The parent let go of the child in the line above, so this drops the last reference the test
  // holds. The recogniser lives on through its own pointer, with its view gone.
  child.reset();  // the view the finger is on is gone
  window->touchMove(1, {12, 12});
  // The finger moved just two points, so this would have been a tap had the view stayed in place.
  window->touchUp(1, {12, 12});
  wait(1);
  EXPECT_TRUE(log.entries.empty());

  // A recogniser taken off its view in the middle of a pan hears it cancelled.
  auto pan = std::make_shared<PanGestureRecognizer>(log.record("pan"));
  target->addGestureRecognizer(pan);
  window->touchDown(1, {100, 100});
  window->touchMove(1, {150, 100});
  // The pan has already begun, so taking it off must report Cancelled at once. The later move and
  // lift add nothing to the log.
  target->removeGestureRecognizer(pan.get());
  window->touchMove(1, {160, 100});
  window->touchUp(1, {160, 100});
  EXPECT_EQ(log.entries, (std::vector<std::string>{"pan:1", "pan:4"}));

  // Closing the application's windows while fingers are down.
  auto other = std::make_shared<Window>(Rect(0, 0, 100, 100));
  other->setHidden(false);
  // The alert level puts this window above the fixture's, so the application sends the touch at
  // (10, 10) to it.
  other->setWindowLevel(WindowLevelAlert);
  Application::sharedApplication().sendTouches({{7, TouchPhase::Began, {10, 10}}});
  other.reset();
  // The touch ends after its window has been destroyed. There is no expectation to check; the test
  // passes if the call returns normally.
  Application::sharedApplication().sendTouches({{7, TouchPhase::Ended, {10, 10}}});
}
