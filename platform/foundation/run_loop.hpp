#pragma once
// The run loop: one per thread that asks for it, the main thread's being RunLoop::main().
// It waits in poll() on its file-descriptor sources and an eventfd that other threads (and a
// hand-driven clock) write to wake it, then runs, in this order, ready descriptor callbacks,
// queued performs, and due timers, delayed performs and display-link frames in fire-time order
// (ties in scheduling order).
//
// Work that is cancelled or invalidated never runs afterwards, even when the cancelling call
// comes from another callback of the same pass. Work scheduled during a pass runs in a later
// pass. A callback that throws is logged and the loop goes on.
//
// Time comes from Clock::current(): with a ManualClock, waiting never sleeps for the interval;
// the loop sleeps until the clock is advanced, a descriptor is ready or work arrives.
//
// Thread-safety: scheduling, cancelling, perform, wakeUp and stop may be called from any thread.
// Running (run, runUntil, runFor, runUntilIdle) belongs to one thread at a time, normally the
// loop's own. A RunLoop is a handle: copies refer to the same loop.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include <poll.h>

namespace platform {

class RunLoop;
class PerformHandle;

namespace detail {
struct RunLoopImpl;

// Something a run loop fires at a time: a timer, a delayed perform, a display-link frame.
class LoopItem : public std::enable_shared_from_this<LoopItem> {
 public:
  virtual ~LoopItem() = default;

 protected:
  friend struct RunLoopImpl;
  friend class platform::RunLoop;
  friend class platform::PerformHandle;

  // Runs the callback on the loop's thread, without the loop's lock. `fireTime` is the
  // monotonic time the item was due.
  virtual void fireItem(double fireTime) = 0;
  // After a firing, the next monotonic fire time or nullopt when the item is done.
  virtual std::optional<double> nextFireTime(double fireTime, double now, bool manualClock) = 0;
  // Delayed performs answer true for their target, for RunLoop::cancelPerforms.
  virtual bool isPerformFor(const void* target) const { return false; }

  // Scheduling, all safe from any thread. Items belong to at most one loop (their owner).
  void attach(const std::shared_ptr<RunLoopImpl>& loop);
  void scheduleOnOwner(double fireTime);  // (re)places the item at `fireTime` on its owner
  void unschedule();                      // off the owner's schedule, still attached
  void detach();                          // off the schedule and no longer attached
  void invalidateItem();                  // detached for good
  bool isAttached() const;
  std::optional<double> scheduledTime() const;

  std::atomic<bool> valid_{true};

 private:
  mutable std::mutex mutex_;  // guards the fields below; taken before a loop's lock, never after
  std::weak_ptr<RunLoopImpl> owner_;
  double keyTime_ = 0;    // the item's place in its owner's schedule, when it has one
  uint64_t keyOrder_ = 0;
};
}  // namespace detail

// Identifies one delayed perform, to cancel it alone. Holding a handle keeps nothing alive.
class PerformHandle {
 public:
  PerformHandle() = default;
  // Cancels the perform if it has not run yet. Safe on an empty or spent handle.
  void cancel() const;
  bool isPending() const;

 private:
  friend class RunLoop;
  explicit PerformHandle(std::weak_ptr<detail::LoopItem> item) : item_(std::move(item)) {}
  std::weak_ptr<detail::LoopItem> item_;
};

// Readiness bits of a descriptor source. Errors and hang-ups are always reported.
enum FdEvent : unsigned {
  FdReadable = 1u << 0,
  FdWritable = 1u << 1,
  FdHangUp = 1u << 2,
  FdError = 1u << 3,
};

using FdSourceId = uint64_t;

// Another event loop driven by this one (a toolkit's main context, say): on every pass it adds
// its own descriptors and time-out to the loop's wait, then gets the results. Called on the
// loop's thread only, and never from within its own dispatch (a nested pass skips it).
class PollParticipant {
 public:
  virtual ~PollParticipant() = default;
  // Before the wait: appends the descriptors to watch; returns the longest wait it allows, in
  // milliseconds (negative: no limit).
  virtual int preparePoll(std::vector<pollfd>& fds) = 0;
  // After the wait: the descriptors appended by preparePoll, with their results. Returns whether
  // anything ran.
  virtual bool dispatchPoll(std::span<const pollfd> fds) = 0;
};

using PollParticipantId = uint64_t;

class Timer;

class RunLoop {
 public:
  // A new, independent loop (tests may make their own; threads get theirs from current()).
  RunLoop();
  ~RunLoop();
  RunLoop(const RunLoop&) = default;
  RunLoop& operator=(const RunLoop&) = default;
  bool operator==(const RunLoop& other) const { return impl_ == other.impl_; }

