/*
 * Runs network speed probes, either over the whole set of configured targets or over targets a
 * caller passes as text, and takes each result through the same steps: note the time, probe,
 * complete, save, report. Full runs are counted per local day. speedTrackCheck loads the stored
 * count and decides whether a run may start, and startSpeedTest raises the count and probes, so
 * the check must come first or a stored count is overwritten. The count is guarded by lock_ and
 * the settings by settingsLock_, which is taken inside lock_ and not the other way round.
 */
#include "analytics/speed/speed_track_handler.hpp"

#include <cmath>
#include <optional>

#include "analytics/ana_local_data_record_interface.hpp"
#include "analytics/ana_local_day.hpp"
#include "analytics/ana_log.hpp"
#include "analytics/ana_process_exit.hpp"
#include "analytics/ana_model.hpp"
#include "analytics/ana_network_util.hpp"
#include "analytics/events/analytics_event_module.hpp"
#include "analytics/events/event_record_handler.hpp"
#include "analytics/net/ana_network_handler_base.hpp"
#include "analytics/speed/analytics_speed_module.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/user_defaults.hpp"

namespace {

// The mutex guards the pointer to the shared handler, not the handler's own state, which has its
// own locks.
struct TrackShared {
  std::mutex mutex;
  std::shared_ptr<SpeedTrackHandler> handler;
};

TrackShared& trackShared() {
  static platform::NeverDestroyed<TrackShared> instance;
  return *instance;
}

// Empty parts are kept, so callers can check the number of parts: "a::b" gives "a", "" and "b",
// and a text without the separator gives one part.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    // For the last part end is npos, and the length npos - start still reaches past the end, so
    // substr takes all that remains.
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

// The integer value of a text as the SDK reads it: leading blanks, a sign and digits; 0 otherwise.
long long integerValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // Stops once the value has passed 2^40, before the next multiplication could overflow. Such a
    // result is merely large and not the number in the text. A text like " -42x" stops at the x
    // and gives -42.
    if (value > (1LL << 40)) break;
  }
  return negative ? -value : value;
}

std::string unescaped(const std::string& text) {
  // A text whose escapes cannot be decoded is used as it stands.
  return platform::replacingPercentEscapes(text, platform::TextEncoding::UTF8).value_or(text);
}

bool eventModuleOn() { return AnalyticsEventModule::sharedInstance()->isEnabled(); }

void reportTraffic(const std::string& name, int64_t elapse, int up, int down, double timeBase) {
  const auto recorder = AnaNetworkHandlerBase::netFlowRecorder();
  // The recorder is optional. Without one the traffic goes unreported and the probe's result is
  // not affected.
  if (!recorder) return;
  recorder->onNetFlowHappened(name, "OK", static_cast<long>(elapse), AnaNetworkUtil::activeWLAN(), up, down, timeBase);
}

// How a value that is not a string shows in the log.
std::string describe(const platform::Value& value) {
  if (value.isNull()) return "(null)";
  if (value.isArray()) return "array";
  if (value.isDictionary()) return "dictionary";
  return value.asString(std::to_string(value.asInt(0)));
}

// Hands each string of a caller's list to probe; logs what is not a string. False for an empty list.
template <typename Probe>
bool forEachText(const platform::Value& list, const char* listName, const Probe& probe) {
  // An empty list is the one case that returns false. True therefore says that the list had
  // elements, not that a probe ran or succeeded.
  if (list.size() == 0) {
    AnaLog::line(std::string("ERROR: No ") + listName);
    return false;
  }
  for (const auto& element : list.asArray()) {
    if (!element.isString()) {
      AnaLog::line("ERROR: parameter is not a string of " + describe(element));
      continue;
    }
    probe(element.asString());
  }
  return true;
}

// The port part of a caller's target, when it is at least 1.
std::optional<long long> validPort(const std::string& part, const std::string& text) {
  // A text without leading digits reads as 0 and is refused here together with 0 and negative
  // numbers.
  const long long port = integerValue(part);
  if (port >= 1) return port;
  AnaLog::line("ERROR: parameter is not valid,port must > 0 but is " + std::to_string(static_cast<int>(port)) + " " +
               text);
  return std::nullopt;
}

