/*
 * Turns tracking calls into events and routes each one to the uploader or the store. The static
 * calls check the statistics switch and forward to one shared core, which takes the session id
 * under a lock, fills an event and queues it. Later, on the task queue, the event meets the
 * network state and the report strategy. The constructor queues the loading of stored
 * configuration first, so that configuration is applied before any event is decided. Timed events
 * live in a map between their begin and end calls, and only the end call produces an event.
 */
#include "openplatform/lightstats/brq4xn.hpp"

#include <stdlib.h>
#include <time.h>

#include "openplatform/lightstats/brq4xn_config.hpp"
#include "openplatform/lightstats/brq4xn_data_config.hpp"
#include "openplatform/lightstats/brq4xn_dispatcher.hpp"
#include "openplatform/lightstats/brq4xn_store.hpp"
#include "platform/foundation/application_notifications.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/net/network_reachability.hpp"

namespace {

uint64_t nowSeconds() { return static_cast<uint64_t>(platform::Clock::current()->wallTime()); }

BRQ4XNConfig& config() { return BRQ4XNConfig::getInstance(); }

// The next local midnight after `now`.
uint64_t nextLocalMidnight(uint64_t now) {
  // Takes the time of day off `now` and adds 24 hours: at 15:30:20 local time it subtracts 20,
  // 1800 and 54000 seconds to reach today's midnight, then adds 86400.
  const time_t t = static_cast<time_t>(now);
  tm local{};
  localtime_r(&t, &local);
  return now - local.tm_sec - 60ull * local.tm_min - 3600ull * local.tm_hour + 86400;
}

std::string describe(const platform::Value& value) { return value.asString(); }

}  // namespace

BRQ4XNCore::BRQ4XNCore(std::shared_ptr<BRQ4XNStore> store, std::shared_ptr<BRQ4XNDispatcher> dispatcher,
                       std::shared_ptr<BRQ4XNHelper> helper)
    : store_(std::move(store)), dispatcher_(std::move(dispatcher)), helper_(std::move(helper)) {
  // Captures the store rather than `this`, as nothing else of the core is needed. Strategy 3 only
  // stores events in `decide`, so what earlier runs left behind is sent here, once the stored
  // records have had their chance to change the strategy.
  taskQueue_.async([store = store_] {
    BRQ4XNDataConfigHolder::initSingleton(store, [store] {
      if (config().reportStrategy == 3) store->sendCachedEvents(-1);
    });
  });
  auto& center = platform::NotificationCenter::defaultCenter();
  // Leaving the foreground only stamps the activity time, so the idle period is measured from
  // here.
  for (auto name : {platform::ApplicationWillResignActiveNotification, platform::ApplicationDidEnterBackgroundNotification}) {
    observers_.push_back(center.addObserver(name, [this](const platform::Notification&) {
      if (config().statEnable) touchSession(false);
    }));
  }
  // Coming back may start a new session. Both notifications can arrive in one return; with the
  // default timeout of 30 seconds the second finds fresh activity and keeps the session.
  for (auto name : {platform::ApplicationDidBecomeActiveNotification, platform::ApplicationWillEnterForegroundNotification}) {
    observers_.push_back(center.addObserver(name, [this](const platform::Notification&) {
      if (config().statEnable) touchSession(true);
    }));
  }
  observers_.push_back(center.addObserver(platform::ApplicationWillTerminateNotification,
                                          [this](const platform::Notification&) { store_->close(); }));
}

// Observer callbacks and queued tasks hold a raw `this`. The tokens go first because those
// callbacks can queue more events; the empty synchronous task then waits for what is already
// queued.
BRQ4XNCore::~BRQ4XNCore() {
  observers_.clear();
  taskQueue_.sync([] {});
}

// Gives 0 until a first session has started; unlike `touchSession` it starts nothing.
uint64_t BRQ4XNCore::sessionId() const {
  std::lock_guard lock(sessionMutex_);
  return sessionId_;
}

