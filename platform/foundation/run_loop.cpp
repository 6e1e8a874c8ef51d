/*
 * Drives callbacks from one poll() per pass. runOnce() works out how long it may sleep, polls the
 * eventfd, the descriptor sources and the participants, then runs ready callbacks, queued performs
 * and, through fireDueItems(), the items due on a schedule sorted by time and order number. The
 * public run functions repeat runOnce() with different waits and end conditions. State shared
 * between threads sits behind the loop's mutex, which is released before callbacks run, and calls
 * that add work wake the eventfd so that a sleeping poll looks again. An item's own mutex is taken
 * before the loop's.
 */
#include "platform/foundation/run_loop.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <string>
#include <vector>

#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/run_loop_internal.hpp"
#include "platform/foundation/timer.hpp"

namespace platform {
namespace detail {
namespace {

// Bounds runUntilIdle(), which would otherwise never return when each pass queues more work.
constexpr int kMaxIdlePasses = 100000;
constexpr double kPredicatePollSeconds = 0.01;

// A delayed perform: runs once, unless cancelled first.
class PerformItem final : public LoopItem {
 public:
  PerformItem(const void* target, std::function<void()> fn) : target_(target), fn_(std::move(fn)) {}

 private:
  void fireItem(double) override {
    // Cleared before the callback runs, so isPending() is already false inside it and rearm()
    // stops at its first check.
    valid_ = false;
    // Moved to a local so that whatever the function captured is released when this call ends,
    // even if it throws.
    auto fn = std::move(fn_);
    fn();
  }
  std::optional<double> nextFireTime(double, double, bool) override { return std::nullopt; }
  bool isPerformFor(const void* target) const override { return target == target_; }

