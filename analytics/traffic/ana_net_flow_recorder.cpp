/*
 * Counts the traffic of each exchange per day and per month, split into cellular and WiFi, and
 * keeps the counts in the user defaults. The network handler reports to onNetFlowHappened, which
 * loads stored counts on first use, rolls over a changed day or month, adds the exchange, saves,
 * and then tells the listener. When cellular bytes sent pass the day's budget, a retained flag is
 * set that the event handler can query, and a timer clears it at the next local midnight. One lock
 * guards all this state; methods ending in Locked expect the caller to hold it.
 */
#include "analytics/traffic/ana_net_flow_recorder.hpp"

#include <algorithm>
#include <climits>

#include "analytics/ana_local_day.hpp"
#include "analytics/events/analytics_event_module.hpp"
#include "analytics/events/event_record_handler.hpp"
#include "analytics/net/ana_network_handler_base.hpp"
#include "analytics/sdk/analytics.hpp"
#include "analytics/traffic/ana_net_flow_event_recorder.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/user_defaults.hpp"

namespace {

constexpr const char* kDayKey = "AnaNetFlowDayKey";
constexpr const char* kMonthKey = "AnaNetFlowMonthKey";
// The six stored values of the day, then of the month, in the counters' order.
constexpr const char* kDayValueKeys[] = {"AnaNetFlowDayVal",     "AnaDownNetFlowDayVal",     "AnaNetFlowDayCountVal",
                                         "AnaNetFlowDayWiFiVal", "AnaDownNetFlowDayWiFiVal", "AnaNetFlowDayCountWiFiVal"};
constexpr const char* kMonthValueKeys[] = {"AnaNetFlowMonthVal",     "AnaDownNetFlowMonthVal",
                                           "AnaNetFlowMonthCountVal", "AnaNetFlowMonthWiFiVal",
                                           "AnaDownNetFlowMonthWiFiVal", "AnaNetFlowMonthCountWiFiVal"};

// Index i must match kDayValueKeys: 0 to 2 are cellular sent, received and count, 3 to 5 the same
// for WiFi. So 4 pairs toDayDownWiFiFlow with AnaDownNetFlowDayWiFiVal. The index is not checked.
int32_t* dayCounters(AnaNetFlowCounters& c, int i) {
  int32_t* all[] = {&c.toDayFlow, &c.toDayDownFlow, &c.todayCount, &c.toDayWiFiFlow, &c.toDayDownWiFiFlow, &c.todayWifiCount};
  return all[i];
}

// The same order for the month, matching kMonthValueKeys: 3 pairs totalWiFiFlow with
// AnaNetFlowMonthWiFiVal.
int32_t* monthCounters(AnaNetFlowCounters& c, int i) {
  int32_t* all[] = {&c.totalFlow, &c.totalDownFlow, &c.totalCount, &c.totalWiFiFlow, &c.totalDownWiFiFlow, &c.totalWifiCount};
  return all[i];
}

struct RecorderShared {
  std::mutex mutex;
  std::shared_ptr<AnaNetFlowRecorder> instance;
};

RecorderShared& recorderShared() {
  static platform::NeverDestroyed<RecorderShared> instance;
  return *instance;
}

void removeKeys(platform::UserDefaults& defaults, const char* textKey, const char* const (&valueKeys)[6]) {
  defaults.removeObject(textKey);
  for (const char* key : valueKeys) defaults.removeObject(key);
  defaults.synchronize();
}

// The counters are 32-bit in the stored form; a month of traffic past 2 GiB stays at the top
// instead of wrapping to a negative count.
int32_t saturatedTotal(int32_t counter, long amount) {
  // The sum is made in 64 bits before the cap is applied, and a negative amount adds nothing.
  const long long sum = static_cast<long long>(counter) + std::max(0L, amount);
  return static_cast<int32_t>(std::min<long long>(sum, INT32_MAX));
}

// Adds one exchange to the kind's three counters (sent, received, count).
void add(int32_t* sent, int32_t* received, int32_t* count, long up, long down) {
  *sent = saturatedTotal(*sent, up);
  *received = saturatedTotal(*received, down);
  *count = saturatedTotal(*count, 1);
}

}  // namespace

