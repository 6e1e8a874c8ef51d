/*
 * Drives the animation manager with a clock of its own: step is handed made-up times, so values
 * can be checked at exact moments. Changes made between begin and commit are collected in a
 * transaction; commit makes it a running animation, and the first step after that fixes its start
 * time. Further steps move the targets and call the completion at the end. Tests with replaced,
 * cancelled and nested animations check that targets are released and that completions run with
 * the right flag, even when they call back into the manager.
 */
#include <gtest/gtest.h>

#include <vector>

#include "map/engine/gl_map_animation_manager.hpp"
#include "tests/map/engine/animation_test_objects.hpp"

namespace {

using maptest::AnimatedObject;

// Fills the argument of setOrAnimate that a change does not use: the third is the absolute end
// value, the fourth the amount to add.
GLMapValue none() { return GLMapValue::none(); }

// Collects the flags given to completions: 1 for an animation that ran to its end, 0 for one cut
// short. The recorder keeps a pointer to the log, so the log must outlive the animation.
struct CompletionLog {
  std::vector<int> finished;
  GLMapAnimationCompletion recorder() {
    return [this](int flag, void*) { finished.push_back(flag); };
  }
};

class GLMapAnimationManagerTest : public ::testing::Test {
 protected:
  // One linear transaction of `seconds` taking "value" to `to`.
  void animateValue(float to, double seconds, CompletionLog* log = nullptr) {
    // begin has to come first, as the options and the change go into the open transaction. After
    // commit the value still waits for the next step.
    manager.begin();
    manager.setDuration(seconds);
    if (log) manager.setCompletion(log->recorder());
    manager.setOrAnimate(object.get(), "value", GLMapValue::ofFloat(to), none());
    manager.commit();
  }