  const void* target_;
  std::function<void()> fn_;
};

// Turns a wait into poll's milliseconds: 0.0042 s becomes 5, zero or less becomes 0, and INFINITY,
// as run() passes, becomes -1, which waits without limit.
int pollTimeoutMs(double seconds) {
  if (seconds <= 0) return 0;
  if (!std::isfinite(seconds) || seconds * 1000.0 >= INT_MAX) return -1;
  // Round up so the loop does not wake just before a deadline and spin.
  return static_cast<int>(std::ceil(seconds * 1000.0));
}

// Hang-ups and errors need no request bit, since poll reports them regardless.
short toPollEvents(unsigned events) {
  short result = 0;
  if (events & FdReadable) result |= POLLIN;
  if (events & FdWritable) result |= POLLOUT;
  return result;
}

unsigned fromPollEvents(short revents) {
  unsigned result = 0;
  if (revents & (POLLIN | POLLPRI)) result |= FdReadable;
  if (revents & POLLOUT) result |= FdWritable;
  if (revents & POLLHUP) result |= FdHangUp;
  if (revents & (POLLERR | POLLNVAL)) result |= FdError;
  return result;
}

// Real time even when the current clock is a ManualClock; runUntil() needs it for a timeout that
// still runs out when nobody moves that clock.
double realSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Swallows and logs exceptions, so one failing callback does not end the pass. Variables that fn
// sets by reference keep their earlier values after a throw, which is why callers initialise them
// to a "nothing happened" value first.
bool runGuarded(const char* what, const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (const std::exception& e) {
    log(LogLevel::Error, "RunLoop", std::string(what) + " threw: " + e.what());
  } catch (...) {
    log(LogLevel::Error, "RunLoop", std::string(what) + " threw a non-standard exception");
  }
  return false;
}

// ---- LoopItem ----

void LoopItem::attach(const std::shared_ptr<RunLoopImpl>& loop) {
  std::lock_guard itemLock(mutex_);
  auto previous = owner_.lock();
  if (previous == loop) return;
  if (previous) {
    std::lock_guard loopLock(previous->mutex);
    previous->eraseLocked(*this);
  }
  owner_ = loop;
}

void LoopItem::scheduleOnOwner(double fireTime) {
  std::shared_ptr<RunLoopImpl> loop;
  {
    std::lock_guard itemLock(mutex_);
    loop = owner_.lock();
    if (!loop || !valid_) return;
    std::lock_guard loopLock(loop->mutex);
    // The item remembers a single key, so its old slot must go before a new one is inserted, or
    // the old one could no longer be found.
    loop->eraseLocked(*this);
    // nextOrder is read here before insertLocked() advances it, so a fresh item's creation order
    // equals its own order number.
    loop->insertLocked(shared_from_this(), fireTime, loop->nextOrder);
  }
  // Done after both locks are released; a poll already asleep must work out its time-out again for
  // the new item.
  loop->wake();
}

void LoopItem::unschedule() {
  std::lock_guard itemLock(mutex_);
  if (auto loop = owner_.lock()) {
    std::lock_guard loopLock(loop->mutex);
    loop->eraseLocked(*this);
  }
}

void LoopItem::detach() {
  std::lock_guard itemLock(mutex_);
  if (auto loop = owner_.lock()) {
    std::lock_guard loopLock(loop->mutex);
    loop->eraseLocked(*this);
  }
  owner_.reset();
}

void LoopItem::invalidateItem() {
  // Must come before detach(). rearm() tests this flag and inserts under the item's mutex, so
  // either it sees the flag and stops, or it has already inserted and detach() removes the slot.
  valid_ = false;
  detach();
}

bool LoopItem::isAttached() const {
  std::lock_guard itemLock(mutex_);
  return !owner_.expired();
}

// Gives nullopt while the item's callback runs, unless the callback rescheduled it, because firing
// takes the item off the schedule first.
std::optional<double> LoopItem::scheduledTime() const {
  std::lock_guard itemLock(mutex_);
  auto loop = owner_.lock();
  if (!loop) return std::nullopt;
  std::lock_guard loopLock(loop->mutex);
  if (!loop->isQueuedLocked(*this)) return std::nullopt;
  return keyTime_;
}

// ---- RunLoopImpl ----

RunLoopImpl::RunLoopImpl() : wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (wakeFd < 0) log(LogLevel::Error, "RunLoop", "eventfd failed; cross-thread wake-ups will be late");
}

RunLoopImpl::~RunLoopImpl() {
  if (wakeFd >= 0) close(wakeFd);
}

// Each insertion draws a new order number, so two items due at 5.0 with orders 7 and 8 run in that
// order. createdOrder is stored separately because a re-armed item keeps its old one. The caller
// holds the loop's mutex.
void RunLoopImpl::insertLocked(const std::shared_ptr<LoopItem>& item, double fireTime, uint64_t createdOrder) {
  Key key{fireTime, nextOrder++};
  scheduled.emplace(key, Slot{item, createdOrder});
  item->keyTime_ = key.first;
  item->keyOrder_ = key.second;
}

// An item's key is not reset when it leaves the schedule, so it may be stale. Comparing the
// pointer as well keeps it from removing another item's slot.
void RunLoopImpl::eraseLocked(const LoopItem& item) {
  auto it = scheduled.find(Key{item.keyTime_, item.keyOrder_});
  if (it != scheduled.end() && it->second.item.get() == &item) scheduled.erase(it);
}

bool RunLoopImpl::isQueuedLocked(const LoopItem& item) const {
  auto it = scheduled.find(Key{item.keyTime_, item.keyOrder_});
  return it != scheduled.end() && it->second.item.get() == &item;
}

// The eventfd adds up its writes, so several wake-ups before a pass are cleared by one read.
void RunLoopImpl::wake() {
  if (wakeFd < 0) return;
  uint64_t one = 1;
  // A full counter (never in practice) still leaves the descriptor readable, which is all we need.
  [[maybe_unused]] auto written = write(wakeFd, &one, sizeof one);
}

std::optional<double> RunLoopImpl::earliestFireTime() const {
  std::lock_guard lock(mutex);
  if (scheduled.empty()) return std::nullopt;
  return scheduled.begin()->first.first;
}

void RunLoopImpl::followClock(const std::shared_ptr<Clock>& clock) {
  std::lock_guard lock(clockMutex);
  // runOnce() calls this on each pass, so an unchanged clock must not be subscribed to again.
  if (followedClock == clock) return;
  followedClock = clock;
  // The subscription holds the loop weakly, so a clock does not keep a loop alive.
  std::weak_ptr<RunLoopImpl> weakSelf = weak_from_this();
  clockSubscription = clock->subscribeToChanges([weakSelf] {
    if (auto self = weakSelf.lock()) self->wake();
  });
}

size_t RunLoopImpl::runOnce(double maxWaitSeconds) {
  const auto clock = Clock::current();
  const bool manual = clock->isManual();
  followClock(clock);

  std::vector<pollfd> fds;
  std::vector<FdSourceId> fdIds;
  uint64_t passStart;
  int timeoutMs = 0;
  {
    std::lock_guard lock(mutex);
    // The dividing line for this pass: items created with this order number or a later one wait
    // for the next pass.
    passStart = nextOrder;
    // Slot 0 belongs to the eventfd, so the source at fds[i] has its id at fdIds[i - 1].
    fds.push_back(pollfd{wakeFd, POLLIN, 0});
    for (const auto& [id, source] : fdSources) {
      fds.push_back(pollfd{source.fd, toPollEvents(source.events), 0});
      fdIds.push_back(id);
    }
    if (maxWaitSeconds > 0 && performs.empty() && !stopRequested) {
      double wait = maxWaitSeconds;
      if (!scheduled.empty()) {
        double untilDue = scheduled.begin()->first.first - clock->monotonicTime();
        if (untilDue <= kDueSlackSeconds) {
          wait = 0;
        } else if (!manual) {
          wait = std::min(wait, untilDue);
        }
      }
      timeoutMs = pollTimeoutMs(wait);
    }
  }
  if (wakeFd < 0) fds.front().fd = -1;  // poll ignores negative descriptors

  // Participants' descriptors go after the sources', each participant's in one run.
  struct Joined {
    RunLoopImpl::Participant entry;
    size_t first;
    size_t count;
  };
  std::vector<Joined> joined;
  {
    // Participants are copied out so that preparePoll() runs without the lock and may add or
    // remove participants.
    std::vector<Participant> current;
    {
      std::lock_guard lock(mutex);
      for (const auto& [id, entry] : participants) current.push_back(entry);
    }
    for (auto& entry : current) {
      // Set while this participant is dispatching; a nested pass started from there must not enter
      // it again.
      if (*entry.busy) continue;
      const size_t first = fds.size();
      int allowed = -1;
      runGuarded("poll participant", [&] { allowed = entry.participant->preparePoll(fds); });
      // A participant can only shorten the wait: 20 against 2000 gives 20, while a negative answer
      // changes nothing.
      if (allowed >= 0 && (timeoutMs < 0 || allowed < timeoutMs)) timeoutMs = allowed;
      joined.push_back(Joined{entry, first, fds.size() - first});
    }
  }
  // With no participants the sources run to the end of fds; otherwise they stop where the first
  // participant's run begins.
  const size_t sourceEnd = joined.empty() ? fds.size() : joined.front().first;

  int ready = poll(fds.data(), fds.size(), timeoutMs);
  if (ready < 0 && errno != EINTR) log(LogLevel::Error, "RunLoop", "poll failed");
  // From here to the return the pass is busy.
  struct BusyPass {
    RunLoopImpl& loop;
    // Counts nested passes, so only the outermost one starts and stops the measurement and no time
    // is counted twice.
    explicit BusyPass(RunLoopImpl& l) : loop(l) {
      if (loop.passDepth++ == 0) loop.passStartedAt = std::chrono::steady_clock::now();
    }
    ~BusyPass() {
      if (--loop.passDepth == 0) {
        loop.busySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - loop.passStartedAt).count();
      }
    }
  } busy(*this);