// Runs one probe a caller asked for, stores its result and reports it as the named event.
template <typename Test, typename Params>
void probeAndRecord(const std::string& text, const std::string& kind, const char* event, const Test& test,
                    const Params& params) {
  // Taken before the probe, so the result carries the time at which the test began.
  const double base = SpeedTrackHandler::testTimeBase();
  platform::Error error;
  const auto result = test(&error);
  // An error does not end the handling. A connect timeout, for example, yields both an error and a
  // result, and that result is still saved and reported as a failure.
  if (error.code != 0 || !error.description.empty()) {
    AnaLog::line("ERROR: got an error when test " + kind + " " + text + " -- " + error.description);
  }
  if (!result) {
    AnaLog::line("ERROR: pfailed got " + kind + "speed test result for " + text);
    return;
  }
  const auto elapse = static_cast<int32_t>(result->getTestElapse());
  // Must come before saving, because it fills in the time, the apn and the addresses that are
  // stored with the result.
  SpeedTrackHandler::completeResult(*result, base);
  AnaLocalDataRecordInterface::sharedInstance().saveObject(result);
  if (eventModuleOn()) {
    EventRecordHandler::getDefaultHandler()->recordUserEventAndUpload(event, result->resultCode == 0, elapse,
                                                                      result->netFlowUsed, params(*result));
  }
}

}  // namespace

std::shared_ptr<SpeedTrackHandler> SpeedTrackHandler::getDefaultHandler() {
  // Looking and creating happen under one lock, so threads that arrive together get the same
  // handler.
  std::lock_guard lock(trackShared().mutex);
  if (!trackShared().handler) trackShared().handler = std::make_shared<SpeedTrackHandler>();
  return trackShared().handler;
}

void SpeedTrackHandler::resetForTesting() {
  std::lock_guard lock(trackShared().mutex);
  // Delayed calls are registered under the handler's address, so they are cancelled while the
  // handler still exists.
  if (trackShared().handler) platform::RunLoop::main().cancelPerforms(trackShared().handler.get());
  trackShared().handler.reset();
}

// The caller gets shared ownership of a constant source, so a run can go on with it after
// setSpeedsource has put another in its place.
std::shared_ptr<const NSSpeedMonitorSource> SpeedTrackHandler::speedsource() const {
  std::lock_guard lock(settingsLock_);
  return speedsource_;
}

void SpeedTrackHandler::setSpeedsource(std::shared_ptr<const NSSpeedMonitorSource> source) {
  // Not under the run's lock: a replacement takes effect with the next run.
  std::lock_guard lock(settingsLock_);
  speedsource_ = std::move(source);
}

int SpeedTrackHandler::maxDaySpeedTrackCount() const {
  std::lock_guard lock(settingsLock_);
  return maxDaySpeedTrackCount_;
}

// -1 lifts the limit. With 0 the check refuses every run, since a count of 0 is not below 0.
void SpeedTrackHandler::setMaxDaySpeedTrackCount(int count) {
  std::lock_guard lock(settingsLock_);
  maxDaySpeedTrackCount_ = count;
}

int SpeedTrackHandler::daySpeedTrackcount() const {
  // A run holds this lock until it ends, so a call made meanwhile waits for the whole run.
  std::lock_guard lock(lock_);
  return daySpeedTrackcount_;
}

void SpeedTrackHandler::setTracker(std::shared_ptr<AnalyticsNetSpeedTest> tracker) {
  std::lock_guard lock(settingsLock_);
  tracker_ = std::move(tracker);
}

double SpeedTrackHandler::testTimeBase() {
  const AnaModelFields model = AnaModel::getDefualtAnaModel()->snapshot();
  double base = platform::Clock::current()->wallTime();
  if (model.gotServerTime) base += static_cast<double>(model.serverTimeDelta);
  return base;
}