// Records activity and returns the session id, starting a session when one is due. With a timeout
// of 30 and last activity at 1000, a resume at 1029 keeps the session and one at 1030 replaces it.
// Without `resume`, idle time is ignored and only the end of the day or a missing session starts
// one. `dayEnd_` begins at 0, so the first call starts a session either way.
uint64_t BRQ4XNCore::touchSession(bool resume) {
  bool started = false;
  uint64_t id = 0;
  {
    std::lock_guard lock(sessionMutex_);
    const uint64_t now = nowSeconds();
    if (resume && now - lastActivity_ >= config().sessionTimeoutSecs) {
      startNewSession(now);
      started = true;
    }
    if (now >= dayEnd_ && !started) {
      startNewSession(now);
      started = true;
    }
    lastActivity_ = now;
    if (sessionId_ == 0) {
      startNewSession(now);
      started = true;
    }
    id = sessionId_;
  }
  // Runs after the lock is released: `checkAccountEvent` takes the same non-recursive mutex and
  // would deadlock inside the block. The session event is queued before the account event, and
  // before whatever event the caller builds with the returned id.
  if (started) {
    auto event = std::make_shared<BRQ4XNSessionEnv>();
    event->sid = id;
    dispatch(event);
    checkAccountEvent(true);
  }
  return id;
}

// Leaves `lastActivity_` to the caller, and fixes the day's end along with the id so that the next
// touch past midnight rolls the session over.
uint64_t BRQ4XNCore::startNewSession(uint64_t now) {
  srandom(static_cast<unsigned>(now));
  sessionId_ = static_cast<uint64_t>(random());
  dayEnd_ = nextLocalMidnight(now);
  return sessionId_;
}

// Keeps the id but makes the session look long idle, so a resume that comes next starts a new one.
// A plain touch in between stamps the time again and the old session goes on.
void BRQ4XNCore::stopSession() {
  std::lock_guard lock(sessionMutex_);
  lastActivity_ = 0;
}

// Sends the account at most once unless forced; a new session and a reported account force it. The
// flag is set even when no account is known yet, so later unforced calls stay quiet until one of
// those two happens.
void BRQ4XNCore::checkAccountEvent(bool forced) {
  if (!config().statEnable) return;
  uint64_t id = 0;
  {
    std::lock_guard lock(sessionMutex_);
    if (!forced && accountEventSent_) return;
    accountEventSent_ = true;
    id = sessionId_;
  }
  const std::string account = config().kx();
  if (account.empty()) return;
  auto event = std::make_shared<BRQ4XNAdditionEvent>();
  event->sid = id;
  event->kx = account;
  dispatch(event);
}

// An empty event id is accepted here, while the key-value variant drops it.
void BRQ4XNCore::trackCustomEvent(const std::string& eventId, const platform::Value& args) {
  if (!config().statEnable) return;
  checkAccountEvent(false);
  auto event = std::make_shared<BRQ4XNCustomEvent>();
  event->eventID = eventId;
  event->args = args;
  event->sid = touchSession(false);
  dispatch(event);
}

void BRQ4XNCore::trackCustomKeyValueEvent(const std::string& eventId, const platform::Value& props) {
  if (!config().statEnable || eventId.empty()) return;
  checkAccountEvent(false);
  auto event = std::make_shared<BRQ4XNCustomEvent>();
  event->eventID = eventId;
  event->kvs = props;
  event->sid = touchSession(false);
  dispatch(event);
}

// The bracket keeps the two kinds of timed event apart: "buy" with the arguments "a" and "b" gives
// "buy[ab", while the property x = "1" gives "buy{x1". An end call must pass the same values as
// its begin to find the entry.
std::string BRQ4XNCore::timedKey(const std::string& eventId, const platform::Value& args) {
  std::string key = eventId + "[";
  for (size_t i = 0; i < args.size(); ++i) key += describe(args[i]);
  return key;
}

std::string BRQ4XNCore::timedKeyValueKey(const std::string& eventId, const platform::Value& props) {
  std::string key = eventId + "{";
  for (const auto& [name, value] : props.asDictionary()) key += name + describe(value);
  return key;
}

// A repeated begin keeps the first start time. At the limit (1024 by default) the begin is
// ignored, so begins that are never ended can't grow the map without bound, and the matching end
// finds nothing.
void BRQ4XNCore::openTimed(const std::string& key) {
  std::lock_guard lock(sessionMutex_);
  if (timedEvents_.count(key) || timedEvents_.size() >= config().maxParallelTimingEvents) return;
  timedEvents_[key] = nowSeconds();
}

// Removes the entry, so a second end for the same key gets nothing. Durations are whole seconds
// and at least 1: a start at 100 closed at 107 gives 7, closed at 100 gives 1.
std::optional<uint64_t> BRQ4XNCore::closeTimed(const std::string& key) {
  std::lock_guard lock(sessionMutex_);
  const auto found = timedEvents_.find(key);
  if (found == timedEvents_.end()) return std::nullopt;
  const uint64_t duration = nowSeconds() - found->second;
  timedEvents_.erase(found);
  return duration == 0 ? 1 : duration;
}

