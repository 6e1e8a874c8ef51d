#include "map/view/traffic_data_manager.hpp"

#include <chrono>
#include <condition_variable>
#include <thread>


#include "core/data_traffic_meter.hpp"
#include "core/nsdata_gzip.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/net/network_activity_indicator.hpp"
#include "platform/net/url_connection.hpp"

namespace {

// Traffic replies of a city are some tens of kilobytes; anything far larger is no reply.
constexpr uint64_t kMaximumReplyBytes = 4u << 20;

double mediaTime() { return platform::Clock::current()->monotonicTime(); }

}  // namespace

std::shared_ptr<TrafficDataManager> TrafficDataManager::defaultManager() {
  static std::mutex lock;
  static std::shared_ptr<TrafficDataManager> manager;
  std::lock_guard guard(lock);
  if (!manager) manager = std::make_shared<TrafficDataManager>();
  return manager;
}

void TrafficDataManager::setMap(TrafficMapTarget* map) {
  std::lock_guard guard(mapMutex_);
  map_ = map;
}

void TrafficDataManager::setCommonQueryParameters(std::function<std::string()> parameters) {
  std::lock_guard guard(mutex_);
  commonQueryParameters_ = std::move(parameters);
}

void TrafficDataManager::setFetchReport(std::function<void(bool arrived)> report) {
  std::lock_guard guard(mutex_);
  fetchReport_ = std::move(report);
}

void TrafficDataManager::setOn(bool on) {
  {
    std::lock_guard guard(mutex_);
    on_ = on;
  }
  if (on) {
    reset();
    return;
  }
  std::lock_guard guard(mapMutex_);
  if (map_) map_->clearTrafficData();
}

bool TrafficDataManager::on() const {
  std::lock_guard guard(mutex_);
  return on_;
}

void TrafficDataManager::setForceUpdate(bool force) {
  std::lock_guard guard(mutex_);
  forceUpdate_ = force;
}

void TrafficDataManager::reset() {
  std::lock_guard guard(mutex_);
  countdown_ = 0;
  lastTimestamp_.reset();
  partialRefreshTimes_ = 0;
}

bool TrafficDataManager::isAllRefresh() const {
  std::lock_guard guard(mutex_);
  return !lastTimestamp_;
}

std::optional<std::string> TrafficDataManager::lastTimestamp() const {
  std::lock_guard guard(mutex_);
  return lastTimestamp_;
}

std::string TrafficDataManager::cityName() const {
  std::lock_guard guard(mutex_);
  return cityName_;
}

int TrafficDataManager::countdown() const {
  std::lock_guard guard(mutex_);
  return countdown_;
}

int TrafficDataManager::partialRefreshTimes() const {
  std::lock_guard guard(mutex_);
  return partialRefreshTimes_;
}

// The city follows the map only when it shows a city closely enough (above level 9).
void TrafficDataManager::updateCityName() {
  std::optional<std::string> city;
  platform::performOnMainThread(
      [this, &city] {
        std::lock_guard guard(mapMutex_);
        if (map_ && map_->scale() > 9) city = map_->currentCity();
      },
      true);
  if (!city) return;
  std::lock_guard guard(mutex_);
  cityName_ = *city;
}

bool TrafficDataManager::isCurrentCityHasTrafficData() {
  updateCityName();
  const std::string city = cityName();
  bool has = false;
  withMap([&](TrafficMapTarget& map) { has = map.isCityHasTrafficData(city); });
  return has;
}

void TrafficDataManager::updatePartialRefreshTimes(const platform::Data& data) {
  if (data.size() < 8) return;
  bool full = false;
  {
    std::lock_guard guard(mutex_);
    lastTimestamp_ = std::string(data.begin() + 2, data.begin() + 8);
    full = ++partialRefreshTimes_ > kMaximumPartialRefreshes;
  }
  if (full) reset();
}

std::string TrafficDataManager::requestURL() const {
  std::lock_guard guard(mutex_);
  const std::string common = commonQueryParameters_ ? commonQueryParameters_() : std::string();
  std::string query = "?qt=rtt&s=2&fm=1&c=" + cityName_;
  query += lastTimestamp_ ? "&tp=1&prev=" + *lastTimestamp_ : std::string("&tp=0");
  query += common;
  const std::string url = serverURL(kRouteServiceServerSetting, query);
  return url.empty() ? url : platform::escapeURL(url);
}

