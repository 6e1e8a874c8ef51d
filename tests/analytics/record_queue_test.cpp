// The in-memory record queue's priority rule, and the front ends' batching on a hand-driven
// clock: the 30-second timer, the full queue, the row limit, the flush and event merging.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "analytics/ana_data_persist_queue.hpp"
#include "analytics/ana_local_data_record_interface.hpp"
#include "analytics/analytics_operation_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "tests/analytics/analytics_test_support.hpp"

namespace {

using anatest::payloadOf;
using anatest::record;

// Replays tables of adds against a small bounded queue and compares the payloads it hands back,
// joined into one string, then tests the front ends down to the stored rows. There a saved record
// waits in memory until a timer, a full queue or a flush sends its batch to the sqlite store, so
// the tests let the shared operation queue finish before they count rows. Front ends, clock and
// operation queue belong to the whole process, which is why the fixture installs its own clock and
// listener and resets the front end after a test.
std::string describe(const AnalyticsPersistObjects& objects) {
  std::string text;
  for (const auto& object : objects) text += payloadOf(object) + " ";
  return text;
}

TEST(AnaDataPersistQueueTest, AFullQueueTakesHighPriorityByEvictingTheNewestLowOne) {
  struct Case {
    const char* name;
    int maxSize;
    std::vector<std::pair<std::string, int>> added;  // payload, priority
    std::string expected;                            // head records, then tail records
    // Three low records in a queue of three still give false: the queue counts as full only once
    // high records hold every place, because until then a high one can still get in.
    bool full;
    int refused;  // records the queue said it did not take
  };
  auto many = [](const char* prefix, int count, int priority) {
    std::vector<std::pair<std::string, int>> out;
    for (int i = 0; i < count; ++i) out.emplace_back(prefix + std::to_string(i), priority);
    return out;
  };
  auto plus = [](std::vector<std::pair<std::string, int>> a, std::vector<std::pair<std::string, int>> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Priorities 0 and 1 go to the head, 2 and 3 to the tail. In the third case h0, h1 and h2 push
  // out t2, t1 and t0 in turn, and h3 finds no low record left to evict, so it is the one refusal.
  const std::vector<Case> cases = {
      {"low records fill it, one more low is dropped", 3, plus(many("t", 3, 2), {{"late", 3}}), "t0 t1 t2 ", false, 1},
      {"a high one evicts the newest low", 3, plus(many("t", 3, 2), {{"h", 0}}), "h t0 t1 ", false, 0},
      {"high ones evict until only high remain", 3, plus(many("t", 3, 2), many("h", 4, 1)), "h0 h1 h2 ", true, 1},
      {"a full head refuses everything", 2, plus(many("h", 2, 0), {{"x", 0}, {"y", 2}}), "h0 h1 ", true, 2},
      {"priorities outside 0 to 3 are never queued", 5, {{"a", 4}, {"b", -1}, {"c", 1}}, "c ", false, 2},
      {"head before tail, each oldest first", 5, {{"t0", 2}, {"h0", 0}, {"t1", 3}, {"h1", 1}}, "h0 h1 t0 t1 ", false,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnaDataPersistQueue queue(c.maxSize);
    int refused = 0;
    for (const auto& [payload, priority] : c.added) {
      // Counts only records turned away on arrival. One that was accepted and evicted later is not
      // in this number, as the second case shows with an eviction and no refusal.
      if (!queue.addObject(record(payload, AnaPersistTypeEventRecord, priority))) ++refused;
    }
    EXPECT_EQ(describe(queue.getAllObjects()), c.expected);
    EXPECT_EQ(refused, c.refused);
    EXPECT_EQ(queue.isFUll(), c.full);
    EXPECT_LE(queue.getCurrSize(), c.maxSize);
    EXPECT_EQ(describe(queue.fetchAllObjectsAndClean()), c.expected);
    EXPECT_EQ(queue.getCurrSize(), 0);
  }
}

class Listener : public AnaPersistListener {
 public:
  void onPersist() override { ++heard; }
  std::atomic<int> heard{0};
};

// Merges events named by the text before ':'; a merged record counts its events.
class TestMerger : public AnaEventMerger {
 public:
  std::optional<std::string> eventNameOf(const AnalyticsPersistObject& r) const override {
    const std::string payload = payloadOf(r);
    const size_t colon = payload.find(':');
    if (colon == std::string::npos) return std::nullopt;
    return payload.substr(0, colon);
  }
  // The waiting record takes in the new one by count alone and keeps its own payload. This relies
  // on initMergeEvent having started the count at 1, so a second event makes it 2.
  void mergeEvent(AnalyticsPersistObject& queued, const AnalyticsPersistObject&) override {
    queued.setCount(queued.count() + 1);
  }
  void initMergeEvent(AnalyticsPersistObject& r) override { r.setCount(1); }
};

class RecordFrontEndTest : public anatest::SandboxTest {
 protected:
  void SetUp() override {
    anatest::SandboxTest::SetUp();
    platform::Clock::setCurrent(clock_);
    listener_ = std::make_shared<Listener>();
    front().setPersistListener(listener_);
    handler_ = AnaSqlitePersistHandler::getDefaultHandler();
  }
  // Waits for running operations before the reset, so none works on a front end or a sandbox that
  // is being taken down.
  void TearDown() override {
    AnalyticsOperationCenter::sharedInstance().opQueue().waitUntilAllOperationsAreFinished();
    AnaLocalDataRecordInterface::resetForTesting();
    platform::RunLoop::main().runUntilIdle();
    anatest::SandboxTest::TearDown();
  }

  AnaLocalDataRecordInterface& front() { return AnaLocalDataRecordInterface::sharedInstance(); }

  // The order matters: the clock moves first so the run loop finds the timer due, and only then is
  // there a write to wait for. With 0 seconds it still settles work already queued.
  void advance(double seconds) {
    clock_->advance(seconds);
    platform::RunLoop::main().runUntilIdle();
    AnalyticsOperationCenter::sharedInstance().opQueue().waitUntilAllOperationsAreFinished();
  }
  int rows() {
    AnalyticsOperationCenter::sharedInstance().opQueue().waitUntilAllOperationsAreFinished();
    platform::Error error;
    return handler_->getObjectCount(&error);
  }

  std::shared_ptr<platform::ManualClock> clock_ = std::make_shared<platform::ManualClock>();
  std::shared_ptr<Listener> listener_;
  std::shared_ptr<AnaSqlitePersistHandler> handler_;
};

TEST_F(RecordFrontEndTest, BatchesAreWrittenByTheTimerOrAFullQueueAndTheListenerHearsEach) {
  struct Step {
    const char* what;
    int save;        // records saved now
    double advance;  // then seconds of clock time
    int rows;        // rows stored afterwards
    int heard;       // batches the listener heard of
  };
  // Rows and heard batches are running totals. Nineteen records wait, the twentieth completes a
  // batch of 20, and 1 + 20 gives 21 rows with no clock time passed.
  const std::vector<Step> steps = {
      {"one record starts the timer", 1, 0, 0, 0},
      {"not yet at 29 s", 0, 29, 0, 0},
      {"the timer writes at 30 s", 0, 1, 1, 1},
      {"nineteen wait for the next timer", 19, 10, 1, 1},
      {"the twentieth writes at once", 1, 0, 21, 2},
      {"the timer of that batch was stopped", 0, 60, 21, 2},
      {"a new record starts a new timer", 1, 30, 22, 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    for (int i = 0; i < step.save; ++i) front().saveObject(record("r"));
    advance(step.advance);
    EXPECT_EQ(rows(), step.rows);
    EXPECT_EQ(listener_->heard.load(), step.heard);
  }
}

// A full queue waiting for its writer refuses a record and says so (it used to drop it and
// answer as if recorded); the queue that fills while a batch is written is written next, without
// waiting for its timer.
TEST_F(RecordFrontEndTest, AFullQueueSaysWhatItRefusedAndTheNextFullBatchFollowsAtOnce) {
  auto& operations = AnalyticsOperationCenter::sharedInstance().opQueue();
  // A suspended queue starts no operation, so the full batch stays in memory and the next save
  // must be refused.
  operations.setSuspended(true);
  for (int i = 0; i < AnaDataPersistQueue::kDefaultMaxSize; ++i) EXPECT_TRUE(front().saveObject(record("r")));
  EXPECT_FALSE(front().saveObject(record("refused"))) << "full, its batch not yet handed to the writer";
  operations.setSuspended(false);
  operations.waitUntilAllOperationsAreFinished();
  ASSERT_EQ(rows(), AnaDataPersistQueue::kDefaultMaxSize);

  // Producers that retry what was refused lose nothing, and no batch waits for the clock.
  const int more = 5 * AnaDataPersistQueue::kDefaultMaxSize;
  // These 100 records are five whole batches of 20, so none is left over to wait for the timer,
  // which could not fire while the clock stands still.
  for (int i = 0; i < more; ++i) {
    while (!front().saveObject(record("more"))) std::this_thread::yield();
  }
  EXPECT_EQ(rows(), AnaDataPersistQueue::kDefaultMaxSize + more);
}

TEST_F(RecordFrontEndTest, TheRowLimitDropsTimedBatchesButNotAFlush) {
  AnaLocalDataRecordInterface::setDbMaxSize(2);
  for (int i = 0; i < 2; ++i) front().saveObject(record("kept"));
  advance(30);
  ASSERT_EQ(rows(), 2);
  // Two rows already reach the limit of 2, so this batch is discarded when its timer fires, while
  // the flush below stores its record as row 3.
  front().saveObject(record("dropped"));
  advance(30);
  EXPECT_EQ(rows(), 2);
  EXPECT_EQ(listener_->heard.load(), 2) << "told whether the batch was written or not";
  front().saveObject(record("flushed"));
  front().flushObjectsToDB();
  EXPECT_EQ(rows(), 3);
  EXPECT_EQ(listener_->heard.load(), 2) << "a flush tells nobody";
}

TEST_F(RecordFrontEndTest, EventsOfOneNameMergeWhileTheyWait) {
  auto& merging = AnaLocalDataRecordInterfaceWithEventMerge::sharedInstance();
  AnaLocalDataRecordInterfaceWithEventMerge::setEventMerger(std::make_shared<TestMerger>());
  merging.saveObject(record("open:1"));
  merging.saveObject(record("open:2"));
  merging.saveObject(record("close:1"));
  merging.saveObject(record("not an event"));
  advance(30);
  platform::Error error;
  auto stored = handler_->getObjectsWithCount(10, &error);
  ASSERT_TRUE(stored);
  // Four saves give two rows: the two open events share one with count 2, and the record without
  // an event name adds none.
  ASSERT_EQ(stored->size(), 2u);
  EXPECT_EQ(stored->at(0)->count(), 2);
  EXPECT_EQ(stored->at(1)->count(), 1);
  // The open record already written must not be merged into any more, or this event would be lost.
  // It needs a row of its own: 2 + 1 = 3.
  merging.saveObject(record("open:3"));
  advance(30);
  EXPECT_EQ(rows(), 3) << "after a batch the next event of a name starts a new record";
}

}  // namespace