// Does not touch the session; the matching end does that.
void BRQ4XNCore::trackCustomEventBegin(const std::string& eventId, const platform::Value& args) {
  if (!config().statEnable || eventId.empty()) return;
  checkAccountEvent(false);
  openTimed(timedKey(eventId, args));
}

void BRQ4XNCore::trackCustomKeyValueEventBegin(const std::string& eventId, const platform::Value& props) {
  if (!config().statEnable || eventId.empty()) return;
  checkAccountEvent(false);
  openTimed(timedKeyValueKey(eventId, props));
}

// The session id is taken at the end, so an event that spans a session change belongs to the later
// session. Without an open begin nothing is sent and the session is not touched.
void BRQ4XNCore::trackCustomEventEnd(const std::string& eventId, const platform::Value& args) {
  if (!config().statEnable || eventId.empty()) return;
  const auto duration = closeTimed(timedKey(eventId, args));
  if (!duration) return;
  auto event = std::make_shared<BRQ4XNCustomEvent>();
  event->eventID = eventId;
  event->args = args;
  event->duration = *duration;
  event->sid = touchSession(false);
  dispatch(event);
}

void BRQ4XNCore::trackCustomKeyValueEventEnd(const std::string& eventId, const platform::Value& props) {
  if (!config().statEnable || eventId.empty()) return;
  const auto duration = closeTimed(timedKeyValueKey(eventId, props));
  if (!duration) return;
  auto event = std::make_shared<BRQ4XNCustomEvent>();
  event->eventID = eventId;
  event->kvs = props;
  event->duration = *duration;
  event->sid = touchSession(false);
  dispatch(event);
}

// The account must be set before the touch, because a session started there already reports it.
void BRQ4XNCore::reportKX(const std::string& account) {
  if (!config().statEnable) return;
  config().setKx(account);
  touchSession(false);
  checkAccountEvent(true);
}

void BRQ4XNCore::dispatch(std::shared_ptr<BRQ4XNEvent> event) {
  // The switch is read again because a configuration record may have turned it off while the event
  // waited. The raw `this` holds because the destructor drains this queue.
  taskQueue_.async([this, event = std::move(event)] {
    if (config().statEnable) decide(event);
  });
}

void BRQ4XNCore::storeEvent(const std::shared_ptr<BRQ4XNEvent>& event, std::function<void()> done) {
  store_->storeEvent(event->toJsonString(BRQ4XNEventContext::current(helper_->getEnv())), event->ts, std::move(done));
}

void BRQ4XNCore::decide(const std::shared_ptr<BRQ4XNEvent>& event) {
  const auto reachability = platform::NetworkReachability::reachabilityForInternetConnection();
  const platform::NetworkStatus network = reachability->currentReachabilityStatus();
  // Filled before the network check so that a session event stored offline carries these fields
  // too.
  if (auto* session = dynamic_cast<BRQ4XNSessionEnv*>(event.get())) {
    // What the session event carries is read now, on the task queue.
    session->env = helper_->getEnv();
    session->channel = config().channel();
    session->network = network == platform::ReachableViaWiFi   ? "WIFI"
                       : network == platform::ReachableViaWWAN ? "CellNetwork"
                                                               : "";
    if (auto user = helper_->getUser(*store_)) session->userType = user->userType;
    if (auto holder = BRQ4XNDataConfigHolder::getInstance()) session->cfg = holder->encodedVersions();
  }
  // Offline, the strategy is not consulted: even one that would drop the event stores it, and the
  // period of strategy 5 is not examined.
  if (network == platform::NotReachable) {
    storeEvent(event);
    return;
  }
  int strategy = config().reportStrategy;
  // With smart reporting, Wi-Fi overrides whatever strategy is set. Strategy 4 makes the same
  // choice without that switch: send on Wi-Fi, store otherwise.
  if (config().smartReporting && network == platform::ReachableViaWiFi) strategy = 1;
  if (strategy == 4) strategy = network == platform::ReachableViaWiFi ? 1 : 3;
  switch (strategy) {
    case 1:
      // The answer comes on the uploader's queue, perhaps after the core is gone, hence the weak
      // pointer. Success shows the service can be reached, so the cached events follow; failure
      // puts this event into the store.
      dispatcher_->sendEvent(*event, BRQ4XNEventContext::current(helper_->getEnv()),
                             [weak = weak_from_this(), store = store_, event](bool success) {
                               if (success) {
                                 store->sendCachedEvents(-1);
                               } else if (const auto core = weak.lock()) {
                                 core->storeEvent(event);
                               }
                             });
      break;
    case 2:
      // The count is checked in the completion callback so that it can include this event. With a
      // batch of 30, a count of 29 sends nothing and 30 sends a batch.
      storeEvent(event, [store = store_] {
        const uint32_t batch = config().minBatchReportCount;
        if (store->storedEventCount() >= batch) store->sendCachedEvents(batch);
      });
      break;
    case 3:
    case 6:
      storeEvent(event);
      break;
    case 5: {
      storeEvent(event);
      auto& defaults = platform::UserDefaults::standard();
      const platform::Value sent = defaults.objectForKey(kDataSentDefaultsKey);
      const uint64_t now = nowSeconds();
      // The first event under this strategy sends nothing and only starts the period. After that,
      // 1440 minutes means 86400 seconds must pass; an earlier event returns without moving the
      // stamp. The stamp is kept in the user defaults, so the period runs on across launches, and
      // it moves when sending is requested, whatever the outcome.
      if (!sent.isNull()) {
        if (now - static_cast<uint64_t>(sent.asInt()) < uint64_t(config().sendPeriodMinutes) * 60) return;
        store_->sendCachedEvents(-1);
      }
      defaults.setInteger(kDataSentDefaultsKey, static_cast<int64_t>(now));
      defaults.synchronize();
      break;
    }
    default:
      break;  // unknown strategies drop the event
  }
}