std::optional<platform::Data> TrafficDataManager::fetch(const std::string& url) {
  platform::URLRequest request(url);
  request.setTimeoutInterval(kTimeoutSeconds);
  platform::NetworkActivityIndicator::shared().beginActivity();
  auto answer = platform::URLConnection::sendSynchronousRequest(
      request, [this] { return isCancelled(); }, kMaximumReplyBytes);
  platform::NetworkActivityIndicator::shared().endActivity();
  if (!answer.ok()) return std::nullopt;
  const int status = answer->response.statusCode();
  if (status < 200 || status >= 300) return std::nullopt;
  bookUsedDataTraffic(static_cast<int32_t>(answer->data.size()));
  return inflateValue(answer->data, kMaximumReplyBytes * 8);
}

bool TrafficDataManager::withMap(const std::function<void(TrafficMapTarget&)>& use) {
  std::lock_guard guard(mapMutex_);
  if (!map_) return false;
  use(*map_);
  return true;
}

bool TrafficDataManager::pass() {
  updateCityName();
  std::string city;
  bool idle = false;
  {
    std::lock_guard guard(mutex_);
    if (cityName_ != lastCityName_) {
      countdown_ = 0;
      lastTimestamp_.reset();
      partialRefreshTimes_ = 0;
      lastCityName_ = cityName_;
    }
    city = cityName_;
    idle = !on_ || (countdown_ >= 1 && !forceUpdate_) || city.empty();
    if (idle) {
      countdown_ -= 1;
      // After a suspension the time that passed counts off the countdown.
      const int elapsed = static_cast<int>(mediaTime() - startTimeStamp_);
      if (elapsed > kRefreshSeconds) countdown_ -= elapsed;
    } else {
      forceUpdate_ = false;
    }
  }
  if (idle) return true;

  bool hasTraffic = false;
  withMap([&](TrafficMapTarget& map) { hasTraffic = map.isCityHasTrafficData(city); });
  if (hasTraffic) {
    const bool full = isAllRefresh();
    const std::string url = requestURL();
    // The fetch holds no lock: switching traffic off or letting go of the map never waits for it.
    std::optional<platform::Data> data;
    if (!url.empty()) data = fetch(url);
    const bool arrived = data && isDataValid(*data);
    if (arrived) {
      if (on()) withMap([&](TrafficMapTarget& map) { map.setTrafficData(*data, city, full); });
      updatePartialRefreshTimes(*data);
    }
    std::function<void(bool)> report;
    {
      std::lock_guard guard(mutex_);
      report = fetchReport_;
    }
    if (report) report(arrived);
  } else {
    withMap([](TrafficMapTarget& map) { map.clearTrafficData(); });
  }
  std::lock_guard guard(mutex_);
  countdown_ = kRefreshSeconds;
  startTimeStamp_ = mediaTime();
  return false;
}

// One second of the platform clock; a hand-driven clock wakes the loop when it is advanced.
void TrafficDataManager::sleepOneSecond() {
  auto clock = platform::Clock::current();
  const double deadline = clock->monotonicTime() + 1.0;
  std::mutex mutex;
  std::condition_variable changed;
  // On a hand-driven clock the second ends when the clock is moved, and the loop's pass that
  // follows is work the clock waits for (a token taken as the clock passes the deadline, let go
  // once the pass is over): else the clock would race ahead while this thread waits its turn on a
  // loaded machine, and a fetch's answer would land at a different moment on every run.
  auto subscription = clock->subscribeToChanges([&] {
    std::lock_guard guard(mutex);
    if (clock->monotonicTime() >= deadline) {
      std::lock_guard due(dueMutex_);
      if (!duePass_) duePass_ = std::make_unique<platform::WorkInFlight>();
    }
    changed.notify_all();
  });
  std::unique_lock lock(mutex);
  while (!isCancelled() && clock->monotonicTime() < deadline) {
    const double left = deadline - clock->monotonicTime();
    // Cancellation is looked at every 50 ms.
    changed.wait_for(lock, std::chrono::duration<double>(clock->isManual() ? 0.05 : std::min(left, 0.05)));
  }
}

void TrafficDataManager::main() {
  while (!isCancelled()) {
    const bool idle = pass();
    {
      std::lock_guard due(dueMutex_);
      duePass_.reset();
    }
    if (idle) sleepOneSecond();
  }
  std::lock_guard due(dueMutex_);
  duePass_.reset();
}