  size_t ran = 0;
  if (ready > 0) {
    if (fds.front().revents & POLLIN) {
      uint64_t count;
      // Resets the counter to zero; left unread, it would make each later poll return at once.
      [[maybe_unused]] auto drained = read(wakeFd, &count, sizeof count);
    }
    for (size_t i = 1; i < sourceEnd; ++i) {
      if (fds[i].revents == 0) continue;
      // Shares ownership of the function, so a callback that removes its own source does not
      // destroy the code it is running.
      std::shared_ptr<std::function<void(int, unsigned)>> callback;
      {
        std::lock_guard lock(mutex);
        auto it = fdSources.find(fdIds[i - 1]);
        if (it == fdSources.end()) continue;  // removed by an earlier callback of this pass
        callback = it->second.callback;
      }
      const int fd = fds[i].fd;
      const unsigned events = fromPollEvents(fds[i].revents);
      if (fds[i].revents & POLLNVAL) {
        // A descriptor closed under its source would be reported on every pass and spin the
        // loop: report it once and drop the source.
        log(LogLevel::Warning, "RunLoop", "descriptor " + std::to_string(fd) + " is not open; its source is removed");
        std::lock_guard lock(mutex);
        // The callback held above still runs once below, with FdError among its events.
        fdSources.erase(fdIds[i - 1]);
      }
      runGuarded("descriptor source", [&] { (*callback)(fd, events); });
      ++ran;
    }
  }