std::shared_ptr<BRQ4XNCore> BRQ4XN::getInstance() {
  // The core must be owned by a shared pointer, or `weak_from_this` in `decide` would yield
  // nothing and failed uploads would not be stored.
  static platform::NeverDestroyed<std::shared_ptr<BRQ4XNCore>> instance(std::make_shared<BRQ4XNCore>(
      BRQ4XNStore::getInstance(), BRQ4XNDispatcher::getInstance(), std::make_shared<BRQ4XNHelper>(BRQ4XNEnv::gather())));
  return *instance;
}

// The key is set before the core is created, as the touch may at once queue a session event.
void BRQ4XN::startWithAppkey(const std::string& appkey) {
  if (!config().statEnable || appkey.empty()) return;
  config().setAppkey(appkey);
  getInstance()->touchSession(false);
}

// The settings go in before the core exists. A stored SDK record with a positive "rs", loaded when
// the core is created, still replaces strategy 5. An `appId` of "123" becomes the key "Ixn123".
void BRQ4XN::start4KXConnect(const std::string& appId) {
  if (!config().statEnable) return;
  config().sendPeriodMinutes = 1440;
  config().reportStrategy = 5;
  config().setChannel("KXConnect");
  startWithAppkey("Ixn" + appId);
}

// Here and in the forwards below, the switch is tested first so that a disabled kit does not
// create the core, its store and its observers.
void BRQ4XN::trackCustomEvent(const std::string& eventId, const platform::Value& args) {
  if (config().statEnable) getInstance()->trackCustomEvent(eventId, args);
}
void BRQ4XN::trackCustomKeyValueEvent(const std::string& eventId, const platform::Value& props) {
  if (config().statEnable) getInstance()->trackCustomKeyValueEvent(eventId, props);
}
void BRQ4XN::trackCustomEventBegin(const std::string& eventId, const platform::Value& args) {
  if (config().statEnable) getInstance()->trackCustomEventBegin(eventId, args);
}
void BRQ4XN::trackCustomEventEnd(const std::string& eventId, const platform::Value& args) {
  if (config().statEnable) getInstance()->trackCustomEventEnd(eventId, args);
}
void BRQ4XN::trackCustomKeyValueEventBegin(const std::string& eventId, const platform::Value& props) {
  if (config().statEnable) getInstance()->trackCustomKeyValueEventBegin(eventId, props);
}
void BRQ4XN::trackCustomKeyValueEventEnd(const std::string& eventId, const platform::Value& props) {
  if (config().statEnable) getInstance()->trackCustomKeyValueEventEnd(eventId, props);
}
void BRQ4XN::reportKX(const std::string& account) {
  if (config().statEnable) getInstance()->reportKX(account);
}
// Acts as a resume: a new session starts only if the timeout or the day has passed, or after
// `stopSession`.
void BRQ4XN::startNewSession() {
  if (config().statEnable) getInstance()->touchSession(true);
}
void BRQ4XN::stopSession() {
  if (config().statEnable) getInstance()->stopSession();
}