void SpeedTrackHandler::completeResult(AnalyticsPersistObject& result, double timeBase) {
  const AnaModelFields model = AnaModel::getDefualtAnaModel()->snapshot();
  // The fraction is cut before scaling, so the time is in milliseconds but on a full second:
  // 1234.9 becomes 1234000.
  const int64_t testTime = static_cast<int64_t>(std::trunc(timeBase)) * 1000;
  result.setTime(testTime);
  // An unknown gateway leaves srcIp untouched, so no empty address is written over it.
  const std::optional<std::string> gateway =
      model.gatewayIP.empty() ? std::nullopt : std::optional<std::string>(model.gatewayIP);
  if (auto* ip = dynamic_cast<NSIPMonitor*>(&result)) {
    ip->testTime = testTime;
    if (gateway) ip->srcIp = gateway;
    ip->apn = model.apn;
  } else if (auto* domain = dynamic_cast<NSDomainMonitor*>(&result)) {
    // Host results arrive here too, because they derive from the domain result, and so get the
    // same fields.
    domain->testTime = testTime;
    if (gateway) domain->srcIp = gateway;
    domain->apn = model.apn;
    domain->dnsServerIp = AnaNetworkUtil::getDNSServerIP();
  }
}

bool SpeedTrackHandler::speedTrackCheck() {
  if (!AnalyticsSpeedModule::sharedInstance()->isEnabled()) return false;
  if (!AnaNetworkUtil::networkAvaliable()) {
    AnaLog::line("ERROR: speed track check:net work not avaliable");
    return false;
  }
  const auto source = speedsource();
  // Host targets alone do not let a run start, but a run that does start probes them as well.
  if (!source || (source->ipList.empty() && source->domainList.empty())) {
    AnaLog::line("ERROR: no speed source");
    return false;
  }
  // Waits for a run in progress, so the decision is made on the count that run has already raised.
  std::lock_guard lock(lock_);
  if (!countLoaded_) {
    // Locks lock_ again on the same thread, which works because the mutex is recursive.
    // persistSpeedCountData relies on the same thing during a run.
    loadSpeedCountData();
    countLoaded_ = true;
  }
  // A count of an earlier day does not hold: a process that found today's maximum reached runs
  // again from the next local day, whether or not a run of its own armed the midnight reset.
  if (const std::string today = ana::localDayText(); !dayStr_.empty() && today != dayStr_) {
    dayStr_ = today;
    daySpeedTrackcount_ = 0;
  }
  const int maximum = maxDaySpeedTrackCount();
  // The check does not raise the count. With a maximum of 3, a count of 2 lets a run start; that
  // run makes it 3, and the next check refuses.
  if (maximum == -1 || daySpeedTrackcount_ < maximum) return true;
  AnaLog::line("WARN: maxDaySpeedTrackCount reached, will not start speed track again");
  return false;
}