std::shared_ptr<AnaNetFlowRecorder> AnaNetFlowRecorder::sharedInstance() {
  std::lock_guard lock(recorderShared().mutex);
  if (!recorderShared().instance) recorderShared().instance = std::make_shared<AnaNetFlowRecorder>();
  return recorderShared().instance;
}

void AnaNetFlowRecorder::registerWithSDK() {
  Analytics::setNetFlowRecorderStarter([] { sharedInstance()->enable(true); });
  // Looks at the instance without creating one, unlike sharedInstance(), and answers false when
  // there is none. The pointer is copied out first, so the recorder's own lock is not taken inside
  // the shared one.
  EventRecordHandler::setDayFlowRetainedProvider([] {
    std::shared_ptr<AnaNetFlowRecorder> recorder;
    {
      std::lock_guard lock(recorderShared().mutex);
      recorder = recorderShared().instance;
    }
    return recorder && recorder->dayFlowRetained();
  });
  // The traffic events run from the event module's first switching on.
  AnalyticsEventModule::setSwitchOnHook([] { AnaNetFlowEventRecorder::sharedInstance()->enable(true); });
}

void AnaNetFlowRecorder::resetForTesting() {
  std::shared_ptr<AnaNetFlowRecorder> old;
  {
    std::lock_guard lock(recorderShared().mutex);
    // Taken out under the lock but shut down after it, so enable and the run loop are not called
    // with the shared mutex held.
    old.swap(recorderShared().instance);
  }
  if (old) {
    old->enable(false);
    platform::RunLoop::main().cancelPerforms(old.get());
  }
  AnaNetFlowEventRecorder::resetForTesting();
}

bool AnaNetFlowRecorder::enable(bool enabled) {
  {
    std::lock_guard lock(lock_);
    enabled_ = enabled;
    // Makes the next exchange after switching on again read the stored counts afresh.
    if (!enabled) loaded_ = false;
  }
  if (enabled) {
    // The handler gets a weak pointer, so registering does not keep the recorder alive.
    AnaNetworkHandlerBase::setNetFlowRecorder(weak_from_this());
  } else if (AnaNetworkHandlerBase::netFlowRecorder().get() == this) {
    // Reached only if this recorder is the registered one, so switching off an old recorder cannot
    // remove its successor.
    AnaNetworkHandlerBase::setNetFlowRecorder({});
  }
  return true;
}

void AnaNetFlowRecorder::setOtherNotifier(std::shared_ptr<AnaCommunicationNetFlowDelegate> listener) {
  std::lock_guard lock(lock_);
  listener_ = std::move(listener);
}

bool AnaNetFlowRecorder::loadData() {
  std::lock_guard lock(lock_);
  // False means the counts were already loaded, not that loading failed. Loading twice would
  // overwrite the counters in memory.
  if (loaded_) return false;
  loadLocked();
  return true;
}

void AnaNetFlowRecorder::loadLocked() {
  auto& defaults = platform::UserDefaults::standard();
  c_.dayStr = ana::localDayText();
  if (const auto stored = defaults.stringForKey(kDayKey)) {
    if (*stored == c_.dayStr) {
      // The counts are stored as doubles, which hold every 32-bit integer exactly.
      for (int i = 0; i < 6; ++i) *dayCounters(c_, i) = static_cast<int32_t>(defaults.doubleForKey(kDayValueKeys[i]));
    } else {
      // The stored counts belong to another day, so they are removed instead of being read as
      // today's.
      removeKeys(defaults, kDayKey, kDayValueKeys);
    }
  }
  c_.monthStr = ana::localMonthText();
  if (const auto stored = defaults.stringForKey(kMonthKey)) {
    if (*stored == c_.monthStr) {
      for (int i = 0; i < 6; ++i) {
        *monthCounters(c_, i) = static_cast<int32_t>(defaults.doubleForKey(kMonthValueKeys[i]));
      }
    } else {
      removeKeys(defaults, kMonthKey, kMonthValueKeys);
    }
  }
  // The retained flag is not stored, so after a restart it is worked out again from the loaded
  // count: with a budget of 1000 and 1100 bytes stored, it is set here.
  if (c_.toDayFlow > maxDayFlow_ && !dayFlowRetained_) {
    dayFlowRetained_ = true;
    // Held back until the next local day, as when the budget is passed during the run.
    scheduleDayFlowReset();
  }
  loaded_ = true;
}