  if (ready < 0) {
    for (size_t i = sourceEnd; i < fds.size(); ++i) fds[i].revents = 0;
  }
  // Participants are dispatched even when the poll timed out or failed, so they can handle work
  // that depends on time alone.
  for (auto& each : joined) {
    *each.entry.busy = true;
    bool dispatched = false;
    runGuarded("poll participant", [&] {
      dispatched = each.entry.participant->dispatchPoll(std::span<const pollfd>(fds.data() + each.first, each.count));
    });
    *each.entry.busy = false;
    if (dispatched) ++ran;
  }

  std::deque<std::function<void()>> queued;
  {
    std::lock_guard lock(mutex);
    // Swapping empties the queue before anything runs, so a perform queued by one of these goes to
    // the next pass and the lock is free meanwhile.
    queued.swap(performs);
  }
  for (auto& fn : queued) {
    runGuarded("perform", fn);
    ++ran;
  }

  return ran + fireDueItems(clock, passStart);
}

size_t RunLoopImpl::fireDueItems(const std::shared_ptr<Clock>& clock, uint64_t passStart) {
  // Read once, so time that passes during the callbacks does not make further items due in this
  // pass.
  const double now = clock->monotonicTime();
  const bool manual = clock->isManual();
  size_t ran = 0;
  while (true) {
    std::shared_ptr<LoopItem> item;
    double fireTime = 0;
    uint64_t createdOrder = 0;
    {
      // Each item is taken off the schedule just before it runs, so whatever an earlier callback
      // cancels is already gone.
      std::lock_guard lock(mutex);
      for (auto it = scheduled.begin(); it != scheduled.end() && it->first.first <= now + kDueSlackSeconds; ++it) {
        // Skips rather than stops: an older item that is also due may come after this one.
        if (it->second.createdOrder >= passStart) continue;  // scheduled during this pass
        item = std::move(it->second.item);
        fireTime = it->first.first;
        createdOrder = it->second.createdOrder;
        scheduled.erase(it);
        break;
      }
    }
    if (!item) break;
    // Another thread may have invalidated the item after it left the schedule, where an erase no
    // longer finds it.
    if (!item->valid_) continue;
    runGuarded("timer", [&] { item->fireItem(fireTime); });
    ++ran;
    rearm(item, fireTime, createdOrder, now, manual);
  }
  return ran;
}

// Puts a repeating item back after it fired. nextFireTime() runs with no lock held; afterwards the
// state is checked again under both locks, since other threads may have acted meanwhile.
void RunLoopImpl::rearm(const std::shared_ptr<LoopItem>& item, double fireTime, uint64_t createdOrder,
                        double now, bool manualClock) {
  if (!item->valid_) return;
  std::optional<double> next;
  runGuarded("timer re-arm", [&] { next = item->nextFireTime(fireTime, now, manualClock); });
  if (!next) return;
  std::lock_guard itemLock(item->mutex_);
  if (!item->valid_ || item->owner_.lock().get() != this) return;  // invalidated or moved meanwhile
  std::lock_guard loopLock(mutex);
  if (isQueuedLocked(*item)) return;  // rescheduled by its own callback
  // Keeping the old creation order lets an item whose next time is already due fire again in this
  // same pass, unlike newly scheduled work.
  insertLocked(item, *next, createdOrder);
}

}  // namespace detail

// ---- PerformHandle ----

void PerformHandle::cancel() const {
  if (auto item = item_.lock()) item->invalidateItem();
}

bool PerformHandle::isPending() const {
  auto item = item_.lock();
  return item && item->valid_;
}

// ---- RunLoop ----

namespace {

pid_t currentThreadId() {
  // Cached per thread to save a system call on each check for the main thread.
  thread_local const pid_t tid = gettid();
  return tid;
}

std::atomic<pid_t>& mainThreadId() {
  // On Linux the initial thread's id equals the process id, so this is right whichever thread
  // calls first.
  static std::atomic<pid_t> tid{getpid()};  // the process's initial thread
  return tid;
}

}  // namespace

RunLoop::RunLoop() : impl_(std::make_shared<detail::RunLoopImpl>()) {}
RunLoop::~RunLoop() = default;

RunLoop& RunLoop::main() {
  static NeverDestroyed<RunLoop> loop;
  return *loop;
}