  // The main thread's loop. The main thread is the process's initial thread unless another
  // thread claimed the role with setMainThread().
  static RunLoop& main();
  // The calling thread's loop, made on first use; on the main thread, main().
  static RunLoop& current();
  // Makes the calling thread the main thread: main() and performOnMainThread reach it.
  static void setMainThread();
  static bool isMainThread();

  // Queues `fn` to run on the loop's next pass (any thread).
  void perform(std::function<void()> fn);

  // Runs `fn` after `delaySeconds` of clock time, keyed by `target` for cancelPerforms.
  PerformHandle performAfterDelay(const void* target, double delaySeconds, std::function<void()> fn);
  // Cancels every pending delayed perform of `target`.
  void cancelPerforms(const void* target);
  void cancelPerform(const PerformHandle& handle) { handle.cancel(); }

  // Schedules a timer made by Timer::create. A timer lives on one loop; adding an invalidated
  // timer, or one already on a loop, does nothing.
  void addTimer(const std::shared_ptr<Timer>& timer);

  // Calls `callback(fd, readyEvents)` on this loop whenever `fd` is ready for `events`
  // (level-triggered: again on every pass while it stays ready). The loop never closes `fd`;
  // a source whose descriptor is closed under it is called once with FdError and removed.
  FdSourceId addFdSource(int fd, unsigned events, std::function<void(int fd, unsigned ready)> callback);
  void removeFdSource(FdSourceId id);

  // Drives `participant` from every pass of this loop until removed.
  PollParticipantId addPollParticipant(std::shared_ptr<PollParticipant> participant);
  void removePollParticipant(PollParticipantId id);

  // Runs until stop(). A stop() requested while the loop is not running ends the next run.
  void run();
  void stop();
  // Wall seconds this loop has spent running its callbacks rather than waiting, the pass under
  // way included (frame statistics take the difference between two refreshes). Owner thread only.
  double busySeconds() const;
  bool isRunning() const;
  // Runs until `predicate` holds or `timeoutSeconds` pass; returns the predicate's last value.
  // The predicate is checked after every pass and at least every 10 ms of real time.
  // The timeout is clock time, except on a ManualClock (which only moves by hand), where it is a
  // real-time guard and the clock is not moved.
  bool runUntil(const std::function<bool()>& predicate, double timeoutSeconds);
  // Runs for `seconds` of clock time. On a ManualClock the loop moves the clock itself, from one
  // due time to the next, so every timer sees its own firing time as the current time.
  void runFor(double seconds);
  // Runs everything that is ready or due now, pass after pass, without waiting; returns the
  // number of callbacks run.
  size_t runUntilIdle();

  // Interrupts a wait so the loop looks at its work again (any thread).
  void wakeUp();

  // For tests and benchmarks: pending delayed performs, timers and frames.
  size_t scheduledCount() const;

 private:
  friend class Timer;
  friend class DisplayLink;
  explicit RunLoop(std::shared_ptr<detail::RunLoopImpl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<detail::RunLoopImpl> impl_;
};

// Runs `fn` on the main thread. With waitUntilDone, blocks until it has run; on the main thread
// itself, with waitUntilDone it runs at once, without it is queued for the next pass.
void performOnMainThread(std::function<void()> fn, bool waitUntilDone);

// The main queue: blocks queued to run on the main loop, in order.
class MainQueue {
 public:
  static void async(std::function<void()> fn);
};

}  // namespace platform