void AnaNetFlowRecorder::scheduleDayFlowReset() {
  // The callbacks hold a weak pointer, so a waiting timer neither keeps the recorder alive nor
  // reaches a destroyed one. loadLocked calls this with lock_ held, so nothing on this path may
  // take that lock directly.
  const std::weak_ptr<AnaNetFlowRecorder> weak = weak_from_this();
  ana::armAtNextLocalMidnight([weak](double seconds) {
    if (const auto recorder = weak.lock()) recorder->initResetDayFlowTimer(seconds);
  });
}

bool AnaNetFlowRecorder::persistData() {
  std::lock_guard lock(lock_);
  persistLocked();
  return true;
}

void AnaNetFlowRecorder::persistLocked() {
  auto& defaults = platform::UserDefaults::standard();
  if (!c_.dayStr.empty()) {
    defaults.setObject(kDayKey, platform::Value(c_.dayStr));
    for (int i = 0; i < 6; ++i) {
      // A zero counter is not written and whatever is stored under its key stays. That is why the
      // value keys are removed when the day or month changes.
      if (*dayCounters(c_, i) > 0) defaults.setDouble(kDayValueKeys[i], *dayCounters(c_, i));
    }
  }
  if (!c_.monthStr.empty()) {
    defaults.setObject(kMonthKey, platform::Value(c_.monthStr));
    for (int i = 0; i < 6; ++i) {
      if (*monthCounters(c_, i) > 0) defaults.setDouble(kMonthValueKeys[i], *monthCounters(c_, i));
    }
  }
  defaults.synchronize();
}

bool AnaNetFlowRecorder::clean() {
  std::lock_guard lock(lock_);
  // Zeroes the twelve counters in memory only; the day and month texts and the stored values stay.
  for (int i = 0; i < 6; ++i) *dayCounters(c_, i) = *monthCounters(c_, i) = 0;
  return true;
}

bool AnaNetFlowRecorder::cleanPersistData() {
  std::lock_guard lock(lock_);
  auto& defaults = platform::UserDefaults::standard();
  // Removes the stored copy only. Counters still above zero in memory are written back at the next
  // exchange.
  defaults.removeObject(kDayKey);
  defaults.removeObject(kMonthKey);
  for (int i = 0; i < 6; ++i) {
    defaults.removeObject(kDayValueKeys[i]);
    defaults.removeObject(kMonthValueKeys[i]);
  }
  defaults.synchronize();
  return true;
}