namespace {
thread_local std::optional<RunLoop> threadLoop;
}  // namespace

// On the main thread this has no effect on current(), which returns main() there before looking at
// threadLoop.
void detail::adoptRunLoopForCurrentThread(const RunLoop& loop) { threadLoop = loop; }

RunLoop& RunLoop::current() {
  // Tested on each call, so a thread that claims the main role switches from its own loop to
  // main().
  if (isMainThread()) return main();
  if (!threadLoop) threadLoop.emplace();
  return *threadLoop;
}

void RunLoop::setMainThread() { mainThreadId().store(currentThreadId()); }

bool RunLoop::isMainThread() { return currentThreadId() == mainThreadId().load(); }

void RunLoop::perform(std::function<void()> fn) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->performs.push_back(std::move(fn));
  }
  impl_->wake();
}

PerformHandle RunLoop::performAfterDelay(const void* target, double delaySeconds, std::function<void()> fn) {
  auto item = std::make_shared<detail::PerformItem>(target, std::move(fn));
  // Negative, infinite and NaN delays all become 0, so such a perform is due at once.
  if (!std::isfinite(delaySeconds) || delaySeconds < 0) delaySeconds = 0;
  // Must precede scheduling, because scheduleOnOwner() does nothing without an owner. The schedule
  // then keeps the item alive; the returned handle does not.
  item->attach(impl_);
  item->scheduleOnOwner(Clock::current()->monotonicTime() + delaySeconds);
  return PerformHandle(item);
}

void RunLoop::cancelPerforms(const void* target) {
  std::lock_guard lock(impl_->mutex);
  for (auto it = impl_->scheduled.begin(); it != impl_->scheduled.end();) {
    if (it->second.item->isPerformFor(target)) {
      // Cleared directly rather than through invalidateItem(), which would take the item's mutex
      // while the loop's is held, the reverse of the required order.
      it->second.item->valid_ = false;
      it = impl_->scheduled.erase(it);
    } else {
      ++it;
    }
  }
}

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer) {
  // The isAttached() check matters because attach() would otherwise move a timer away from its
  // present loop.
  if (!timer || !timer->isValid() || timer->isAttached()) return;
  timer->attach(impl_);
  timer->scheduleOnOwner(timer->pendingFireTime());
}

FdSourceId RunLoop::addFdSource(int fd, unsigned events, std::function<void(int, unsigned)> callback) {
  FdSourceId id;
  {
    std::lock_guard lock(impl_->mutex);
    id = impl_->nextFdSourceId++;
    impl_->fdSources.emplace(
        id, detail::RunLoopImpl::FdSource{fd, events, std::make_shared<std::function<void(int, unsigned)>>(std::move(callback))});
  }
  // A poll already under way does not know the new descriptor; waking it starts a pass that
  // includes it.
  impl_->wake();
  return id;
}

void RunLoop::removeFdSource(FdSourceId id) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->fdSources.erase(id);
  }
  impl_->wake();
}

PollParticipantId RunLoop::addPollParticipant(std::shared_ptr<PollParticipant> participant) {
  PollParticipantId id;
  {
    std::lock_guard lock(impl_->mutex);
    id = impl_->nextParticipantId++;
    impl_->participants.emplace(id, detail::RunLoopImpl::Participant{std::move(participant)});
  }
  impl_->wake();
  return id;
}

void RunLoop::removePollParticipant(PollParticipantId id) {
  {
    std::lock_guard lock(impl_->mutex);
    // Only the loop's reference is dropped; a pass that has copied the entry keeps the participant
    // alive until it ends.
    impl_->participants.erase(id);
  }
  impl_->wake();
}

namespace {
// Counts nested runs, so isRunning() stays true until the outermost ends, even when a predicate
// throws.
struct RunDepth {
  explicit RunDepth(std::atomic<int>& depth) : depth_(depth) { ++depth_; }
  ~RunDepth() { --depth_; }
  std::atomic<int>& depth_;
};
}  // namespace

double RunLoop::busySeconds() const {
  double busy = impl_->busySeconds;
  // With 2.0 s stored and a pass that began 0.3 s ago, the result is 2.3 s.
  if (impl_->passDepth > 0) {
    busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - impl_->passStartedAt).count();
  }
  return busy;
}

void RunLoop::run() {
  RunDepth depth(impl_->runDepth);
  while (!impl_->consumeStop()) impl_->runOnce(INFINITY);
}