void SpeedTrackHandler::startSpeedTest() {
  // Held until the last probe is done, so two runs never overlap on one handler.
  std::lock_guard lock(lock_);
  std::shared_ptr<AnalyticsNetSpeedTest> tracker;
  {
    // Only the pointer is copied under this lock. It is free again before probing, so the settings
    // can be changed during a run without changing that run.
    std::lock_guard settings(settingsLock_);
    tracker = tracker_;
  }
  const auto source = speedsource();
  if (!tracker) {
    AnaLog::line("ERROR: speed test tracker not set");
    return;
  }
  if (!source) {
    AnaLog::line("ERROR: testSrc is nil");
    return;
  }
  if (!AnaNetworkUtil::networkAvaliable()) {
    AnaLog::line("ERROR: speed track check:net work not avaliable");
    return;
  }
  const int maximum = maxDaySpeedTrackCount();
  // Without a maximum, runs are neither counted nor stored.
  if (maximum != -1) {
    const std::string today = ana::localDayText();
    if (today == dayStr_) {
      ++daySpeedTrackcount_;
    } else {
      dayStr_ = today;
      // The first run of a new day counts itself, so the count starts at 1 and not at 0.
      daySpeedTrackcount_ = 1;
    }
    // Stored before the first probe, so a run still counts when the process ends in the middle of
    // it.
    persistSpeedCountData();
    if (daySpeedTrackcount_ >= maximum) {
      AnaLog::line("WARN: maxDaySpeedTrackCount reached, will not start speed track again");
      // The weak handle keeps the pending reset from holding the handler alive. If the handler is
      // gone by then, nothing is armed.
      const std::weak_ptr<SpeedTrackHandler> weak = getDefaultHandler();
      ana::armAtNextLocalMidnight([weak](double seconds) {
        if (const auto handler = weak.lock()) handler->initResetDaySpeedTrackTimer(seconds);
      });
    }
  }

  int probes = 0;
  // One counter serves all three groups of targets: with 60 IP and 50 domain targets, the domain
  // group stops after 40 and the host targets are not reached. The exit flag is read before each
  // probe, so a probe under way is finished first.
  const auto beforeProbe = [&probes] {
    if (AnaProcessExit::exiting()) return false;
    if (probes < kMaxProbesPerRun) return ++probes, true;
    AnaLog::line("WARN: reach max speed test count " + std::to_string(kMaxProbesPerRun) + ", will stop");
    return false;
  };
  // Returns false only when beforeProbe refuses, not when a probe fails. A target that yields no
  // result is skipped but has already used up one of the probes.
  const auto run = [&](const auto& targets, const auto& test, const char* kind, const auto& trafficName) {
    for (const auto& target : targets) {
      if (!beforeProbe()) return false;
      const double base = testTimeBase();
      platform::Error error;
      const auto result = test(target, &error);
      if (error.code != 0 || !error.description.empty()) {
        AnaLog::line(std::string("ERROR: SPEED_ERR:") + kind + error.description);
      }
      if (!result) continue;
      completeResult(*result, base);
      AnaLocalDataRecordInterface::sharedInstance().saveObject(result);
      // A probe that counted no bytes, such as one whose connect failed, is saved but not reported
      // as traffic.
      if (result->netFlowUsed > 0) {
        reportTraffic(trafficName(target), result->getTestElapse(), result->upFlow, result->downFlow, base);
      }
    }
    return true;
  };
  const auto urlOf = [](const auto& target) { return target.url.value_or(""); };
  if (!run(
          source->ipList, [&](const NSIPSource& t, platform::Error* e) { return tracker->testIPConnection(t, e); },
          " error test ip ",
          [](const NSIPSource& t) { return t.ip.value_or("") + ":" + std::to_string(t.port); })) {
    // The probe limit and the exit flag hold for the remaining groups too, so a refusal here ends
    // the whole run.
    return;
  }
  if (!run(
          source->domainList,
          [&](const NSDomainSource& t, platform::Error* e) { return tracker->testDomainConnection(t, e); },
          "error test domain ", urlOf)) {
    return;
  }
  run(
      source->hostList, [&](const NSHostSource& t, platform::Error* e) { return tracker->testHostConnection(t, e); },
      "error test host ", urlOf);
}

// Takes no handler lock, so it can proceed beside a full run, and it leaves the day's count alone.
// The domain and host variants work the same way.
bool SpeedTrackHandler::testSpeedIp(const platform::Value& list) {
  return forEachText(list, "ipList", [](const std::string& text) {
    const auto parts = split(text, ':');
    // Exactly one colon is accepted. An address that contains colons itself splits into more parts
    // and is refused.
    if (parts.size() != 2) {
      AnaLog::line("ERROR: parameter is not valid,shoudl be ip:port but is " + text);
      return;
    }
    const auto port = validPort(parts[1], text);
    if (!port) return;
    const NSIPSource source = NSIPSource::initWithIP(parts[0], static_cast<int32_t>(*port));
    probeAndRecord(
        text, "ip", "hmw_ipSpeed",
        [&](platform::Error* error) { return UrlSpeedTracker::sharedInstance()->testIPConnection(source, error); },
        [](const NSIPMonitor& result) { return result.createSpeedIpEventParams(); });
  });
}

