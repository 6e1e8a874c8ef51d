/*
 * Checks two queues that hand out one entry per call: the notification center, which passes a
 * posted payload to the observers of a name, and the task queue, which holds tasks for the app and
 * deferred callbacks. Observers and callbacks get an untyped pointer and append to a list behind
 * it or at file scope, so a test can compare order and count. Senders overwrite their buffers
 * right after posting, which holds the queues to keeping their own copy of a payload. The last
 * test posts from a second thread while the main thread drains.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "streetview/engine/notification_center.hpp"
#include "streetview/engine/payload_records.hpp"
#include "streetview/engine/task_queue.hpp"

namespace {

struct Received {
  std::vector<std::string> calls;
};

// The observer pointer is the log itself. The payload is read as a C string, so a post has to
// count the terminator in its length. A null payload gets its own text, which keeps "no payload"
// apart from an empty string.
void recordA(void* observer, const void* payload) {
  static_cast<Received*>(observer)->calls.push_back(payload ? "A:" + std::string(static_cast<const char*>(payload))
                                                            : "A:null");
}
void recordB(void* observer, const void* payload) {
  static_cast<Received*>(observer)->calls.push_back(payload ? "B:" + std::string(static_cast<const char*>(payload))
                                                            : "B:null");
}

TEST(CNotificationCenterTest, DeliversOneNotificationPerFrameInOrder) {
  sv::CNotificationCenter center;
  Received first, second;
  EXPECT_EQ(center.AddObserver(&first, recordA, "N"), 1);
  EXPECT_EQ(center.AddObserver(&first, recordA, "N"), 0);  // once per observer and name
  EXPECT_EQ(center.AddObserver(&second, recordB, "N"), 1);
  EXPECT_EQ(center.AddObserver(&second, recordB, "Other"), 1);

  char buffer[8];
  std::strcpy(buffer, "one");
  // Length 4 is three letters plus the terminator that recordA and recordB rely on.
  center.Post("N", buffer, 4);
  std::strcpy(buffer, "two");  // the sender may reuse its buffer at once
  center.Post("N", buffer, 4);
  // A name without observers still takes a place in the queue and uses up one DeliverOne below.
  center.Post("Nobody", "x", 2);
  center.Post("N", "ignored", 0);  // length 0: no payload

  center.DeliverOne();
  EXPECT_EQ(first.calls, std::vector<std::string>{"A:one"});
  EXPECT_EQ(second.calls, std::vector<std::string>{"B:one"});
  center.DeliverOne();
  EXPECT_EQ(first.calls.back(), "A:two");
  center.DeliverOne();  // no observer: dropped
  EXPECT_EQ(first.calls.size(), 2u);
  center.DeliverOne();
  EXPECT_EQ(first.calls.back(), "A:null");
  center.DeliverOne();  // empty queue
  EXPECT_EQ(first.calls.size(), 3u);

  // Removal is per observer: second stays registered under "N" and still hears "three".
  center.RemoveObserver(&first, "N");
  center.Post("N", "three", 6);
  center.DeliverOne();
  EXPECT_EQ(first.calls.size(), 3u);
  EXPECT_EQ(second.calls.back(), "B:three");
}

// The last registered observer is visited first: observers that log into one list show the order.
TEST(CNotificationCenterTest, VisitsTheLastRegisteredObserverFirst) {
  sv::CNotificationCenter center;
  Received shared;
  // A repeated pair of observer and name is refused, so three separate objects are needed to
  // register three times. They share one log through their pointer.
  struct Tagged {
    Received* log;
    const char* tag;
  };
  Tagged first{&shared, "first"}, second{&shared, "second"}, third{&shared, "third"};
  const auto record = [](void* observer, const void*) {
    auto* tagged = static_cast<Tagged*>(observer);
    tagged->log->calls.push_back(tagged->tag);
  };
  center.AddObserver(&first, record, "N");
  center.AddObserver(&second, record, "N");
  center.AddObserver(&third, record, "N");
  center.Post("N", nullptr, 0);
  center.DeliverOne();
  EXPECT_EQ(shared.calls, (std::vector<std::string>{"third", "second", "first"}));
}

TEST(CNotificationCenterTest, NamesAreCutAt255AndComparedExactly) {
  sv::CNotificationCenter center;
  Received received;
  // The registered name keeps its first 255 characters, so a post under exactly 255 letters
  // matches it. The one-letter name is a prefix of it and must not match.
  const std::string longName(300, 'n');
  center.AddObserver(&received, recordA, longName.c_str());
  center.Post(longName.substr(0, 255).c_str(), "cut", 4);
  center.Post("n", "short", 6);
  center.DeliverOne();
  center.DeliverOne();
  EXPECT_EQ(received.calls, std::vector<std::string>{"A:cut"});
}

// Shared by the tests that use runCallback, because the callback receives just the address of its
// int. Clear it before use.
std::vector<int> ran;
void runCallback(void* argument) { ran.push_back(*static_cast<int*>(argument)); }

TEST(SVTaskQueueTest, TasksAreFirstInFirstOutWithTheirOwnPayloads) {
  SVTaskQueue queue;
  EXPECT_EQ(queue.PeekTask(), nullptr);
  queue.PopTask();  // empty: nothing happens
  SVEventRecord event{3, 7};
  queue.PostTask(SVTaskEvent, &event, sizeof(event));
  event.event = 99;  // reused at once
  queue.PostTask(SVTaskAnimationStarted, nullptr, 0);
  queue.PostTask(SVTaskTitle, "abc", -4);
  _LibToAppTaskInfo* task = queue.PeekTask();
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->code, SVTaskEvent);
  // These checks stop the test before the memcpy, which would otherwise read from a missing or
  // shorter payload.
  ASSERT_TRUE(task->hasData);
  ASSERT_EQ(task->length, static_cast<int32_t>(sizeof(SVEventRecord)));
  SVEventRecord copied;
  std::memcpy(&copied, task->data, sizeof(copied));
  EXPECT_EQ(copied.event, 3);
  EXPECT_EQ(copied.value, 7);
  EXPECT_EQ(queue.PeekTask(), task);  // peeking does not take it
  queue.PopTask();
  task = queue.PeekTask();
  EXPECT_EQ(task->code, SVTaskAnimationStarted);
  EXPECT_FALSE(task->hasData);
  EXPECT_EQ(task->data, nullptr);
  queue.PopTask();
  EXPECT_FALSE(queue.PeekTask()->hasData);  // a negative length carries nothing
  queue.PopTask();
  EXPECT_EQ(queue.TaskCount(), 0);
}

TEST(SVTaskQueueTest, CallbacksAndNotificationsRunOnePerFrame) {
  SVTaskQueue queue;
  sv::CNotificationCenter center;
  Received received;
  center.AddObserver(&received, recordA, "N");
  // The queue is given addresses and runCallback reads through them when it runs, so both ints
  // must outlive the calls below.
  int one = 1, two = 2;
  ran.clear();
  queue.PostCallback(runCallback, &one);
  queue.PostCallback(runCallback, &two);
  queue.PostCallback(nullptr, nullptr);  // no function: only removed
  center.Post("N", "x", 2);
  // One call does both jobs: it runs the first callback and delivers the waiting notification.
  queue.RunNextCallback(&center);
  EXPECT_EQ(ran, std::vector<int>{1});
  EXPECT_EQ(received.calls.size(), 1u);
  queue.RunNextCallback(&center);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  // The third call takes out the entry without a function and the fourth finds no callback left,
  // so the list stays at two.
  queue.RunNextCallback(&center);
  queue.RunNextCallback(&center);
  EXPECT_EQ(ran.size(), 2u);
}

// The request thread posts a deferred call too (the cached photo list of a park whose street
// information was refreshed), while the main thread runs them: none is lost or run twice.
TEST(SVTaskQueueTest, CallbacksPostedFromAnotherThreadAllRunOnce) {
  SVTaskQueue queue;
  constexpr int kPosted = 20000;
  std::atomic<int> ran{0};
  // Set after the last post, so the loop below cannot end early just because the count has caught
  // up with a poster that is still busy.
  std::atomic<bool> posted{false};
  const auto count = [](void* counter) { static_cast<std::atomic<int>*>(counter)->fetch_add(1); };
  std::thread poster([&] {
    for (int i = 0; i < kPosted; ++i) queue.PostCallback(count, &ran);
    posted = true;
  });
  // The deadline turns a lost callback into a failed count instead of an endless loop.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((!posted || ran < kPosted) && std::chrono::steady_clock::now() < until) queue.RunNextCallback(nullptr);
  // The thread uses queue, ran and posted by reference, so it must end before they go out of
  // scope.
  poster.join();
  for (int i = 0; i < 10; ++i) queue.RunNextCallback(nullptr);  // anything left over would run now
  EXPECT_EQ(ran.load(), kPosted);
}

}  // namespace