void RunLoop::stop() {
  // Set before the wake, so the woken loop finds it; it also keeps a pass that has not yet polled
  // from choosing to wait.
  impl_->stopRequested = true;
  impl_->wake();
}

bool RunLoop::isRunning() const { return impl_->runDepth.load() > 0; }

bool RunLoop::runUntil(const std::function<bool()>& predicate, double timeoutSeconds) {
  // A predicate that already holds returns without running a pass, so queued work stays queued.
  if (predicate()) return true;
  RunDepth depth(impl_->runDepth);
  const auto clock = Clock::current();
  const bool manual = clock->isManual();
  auto elapsedSince = [&](double start) {
    return (manual ? detail::realSeconds() : clock->monotonicTime()) - start;
  };
  const double start = manual ? detail::realSeconds() : clock->monotonicTime();
  while (!impl_->consumeStop()) {
    const double remaining = timeoutSeconds - elapsedSince(start);
    if (remaining <= 0) break;
    // Wake now and then even without events: the predicate may read state other threads set.
    impl_->runOnce(std::min(remaining, detail::kPredicatePollSeconds));
    if (predicate()) return true;
  }
  return predicate();
}

void RunLoop::runFor(double seconds) {
  RunDepth depth(impl_->runDepth);
  const auto clock = Clock::current();
  // A negative or non-finite length counts as 0. On a real clock the loop below then ends without
  // a pass, while on a ManualClock due work still runs once.
  const double end = clock->monotonicTime() + (std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0);
  auto* manual = dynamic_cast<ManualClock*>(clock.get());
  if (!manual) {
    while (!impl_->consumeStop()) {
      const double remaining = end - clock->monotonicTime();
      if (remaining <= 0) break;
      impl_->runOnce(remaining);
    }
    return;
  }
  while (true) {
    // Runs before the end check, so items due exactly at the end still fire.
    runUntilIdle();
    if (impl_->consumeStop()) return;
    const double now = manual->monotonicTime();
    if (now >= end) return;
    // From 0 to an end of 10 with timers at 3 and 7, the clock advances by 3, 4 and 3. With an
    // empty schedule it goes straight to the end.
    double target = std::min(impl_->earliestFireTime().value_or(end), end);
    if (target <= now) target = end;  // what is due now would not run: do not spin on it
    manual->advance(target - now);
  }
}

// Stops at the first pass that ran nothing. Work queued by one pass is picked up by the next, so
// chains of callbacks are followed to their end, up to the pass limit.
size_t RunLoop::runUntilIdle() {
  size_t total = 0;
  for (int pass = 0; pass < detail::kMaxIdlePasses; ++pass) {
    const size_t ran = impl_->runOnce(0);
    total += ran;
    if (ran == 0) return total;
  }
  log(LogLevel::Warning, "RunLoop", "runUntilIdle gave up: work keeps rescheduling itself at once");
  return total;
}

void RunLoop::wakeUp() { impl_->wake(); }

// Counts the timed schedule only; functions queued with perform() and descriptor sources are not
// included.
size_t RunLoop::scheduledCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->scheduled.size();
}

// ---- main thread ----

void performOnMainThread(std::function<void()> fn, bool waitUntilDone) {
  if (!waitUntilDone) {
    RunLoop::main().perform(std::move(fn));
    return;
  }
  // Queuing and then waiting here would block the very thread that has to run fn.
  if (RunLoop::isMainThread()) {
    detail::runGuarded("main-thread perform", fn);
    return;
  }
  struct Completion {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
  };
  // Shared by both threads: the waiting one may return while the main thread is still unlocking
  // the mutex inside Signal's destructor.
  auto completion = std::make_shared<Completion>();
  RunLoop::main().perform([fn = std::move(fn), completion] {
    // Signal even when fn throws, so the waiting thread is never left blocked.
    struct Signal {
      Completion& c;
      ~Signal() {
        std::lock_guard lock(c.mutex);
        c.finished = true;
        c.done.notify_all();
      }
    } signal{*completion};
    // An exception passes through Signal to the main loop's runGuarded(), so it is logged there
    // and the waiting caller is not told.
    fn();
  });
  std::unique_lock lock(completion->mutex);
  // The flag covers both a finish before the wait began and a spurious wake-up.
  completion->done.wait(lock, [&] { return completion->finished; });
}

void MainQueue::async(std::function<void()> fn) { RunLoop::main().perform(std::move(fn)); }

}  // namespace platform