void AnaNetFlowRecorder::onNetFlowHappened(const std::string& url, const std::string& status, long elapseSeconds,
                                           bool isWiFi, long upFlowBytes, long downFlowBytes, double reqTime) {
  std::shared_ptr<AnaCommunicationNetFlowDelegate> listener;
  bool overload = false;
  AnaNetFlowCounters snapshot;
  {
    std::lock_guard lock(lock_);
    if (!enabled_) return;
    if (!loaded_) loadLocked();
    const std::string today = ana::localDayText();
    if (today != c_.dayStr) {
      auto& defaults = platform::UserDefaults::standard();
      // Needed because zero counters are not saved: with 500 WiFi bytes yesterday and only
      // cellular traffic today, the 500 would stay stored and be loaded under today's date.
      for (const char* key : kDayValueKeys) defaults.removeObject(key);
      c_.dayStr = today;
      for (int i = 0; i < 6; ++i) *dayCounters(c_, i) = 0;
    }
    if (isWiFi) {
      add(&c_.toDayWiFiFlow, &c_.toDayDownWiFiFlow, &c_.todayWifiCount, upFlowBytes, downFlowBytes);
    } else {
      add(&c_.toDayFlow, &c_.toDayDownFlow, &c_.todayCount, upFlowBytes, downFlowBytes);
    }
    const std::string month = ana::localMonthText();
    if (month != c_.monthStr) {
      auto& defaults = platform::UserDefaults::standard();
      // The month rolls over by itself, after the day: a new day in the same month resets the
      // day's counters and leaves these running.
      for (const char* key : kMonthValueKeys) defaults.removeObject(key);
      c_.monthStr = month;
      for (int i = 0; i < 6; ++i) *monthCounters(c_, i) = 0;
    }
    if (isWiFi) {
      add(&c_.totalWiFiFlow, &c_.totalDownWiFiFlow, &c_.totalWifiCount, upFlowBytes, downFlowBytes);
    } else {
      add(&c_.totalFlow, &c_.totalDownFlow, &c_.totalCount, upFlowBytes, downFlowBytes);
    }
    // Saved on every exchange, so a process that ends suddenly loses no exchange already counted
    // here.
    persistLocked();
    listener = listener_;
    // Only cellular bytes sent count towards the budget, and it must be exceeded: with a budget of
    // 1000, a total of 1000 passes nothing, 1100 does. The flag keeps later exchanges from
    // reporting again, and without a listener nothing is reported or retained.
    overload = !isWiFi && listener && c_.toDayFlow > maxDayFlow_ && !dayFlowRetained_;
    // Copied under the lock, so the overload report below shows the counts as this exchange left
    // them.
    snapshot = c_;
  }
  if (!listener) return;
  // Called after the lock is released, because the listener's work can lead back to
  // dayFlowRetained(), which takes the same lock.
  listener->onNetFlowHappened(url, status, elapseSeconds, isWiFi, upFlowBytes, downFlowBytes, reqTime);
  if (!overload) return;
  listener->onDayNetFlowOverload(snapshot.dayStr, snapshot.todayCount, snapshot.toDayFlow, snapshot.toDayDownFlow);
  // Set after the report, so this call does not mark the day as retained until the overload event
  // has been handed over.
  setDayFlowRetained(true);
  scheduleDayFlowReset();
}

void AnaNetFlowRecorder::initResetDayFlowTimer(double seconds) {
  const std::weak_ptr<AnaNetFlowRecorder> weak = weak_from_this();
  // The this pointer serves as the key by which resetForTesting cancels the waiting call; the work
  // itself goes through the weak pointer.
  platform::RunLoop::main().performAfterDelay(this, seconds, [weak] {
    if (const auto recorder = weak.lock()) recorder->resetDayFlowSwitch();
  });
}

void AnaNetFlowRecorder::resetDayFlowSwitch() { setDayFlowRetained(false); }

int32_t AnaNetFlowRecorder::maxDayFlow() const {
  std::lock_guard lock(lock_);
  return maxDayFlow_;
}

void AnaNetFlowRecorder::setMaxDayFlow(int32_t bytes) {
  std::lock_guard lock(lock_);
  // Takes effect at the next exchange or load; a flag already set stays set even if the new budget
  // is higher.
  maxDayFlow_ = bytes;
}

bool AnaNetFlowRecorder::dayFlowRetained() const {
  std::lock_guard lock(lock_);
  return dayFlowRetained_;
}

void AnaNetFlowRecorder::setDayFlowRetained(bool retained) {
  std::lock_guard lock(lock_);
  dayFlowRetained_ = retained;
}

bool AnaNetFlowRecorder::enabled() const {
  std::lock_guard lock(lock_);
  return enabled_;
}

void AnaNetFlowRecorder::setEnabled(bool enabled) {
  std::lock_guard lock(lock_);
  // Changes the flag alone. Unlike enable, it neither registers with the network handler nor makes
  // the stored counts be read again.
  enabled_ = enabled;
}

AnaNetFlowCounters AnaNetFlowRecorder::counters() const {
  std::lock_guard lock(lock_);
  // Returns a copy, so the caller sees one consistent set of counts while exchanges go on.
  return c_;
}

int32_t AnaNetFlowRecorder::monthTotal() const {
  std::lock_guard lock(lock_);
  return c_.totalFlow + c_.totalDownFlow + c_.totalWiFiFlow + c_.totalDownWiFiFlow;
}

int32_t AnaNetFlowRecorder::todayTotal() const {
  std::lock_guard lock(lock_);
  return c_.toDayFlow + c_.toDayDownFlow + c_.toDayWiFiFlow + c_.toDayDownWiFiFlow;
}
