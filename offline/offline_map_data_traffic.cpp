// The cellular traffic counters and the per-city saved-traffic estimate of OfflineMapDataManager.
#include <cstdio>

#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/date_format.hpp"
#include "platform/foundation/user_defaults.hpp"

namespace {

// The year is part of the text, so the same month a year later still counts as a new one.
std::string currentMonth() { return platform::formatDate(platform::Clock::current()->date(), "yyyy-MM"); }

}  // namespace

void OfflineMapDataManager::addUsedDataTraffic(int32_t bytes) {
  addDataTraffic(kUsedDataTrafficKey, kUsedDataTrafficInThisMonthKey, bytes);
}

void OfflineMapDataManager::addSavedDataTraffic(int32_t bytes) {
  addDataTraffic(kSavedDataTrafficKey, kSavedDataTrafficInThisMonthKey, bytes);
}

void OfflineMapDataManager::addDataTraffic(std::string_view totalKey, std::string_view monthKey, int32_t bytes) {
  // Bytes that arrive off the cellular network are dropped before the lock is taken.
  if (!is3GNetwork()) return;
  std::lock_guard lock(trafficMutex_);
  auto& defaults = platform::UserDefaults::standard();
  defaults.setDouble(totalKey, defaults.doubleForKey(totalKey) + bytes);
  // The month figure is read before the sum is stored, so a change of month clears the old figures
  // first: 500 bytes as the first of a new month store 500, not last month's total plus 500.
  defaults.setDouble(monthKey, dataTrafficInThisMonthLocked(monthKey) + bytes);
}

double OfflineMapDataManager::dataTrafficInThisMonth(std::string_view key) {
  std::lock_guard lock(trafficMutex_);
  return dataTrafficInThisMonthLocked(key);
}

// The caller must hold trafficMutex_. That mutex is not recursive, so addDataTraffic comes here
// instead of calling dataTrafficInThisMonth, which would lock it a second time.
double OfflineMapDataManager::dataTrafficInThisMonthLocked(std::string_view key) {
  auto& defaults = platform::UserDefaults::standard();
  const std::string month = currentMonth();
  if (defaults.stringForKey(kDataTrafficMonthKey) == month) return defaults.doubleForKey(key);
  // One stored month serves both figures, so both are cleared whichever key was asked for;
  // otherwise the other would carry its old bytes into the new month. Even a plain read can
  // therefore write.
  defaults.setObject(kDataTrafficMonthKey, platform::Value(month));
  defaults.setDouble(kUsedDataTrafficInThisMonthKey, 0);
  defaults.setDouble(kSavedDataTrafficInThisMonthKey, 0);
  return 0;
}

void OfflineMapDataManager::resetDataTraffic() {
  dataTrafficDictionary_.clear();
  // The emptied budgets are archived before trafficMutex_ is taken, so the saver never runs under
  // that lock.
  if (archiveSaver_) archiveSaver_();
  std::lock_guard lock(trafficMutex_);
  auto& defaults = platform::UserDefaults::standard();
  for (auto key : {kUsedDataTrafficKey, kSavedDataTrafficKey, kUsedDataTrafficInThisMonthKey,
                   kSavedDataTrafficInThisMonthKey}) {
    defaults.setDouble(key, 0);
  }
  defaults.synchronize();
}

std::string OfflineMapDataManager::usedDataTraffic() {
  std::lock_guard lock(trafficMutex_);
  return formatDataSize(platform::UserDefaults::standard().doubleForKey(kUsedDataTrafficKey));
}

std::string OfflineMapDataManager::savedDataTraffic() {
  std::lock_guard lock(trafficMutex_);
  return formatDataSize(platform::UserDefaults::standard().doubleForKey(kSavedDataTrafficKey));
}

std::string OfflineMapDataManager::usedDataTrafficInThisMonth() {
  // Takes no lock itself, as the call does; in a new month it yields "0B".
  return formatDataSize(dataTrafficInThisMonth(kUsedDataTrafficInThisMonthKey));
}

std::string OfflineMapDataManager::savedDataTrafficInThisMonth() {
  return formatDataSize(dataTrafficInThisMonth(kSavedDataTrafficInThisMonthKey));
}

std::string OfflineMapDataManager::formatDataSize(double bytes) {
  struct Unit {
    double size;
    const char* format;
  };
  static constexpr Unit kUnits[] = {
      {1099511627776.0, "%.0lfT"}, {1073741824.0, "%.0lfG"}, {1048576.0, "%.0lfM"}, {1024.0, "%.0lfK"}};
  char text[64];
  // Units run from largest to smallest and the first that fits wins. The unit is chosen before
  // rounding, so 1,048,575 bytes stay below the M limit and come out as "1024K".
  for (const Unit& unit : kUnits) {
    if (bytes >= unit.size) {
      std::snprintf(text, sizeof text, unit.format, bytes / unit.size);
      return text;
    }
  }
  std::snprintf(text, sizeof text, "%.0lfB", bytes);
  return text;
}

void OfflineMapDataManager::setCurrentCityNameProvider(std::function<std::optional<std::string>()> provider) {
  currentCityName_ = std::move(provider);
}

void OfflineMapDataManager::setCityDisplaySizeLookup(
    std::function<std::optional<int64_t>(const std::string& name)> lookup) {
  cityDisplaySize_ = std::move(lookup);
}

std::map<std::string, int64_t> OfflineMapDataManager::dataTrafficDictionary() const { return dataTrafficDictionary_; }

void OfflineMapDataManager::setDataTrafficDictionary(std::map<std::string, int64_t> budgets) {
  dataTrafficDictionary_ = std::move(budgets);
}

void OfflineMapDataManager::setArchiveSaver(std::function<void()> saver) { archiveSaver_ = std::move(saver); }

void OfflineMapDataManager::addSavedDataTrafficInCurrentCity() {
  // The network is checked here as well as in addDataTraffic; otherwise the city's budget would
  // shrink off cellular while nothing was counted as saved.
  if (!is3GNetwork() || !currentCityName_) return;
  const std::optional<std::string> city = currentCityName_();
  if (!city || city->empty()) return;
  auto budget = dataTrafficDictionary_.find(*city);
  if (budget == dataTrafficDictionary_.end()) {
    const std::optional<int64_t> displaySize = cityDisplaySize_ ? cityDisplaySize_(*city) : std::nullopt;
    // No budget is stored for an unknown or zero size, so a later call asks again.
    if (!displaySize || *displaySize == 0) return;
    // The factor lies between 4.6 and about 5.07. A city of 1000 KiB with a random remainder of 0
    // gets 1000 * 1024 * 4.6 = 4,710,400 bytes.
    const double factor = static_cast<double>(nextRandom() % 47) / 97.0 + 4.6;
    const auto amount = static_cast<int64_t>(static_cast<double>(*displaySize) * 1024.0 * factor);
    budget = dataTrafficDictionary_.insert_or_assign(*city, amount).first;
  }
  // A spent budget stays in the table, which keeps the city from being given a fresh one. The
  // share is not capped by what is left, so the last one can take the budget below zero; hence the
  // test for <= 0.
  if (budget->second <= 0) return;
  const int32_t share = static_cast<int32_t>(nextRandom() % 11311);
  budget->second -= share;
  addSavedDataTraffic(share);
}
