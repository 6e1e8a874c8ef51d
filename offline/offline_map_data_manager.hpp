#pragma once
// The offline-map manager. It is also where the whole application keeps its network flags and
// counts the bytes it spends on cellular networks, and it warns once when offline packages arrive
// too slowly.
//
// Threads: the flags may be read from any thread and are written on the main thread. The traffic
// counters take the manager's lock, so the downloaders of every subsystem book traffic from their
// own threads. The speed check and the per-city budgets belong to the main thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "core/data_traffic_meter.hpp"
#include "platform/foundation/run_loop.hpp"

// User-defaults keys of the traffic counters (bytes, as doubles) and of the counters' month.
inline constexpr std::string_view kUsedDataTrafficKey = "usedDataTraffic";
inline constexpr std::string_view kSavedDataTrafficKey = "savedDataTraffic";
inline constexpr std::string_view kUsedDataTrafficInThisMonthKey = "usedDataTrafficInThisMonth";
inline constexpr std::string_view kSavedDataTrafficInThisMonthKey = "savedDataTrafficInThisMonth";
inline constexpr std::string_view kDataTrafficMonthKey = "thisMonth";

// What the manager tells the offline list screen.
class IViewNotification {
 public:
  virtual ~IViewNotification() = default;
  // Offline packages arrived slower than 120 KiB in two minutes.
  virtual void onWarningNetSpeedIsSlowly() {}
};

// The shared instance is the data traffic meter that core's downloaders book with.
class OfflineMapDataManager final : public DataTrafficMeter {
 public:
  // Length of one speed-check window, and the bytes that must arrive within it.
  static constexpr double kNetSpeedWindowSeconds = 120.0;
  static constexpr int32_t kNetSpeedMinimumBytes = 122'880;

  static std::shared_ptr<OfflineMapDataManager> defaultManager();

  OfflineMapDataManager();
  ~OfflineMapDataManager();
  OfflineMapDataManager(const OfflineMapDataManager&) = delete;
  OfflineMapDataManager& operator=(const OfflineMapDataManager&) = delete;

  // Network flags, NO until the application's network-status handler reports.
  bool is3GNetwork() const { return is3GNetwork_.load(); }
  void setIs3GNetwork(bool value) { is3GNetwork_.store(value); }
  bool is3GNetworkState() const { return is3GNetwork(); }
  bool is3GPermitted() const { return is3GPermitted_.load(); }
  void setIs3GPermitted(bool value) { is3GPermitted_.store(value); }
  bool isNotReachable() const { return isNotReachable_.load(); }
  void setIsNotReachable(bool value) { isNotReachable_.store(value); }

  // Traffic counters; bytes received while not on a cellular network are not counted.
  void addUsedDataTraffic(int32_t bytes) override;
  void addSavedDataTraffic(int32_t bytes) override;
  // The month figure stored under `key`; the first touch in a new month clears both month figures.
  double dataTrafficInThisMonth(std::string_view key);
  void resetDataTraffic();
  std::string usedDataTraffic();
  std::string savedDataTraffic();
  std::string usedDataTrafficInThisMonth();
  std::string savedDataTrafficInThisMonth();
  static std::string formatDataSize(double bytes);

  // The estimate of what the offline data of the current city saved: each call moves a random
  // share (below 11,311 bytes) of the city's budget to the saved counters.
  void addSavedDataTrafficInCurrentCity();
  // Where the estimate learns the map's current city name and a city's package size in KiB
  // (nothing for an unknown city). Set by the map view and the city table.
  void setCurrentCityNameProvider(std::function<std::optional<std::string>()> provider);
  void setCityDisplaySizeLookup(std::function<std::optional<int64_t>(const std::string& name)> lookup);
  // The saved-traffic budget of each city, by name.
  std::map<std::string, int64_t> dataTrafficDictionary() const;
  void setDataTrafficDictionary(std::map<std::string, int64_t> budgets);
  // Called after the budgets changed, so the owner of the manager's archive saves it.
  void setArchiveSaver(std::function<void()> saver);

  // Download speed check (main thread).
  void startCalculateNetSpeed();
  void plusLengthOfCalNetSpeed(int32_t bytes);
  void calculateNetSpeed();
  void cancelCalculateNetSpeed();
  void restartCalculateNetSpeed();
  bool isCalculatingNetSpeed() const { return calNetDataTotalSize_ != -1 && !isCalculatedNetSpeed_; }
  bool isCalculatedNetSpeed() const { return isCalculatedNetSpeed_; }
  // YES only while a measurement runs and some package is downloading.
  bool isDownloading() const;
  // Tells whether any package download is in the downloading state; set by the downloaders.
  void setDownloadingProbe(std::function<bool()> probe);
  // The list screen; not retained.
  void setViewDelegate(std::weak_ptr<IViewNotification> delegate);

  // The random numbers of the estimates (tests make them repeatable).
  void setRandomSourceForTesting(std::function<uint32_t()> source);

 private:
  void addDataTraffic(std::string_view totalKey, std::string_view monthKey, int32_t bytes);
  double dataTrafficInThisMonthLocked(std::string_view key);
  uint32_t nextRandom();

  std::atomic<bool> is3GNetwork_{false};
  std::atomic<bool> is3GPermitted_{false};
  std::atomic<bool> isNotReachable_{false};

  // Guards the read-modify-write of the counters in the user defaults.
  mutable std::mutex trafficMutex_;

  std::map<std::string, int64_t> dataTrafficDictionary_;
  std::function<std::optional<std::string>()> currentCityName_;
  std::function<std::optional<int64_t>(const std::string&)> cityDisplaySize_;
  std::function<void()> archiveSaver_;

  int32_t calNetDataTotalSize_ = -1;
  bool isCalculatedNetSpeed_ = false;
  platform::PerformHandle calculateNetSpeedPerform_;
  std::function<bool()> downloadingProbe_;
  std::weak_ptr<IViewNotification> viewDelegate_;

  std::function<uint32_t()> randomSource_;
  std::mt19937 generator_{std::random_device{}()};
};