  // Members are destroyed in reverse order, so the manager goes first and can end what is still
  // running while the fixture holds its object.
  GLMapRef<AnimatedObject> object = GLMapMake<AnimatedObject>();
  GLMapAnimationManager manager;
  // step raises this when a change affects the display. It starts as false so that a test can also
  // see it left alone.
  bool dirty = false;
};

TEST_F(GLMapAnimationManagerTest, WithoutTransactionChangesApplyAtOnce) {
  manager.setOrAnimate(object.get(), "value", GLMapValue::ofFloat(3.5f), none());
  EXPECT_FLOAT_EQ(object->value(), 3.5f);
  manager.setOrAnimate(object.get(), "center.xy", none(), GLMapValue::ofPoint(7, -2));
  // The test object logs a relative change as the key with ".by" added, which tells it apart from
  // an absolute one.
  EXPECT_EQ(object->sets.back(), "center.xy.by");
  EXPECT_EQ(object->x(), 7);
  EXPECT_EQ(object->y(), -2);
  EXPECT_EQ(manager.runningCount(), 0);
}

TEST_F(GLMapAnimationManagerTest, TransactionChangesNothingUntilTheFirstStepAfterCommit) {
  manager.begin();
  manager.setDuration(1.0);
  manager.setOrAnimate(object.get(), "value", GLMapValue::ofFloat(100.0f), none());
  EXPECT_FLOAT_EQ(object->value(), 0.0f);
  manager.step(10.0, dirty);  // not committed yet
  EXPECT_TRUE(object->sets.empty());
  manager.commit();
  EXPECT_FALSE(manager.hasOpenTransaction());
  EXPECT_TRUE(object->sets.empty());

  manager.step(10.0, dirty);  // the start
  EXPECT_FLOAT_EQ(object->value(), 0.0f);
  EXPECT_TRUE(dirty);
  // The start was fixed at 10.0, so a quarter of the one second has passed: 25 of 100.
  manager.step(10.25, dirty);
  EXPECT_FLOAT_EQ(object->value(), 25.0f);
  manager.step(11.0, dirty);
  EXPECT_FLOAT_EQ(object->value(), 100.0f);
  EXPECT_EQ(manager.runningCount(), 0);
}

TEST_F(GLMapAnimationManagerTest, OneEntryPerTargetAndKeyRetainedOnce) {
  ASSERT_EQ(object->refCount(), 1);
  manager.begin();
  manager.setOrAnimate(object.get(), "value", GLMapValue::ofFloat(1.0f), none());
  // The same target and key overwrite the first entry, whose end becomes 2, while the other key
  // below adds a second entry.
  manager.setOrAnimate(object.get(), "value", GLMapValue::ofFloat(2.0f), none());
  manager.setOrAnimate(object.get(), "center.xy", GLMapValue::ofPoint(5, 5), none());
  GLMapBasicAnimation* open = manager.openTransaction();
  ASSERT_EQ(open->count(), 2);
  EXPECT_FLOAT_EQ(open->entryAt(0).to.floatValue(), 2.0f);
  EXPECT_EQ(object->refCount(), 3);  // once per entry, plus ours
  manager.begin();                   // the uncommitted transaction is dropped unapplied
  EXPECT_EQ(object->refCount(), 1);
  EXPECT_FLOAT_EQ(object->value(), 0.0f);
}

TEST_F(GLMapAnimationManagerTest, LongKeysAreCutTo31Characters) {
  const std::string_view longKey = "a.key.that.is.longer.than.thirty.one.characters";
  manager.begin();
  manager.setOrAnimate(object.get(), longKey, GLMapValue::ofFloat(1.0f), none());
  const GLMapAnimationEntry& entry = manager.openTransaction()->entryAt(0);
  EXPECT_EQ(entry.keyView(), longKey.substr(0, 31));
  // The lookup succeeds with the full key although only 31 characters are stored, so it has to cut
  // the key in the same way.
  EXPECT_TRUE(manager.openTransaction()->hasEntry(object.get(), longKey));
}

TEST_F(GLMapAnimationManagerTest, AbsoluteChangeFirstMovesToTheOldEnd) {
  CompletionLog first;
  animateValue(100.0f, 1.0, &first);
  manager.step(1.0, dirty);
  manager.step(1.5, dirty);
  ASSERT_FLOAT_EQ(object->value(), 50.0f);

  // The running animation stands at 50 of 100. Committing a new absolute change moves the value to
  // the old end, 100, and reports 0, so the new one runs from 100 to 200 and is at 150 halfway.
  animateValue(200.0f, 1.0);
  EXPECT_FLOAT_EQ(object->value(), 100.0f);  // the old animation's end
  EXPECT_EQ(first.finished, std::vector<int>{0});
  EXPECT_EQ(manager.runningCount(), 1);  // one animation per target and key
  manager.step(2.0, dirty);
  manager.step(2.5, dirty);
  EXPECT_FLOAT_EQ(object->value(), 150.0f);
}

TEST_F(GLMapAnimationManagerTest, BeginFromCurrentStateKeepsTheValueReached) {
  CompletionLog first;
  animateValue(100.0f, 1.0, &first);
  manager.step(1.0, dirty);
  manager.step(1.5, dirty);

  manager.begin();
  manager.setDuration(1.0);
  // With this set, the value stays at the 50 it has reached instead of moving to the old end, 100.
  // The new run from 50 to 0 is at 25 halfway.
  manager.setBeginFromCurrentState(true);
  manager.setOrAnimate(object.get(), "value", GLMapValue::ofFloat(0.0f), none());
  manager.commit();
  EXPECT_FLOAT_EQ(object->value(), 50.0f);
  EXPECT_EQ(first.finished, std::vector<int>{0});
  manager.step(2.0, dirty);
  manager.step(2.5, dirty);
  EXPECT_FLOAT_EQ(object->value(), 25.0f);
}

TEST_F(GLMapAnimationManagerTest, RelativeChangeAddsToTheValueReachedAndDropsTheRest) {
  manager.begin();
  manager.setDuration(1.0);
  manager.setOrAnimate(object.get(), "center.xy", none(), GLMapValue::ofPoint(100, -40));
  manager.commit();
  manager.step(1.0, dirty);
  manager.step(1.5, dirty);
  ASSERT_EQ(object->x(), 50);
  ASSERT_EQ(object->y(), -20);

  // Half of (100, -40) has been added by now. The other half is dropped, and the new change counts
  // from (50, -20): (55, -15) halfway and (60, -10) at the end.
  manager.begin();
  manager.setDuration(1.0);
  manager.setOrAnimate(object.get(), "center.xy", none(), GLMapValue::ofPoint(10, 10));
  manager.commit();
  EXPECT_EQ(object->x(), 50);
  EXPECT_EQ(object->y(), -20);
  manager.step(2.0, dirty);
  manager.step(2.5, dirty);
  EXPECT_EQ(object->x(), 55);
  EXPECT_EQ(object->y(), -15);
  manager.step(3.0, dirty);
  EXPECT_EQ(object->x(), 60);
  EXPECT_EQ(object->y(), -10);
}

TEST_F(GLMapAnimationManagerTest, AbsoluteAndRelativeTogetherRunFromToPlusByToTo) {
  object->setValueForKey("center.xy", GLMapValue::ofPoint(0, 0));
  manager.begin();
  manager.setDuration(1.0);
  // The start is the end plus the offset, 1000 - 1000 = 0, and the end is 1000, so a quarter of
  // the time gives 250.
  manager.setOrAnimate(object.get(), "center.xy", GLMapValue::ofPoint(1000, 0), GLMapValue::ofPoint(-1000, 0));
  manager.commit();
  manager.step(1.0, dirty);
  EXPECT_EQ(object->x(), 0);  // to + by
  manager.step(1.25, dirty);
  EXPECT_EQ(object->x(), 250);
  manager.step(2.0, dirty);
  EXPECT_EQ(object->x(), 1000);
}

TEST_F(GLMapAnimationManagerTest, ZeroDurationMeansTwoTenths) {
  CompletionLog log;
  animateValue(10.0f, 0.0, &log);
  EXPECT_DOUBLE_EQ(manager.runningAt(0)->duration(), 0.2);
  manager.step(5.0, dirty);
  // The start is 5.0, so at 5.19 the 0.2 seconds are not over; at 5.2 they are.
  manager.step(5.19, dirty);
  EXPECT_TRUE(log.finished.empty());
  EXPECT_LT(object->value(), 10.0f);
  manager.step(5.2, dirty);
  EXPECT_EQ(log.finished, std::vector<int>{1});
  EXPECT_FLOAT_EQ(object->value(), 10.0f);
}

TEST_F(GLMapAnimationManagerTest, AClockStartingAtZeroStartsTheAnimationAtZero) {
  CompletionLog log;
  animateValue(10.0f, 1.0, &log);
  // A clock time of 0 must count as a real start. If it were taken for "not started", the step at
  // 0.5 would become the start and the value there would be 0, not 5.
  manager.step(0.0, dirty);
  manager.step(0.5, dirty);
  EXPECT_FLOAT_EQ(object->value(), 5.0f);
  manager.step(1.0, dirty);
  EXPECT_EQ(log.finished, std::vector<int>{1});
}

TEST_F(GLMapAnimationManagerTest, EmptyAnimationIsATimerForItsCompletion) {
  CompletionLog log;
  manager.begin();
  manager.setDuration(0.5);
  manager.setDelay(0.3);
  manager.setCompletion(log.recorder());
  // No change was added, yet the animation still runs: from 1.0 the delay of 0.3 and the duration
  // of 0.5 end at 1.8. The step at 2.0 shows that the completion is not called twice.
  manager.commit();
  manager.step(1.0, dirty);
  manager.step(1.79, dirty);
  EXPECT_TRUE(log.finished.empty());
  manager.step(1.8, dirty);
  EXPECT_EQ(log.finished, std::vector<int>{1});
  manager.step(2.0, dirty);
  EXPECT_EQ(log.finished.size(), 1u);
  EXPECT_EQ(manager.runningCount(), 0);
}

TEST_F(GLMapAnimationManagerTest, DelayHoldsTheStartValue) {
  manager.begin();
  manager.setDuration(1.0);
  manager.setDelay(0.5);
  manager.setOrAnimate(object.get(), "value", GLMapValue::ofFloat(10.0f), none());
  manager.commit();
  manager.step(1.0, dirty);
  // The delay lasts until 1.5, and before that not even the start value is set. At 2.0 half of the
  // duration has passed, which gives 5.
  manager.step(1.4, dirty);
  EXPECT_TRUE(object->sets.empty());
  EXPECT_FALSE(dirty);
  manager.step(2.0, dirty);
  EXPECT_FLOAT_EQ(object->value(), 5.0f);
}

TEST_F(GLMapAnimationManagerTest, OptionsWithoutTransactionDoNothing) {
  manager.setDuration(3.0);
  manager.setCurve(0);
  // Without an open transaction the completion is dropped, so it would fail the test if it were
  // ever called.
  manager.setCompletion([](int, void*) { FAIL(); });
  manager.commit();
  EXPECT_FALSE(manager.hasOpenTransaction());
  EXPECT_EQ(manager.runningCount(), 0);
}

TEST_F(GLMapAnimationManagerTest, ObjectsThatDoNotAffectTheDisplayLeaveTheFrameClean) {
  // The second argument, 0, makes an object that does not affect the display: its value must still
  // arrive at 1, but dirty must stay false.
  auto hidden = GLMapMake<AnimatedObject>(nullptr, 0);
  manager.begin();
  manager.setOrAnimate(hidden.get(), "value", GLMapValue::ofFloat(1.0f), none());
  manager.commit();
  manager.step(1.0, dirty);
  manager.step(1.1, dirty);
  manager.step(2.0, dirty);
  EXPECT_FALSE(dirty);
  EXPECT_FLOAT_EQ(hidden->value(), 1.0f);
}

TEST_F(GLMapAnimationManagerTest, CompletionThatCommitsDuringAStepStartsOnTheNextStep) {
  auto other = GLMapMake<AnimatedObject>();
  CompletionLog followUp;
  // This animation has no changes and serves as a timer: it ends at 1.5, and its completion then
  // adds animations while the manager is still walking its list.
  manager.begin();
  manager.setDuration(0.5);
  manager.setCompletion([&](int finished, void*) {
    ASSERT_EQ(finished, 1);
    // Enough commits to make the running list move its storage during the walk.
    for (int i = 0; i < 300; ++i) {
      manager.begin();
      manager.setDuration(1.0);
      if (i == 0) manager.setCompletion(followUp.recorder());
      // Every pass animates the same target and key, so each commit ends the animation before it.
      // The first pass ends the ten-second one, the second pass ends the one that reports to
      // followUp.
      manager.setOrAnimate(object.get(), "value", GLMapValue::ofFloat(40.0f), none());
      manager.commit();
    }
  });
  manager.commit();
  animateValue(0.0f, 10.0);  // keeps running
  manager.begin();
  manager.setDuration(1.0);
  manager.setOrAnimate(other.get(), "value", GLMapValue::ofFloat(8.0f), none());
  manager.commit();

  manager.step(1.0, dirty);
  manager.step(1.5, dirty);  // the first ends, its completion commits
  EXPECT_FLOAT_EQ(other->value(), 4.0f);  // stepped in the same walk
  // Fetched after the walk, since the list has changed during it. This is the last of the 300, the
  // only one for this key not cancelled; the step at 2.0 becomes its start, so it reaches 40 at
  // 3.0.
  GLMapBasicAnimation* last = manager.runningAt(manager.runningCount() - 1);
  EXPECT_FALSE(last->hasStarted());  // not started within the walk
  EXPECT_EQ(followUp.finished, std::vector<int>{0});  // each new one cancelled the one before

  manager.step(2.0, dirty);
  EXPECT_EQ(last->startTime(), 2.0);
  manager.step(3.0, dirty);
  EXPECT_FLOAT_EQ(object->value(), 40.0f);
}

TEST_F(GLMapAnimationManagerTest, CancelFromACompletionDuringAStep) {
  auto other = GLMapMake<AnimatedObject>();
  CompletionLog otherLog;
  manager.begin();
  manager.setDuration(0.5);
  // The cancelled animation stands later in the list that is being walked. It has to report 0
  // exactly once, and its target is put at the end value, 8, long before its two seconds are over.
  manager.setCompletion([&](int, void*) { manager.cancel(other.get(), "value", false); });
  manager.commit();
  manager.begin();
  manager.setDuration(2.0);
  manager.setCompletion(otherLog.recorder());
  manager.setOrAnimate(other.get(), "value", GLMapValue::ofFloat(8.0f), none());
  manager.commit();

  manager.step(1.0, dirty);
  manager.step(1.5, dirty);
  EXPECT_EQ(otherLog.finished, std::vector<int>{0});
  EXPECT_FLOAT_EQ(other->value(), 8.0f);
  EXPECT_EQ(manager.runningCount(), 0);
}

TEST_F(GLMapAnimationManagerTest, CompletionsCalledFromCancelApplyTheirChangesAtOnce) {
  auto other = GLMapMake<AnimatedObject>();
  manager.begin();
  manager.setDuration(1.0);
  manager.setCompletion([&](int, void*) {
    // Inside a completion called from cancel, a transaction does not become an animation: the
    // value 3 is in place without any step. isRecording is true once cancel has returned.
    manager.begin();
    manager.setOrAnimate(other.get(), "value", GLMapValue::ofFloat(3.0f), none());
    manager.commit();
  });
  manager.setOrAnimate(object.get(), "value", GLMapValue::ofFloat(1.0f), none());
  manager.commit();
  manager.cancel(object.get(), "value", false);
  EXPECT_FLOAT_EQ(other->value(), 3.0f);
  EXPECT_TRUE(manager.isRecording());
}

TEST_F(GLMapAnimationManagerTest, DestroyingTheManagerEndsAnimationsAndReleasesTargets) {
  int destroyed = 0;
  CompletionLog log;
  {
    GLMapAnimationManager local;
    auto target = GLMapMake<AnimatedObject>(&destroyed);
    local.begin();
    local.setDuration(1.0);
    local.setCompletion(log.recorder());
    local.setOrAnimate(target.get(), "value", GLMapValue::ofFloat(9.0f), none());
    local.commit();
    // The open transaction holds the target too, so the destructor has to let go of both the
    // running and the uncommitted changes.
    local.begin();  // left open
    local.setOrAnimate(target.get(), "center.xy", GLMapValue::ofPoint(1, 1), none());
    local.step(1.0, dirty);
    // From here on only the manager's references keep the target alive, which is why nothing is
    // destroyed before the scope ends.
    target.reset();
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(log.finished, std::vector<int>{0});
  EXPECT_EQ(destroyed, 1);
}

TEST_F(GLMapAnimationManagerTest, EveryAnimationHearsTheEndWhenCompletionsCancelDuringTeardown) {
  CompletionLog log;
  {
    GLMapAnimationManager local;
    auto other = GLMapMake<AnimatedObject>();
    for (int i = 0; i < 4; ++i) {
      local.begin();
      local.setDuration(1.0);
      local.setCompletion([&log, &local, other](int finished, void*) {
        log.finished.push_back(finished);
        local.cancel(other.get(), "value", false);  // nothing to cancel, but it walks the list
      });
      // Only two keys alternate, so the third and fourth commits each end the earlier animation of
      // their key. The other two end with the manager; in all, each of the four completions must
      // run once, with 0.
      local.setOrAnimate(other.get(), i % 2 ? "center.xy" : "scale", GLMapValue::ofPoint(i, i), none());
      local.commit();
    }
  }
  EXPECT_EQ(log.finished, (std::vector<int>{0, 0, 0, 0}));
}

TEST(GLMapKeyValueObjectTest, ReleaseOfTheLastReferenceDeletes) {
  int destroyed = 0;
  auto object = GLMapMake<maptest::AnimatedObject>(&destroyed);
  // The last reference has the base type, so deleting through it must still reach the derived
  // object's destructor.
  GLMapRef<GLMapKeyValueObject> copy = object;
  EXPECT_EQ(object->refCount(), 2);
  object.reset();
  EXPECT_EQ(destroyed, 0);
  copy.reset();
  EXPECT_EQ(destroyed, 1);
}

TEST(GLMapKeyValueObjectTest, BaseIgnoresUnknownKeys) {
  auto object = GLMapMake<GLMapKeyValueObject>();
  object->setValueForKey("anything", GLMapValue::ofFloat(1.0f));
  // A count of 0 marks an absent value: the key was neither stored nor treated as an error.
  EXPECT_EQ(object->valueForKey("anything").count, 0);
  EXPECT_EQ(object->affectsDisplay(), 1);
}

}  // namespace
