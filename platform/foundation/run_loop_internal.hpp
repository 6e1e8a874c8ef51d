#pragma once
// The run loop's shared state, seen by the run loop, timers and display links only.
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop.hpp"

namespace platform::detail {

// Due-time comparisons allow for rounding in sums of clock steps.
inline constexpr double kDueSlackSeconds = 1e-9;

struct RunLoopImpl : std::enable_shared_from_this<RunLoopImpl> {
  RunLoopImpl();
  ~RunLoopImpl();
  RunLoopImpl(const RunLoopImpl&) = delete;
  RunLoopImpl& operator=(const RunLoopImpl&) = delete;

  using Key = std::pair<double, uint64_t>;  // fire time, then scheduling order
  struct Slot {
    std::shared_ptr<LoopItem> item;
    uint64_t createdOrder;  // when the item was scheduled; kept when a repeating item re-arms
  };
  struct FdSource {
    int fd;
    unsigned events;
    std::shared_ptr<std::function<void(int, unsigned)>> callback;
  };

  // Callers hold the item's mutex, then `mutex`.
  void insertLocked(const std::shared_ptr<LoopItem>& item, double fireTime, uint64_t createdOrder);
  void eraseLocked(const LoopItem& item);
  bool isQueuedLocked(const LoopItem& item) const;

  void wake();
  bool consumeStop() { return stopRequested.exchange(false); }
  // One pass: waits up to maxWaitSeconds (0: not at all; infinity: until something happens),
  // then runs what is ready. Returns the number of callbacks run.
  size_t runOnce(double maxWaitSeconds);
  std::optional<double> earliestFireTime() const;

  mutable std::mutex mutex;
  std::map<Key, Slot> scheduled;
  std::deque<std::function<void()>> performs;
  std::map<FdSourceId, FdSource> fdSources;
  struct Participant {
    std::shared_ptr<PollParticipant> participant;
    std::shared_ptr<bool> busy = std::make_shared<bool>(false);  // inside its own dispatch
  };
  std::map<PollParticipantId, Participant> participants;
  uint64_t nextOrder = 1;
  FdSourceId nextFdSourceId = 1;
  PollParticipantId nextParticipantId = 1;

  std::atomic<bool> stopRequested{false};

  // Wall time spent running callbacks, not waiting in poll (the owner thread's figure). Nested
  // passes (a callback running the loop) count once, in the outermost.
  double busySeconds = 0;
  int passDepth = 0;
  std::chrono::steady_clock::time_point passStartedAt;
  std::atomic<int> runDepth{0};
  int wakeFd = -1;

 private:
  void followClock(const std::shared_ptr<Clock>& clock);
  size_t fireDueItems(const std::shared_ptr<Clock>& clock, uint64_t passStart);
  void rearm(const std::shared_ptr<LoopItem>& item, double fireTime, uint64_t createdOrder, double now,
             bool manualClock);

  std::mutex clockMutex;  // guards the clock subscription
  std::shared_ptr<Clock> followedClock;
  Clock::Subscription clockSubscription;
};

// Makes `loop` the calling thread's RunLoop::current() (a Thread hands out its loop before it runs).
void adoptRunLoopForCurrentThread(const RunLoop& loop);

// Runs a callback, logging instead of letting an exception escape. Returns false if it threw.
bool runGuarded(const char* what, const std::function<void()>& fn);

}  // namespace platform::detail