bool SpeedTrackHandler::testSpeedDomain(const platform::Value& list) {
  return forEachText(list, "domainList", [](const std::string& text) {
    NSDomainSource source;
    // The text is passed on whole. A malformed URL is found by the tracker, which returns a result
    // together with an error, so it is still stored.
    source.url = text;
    probeAndRecord(
        text, "domain", "hmw_domainSpeed",
        [&](platform::Error* error) { return UrlSpeedTracker::sharedInstance()->testDomainConnection(source, error); },
        [](const NSDomainMonitor& result) { return result.createSpeedDomainEventParams(); });
  });
}

bool SpeedTrackHandler::testSpeedHost(const platform::Value& list) {
  return forEachText(list, "hostList", [](const std::string& text) {
    // Semicolons separate the parts because the host part is a URL and contains colons of its own.
    const auto parts = split(text, ';');
    if (parts.size() != 4) {
      AnaLog::line("ERROR: parameter is not valid,shoudl be host:ip:port:url but is " + text);
      return;
    }
    const auto port = validPort(parts[2], text);
    if (!port) return;
    NSHostSource source;
    // Decoded only after the split, so a semicolon inside the host or URL can be written as %3B
    // without being taken for a separator.
    source.host = unescaped(parts[0]);
    source.ip = parts[1];
    source.port = *port;
    source.url = unescaped(parts[3]);
    probeAndRecord(
        text, "host", "hmw_hostSpeed",
        [&](platform::Error* error) { return UrlSpeedTracker::sharedInstance()->testHostConnection(source, error); },
        [](const NSHostMonitor& result) { return result.createHostIpEventParams(); });
  });
}

bool SpeedTrackHandler::loadSpeedCountData() {
  std::lock_guard lock(lock_);
  // Set even when nothing is stored, since speedTrackCheck compares against this day to notice
  // that a new one has begun.
  dayStr_ = ana::localDayText();
  auto& defaults = platform::UserDefaults::standard();
  if (const auto stored = defaults.stringForKey(kCountDayKey)) {
    // A count stored for another day is deleted, and the count in memory stays as it is, which is
    // 0 for a new handler.
    if (*stored == dayStr_) {
      daySpeedTrackcount_ = static_cast<int>(defaults.doubleForKey(kCountValueKey));
    } else {
      defaults.removeObject(kCountDayKey);
      defaults.removeObject(kCountValueKey);
      defaults.synchronize();
    }
  }
  return true;
}

bool SpeedTrackHandler::persistSpeedCountData() {
  std::lock_guard lock(lock_);
  // Without a day the count could not be matched on loading, so nothing is written, and this is
  // not treated as a failure.
  if (dayStr_.empty()) return true;
  auto& defaults = platform::UserDefaults::standard();
  defaults.setObject(kCountDayKey, platform::Value(dayStr_));
  if (daySpeedTrackcount_ > 0) defaults.setDouble(kCountValueKey, daySpeedTrackcount_);
  defaults.synchronize();
  return true;
}

void SpeedTrackHandler::initResetDaySpeedTrackTimer(double seconds) {
  const std::weak_ptr<SpeedTrackHandler> weak = getDefaultHandler();
  // Registered under this, the key by which resetForTesting cancels it. The closure itself owns
  // nothing and does nothing once the handler is gone.
  platform::RunLoop::main().performAfterDelay(this, seconds, [weak] {
    if (const auto handler = weak.lock()) handler->resetDaySpeedTrackSwitch();
  });
}

void SpeedTrackHandler::resetDaySpeedTrackSwitch() {
  std::lock_guard lock(lock_);
  // Only the count in memory changes. The day and the stored values are brought up to date by the
  // next counted run.
  daySpeedTrackcount_ = 0;
}
