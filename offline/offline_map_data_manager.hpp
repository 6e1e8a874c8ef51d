#pragma once
// The offline-map manager: the table of provinces and cities with their download states
// ("citydata.archive"), one downloader per unfinished city download, the installation of
// finished packages into the map data, deletion, the rescan of installed data files, the engine's
// cache clean-up, the package servers ("offlineMapData.dat") and the update check. It is also where
// the whole application keeps its network flags and counts the bytes it spends on cellular
// networks, and it warns once when offline packages arrive too slowly.
//
// Threads: the flags may be read from any thread and are written on the main thread. The traffic
// counters take the manager's lock, so the downloaders of every subsystem book traffic from their
// own threads. findCityByName and the cache clean-up may run on other threads (they only read the
// table, under its lock); everything else belongs to the main thread.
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
#include <vector>

#include "core/data_traffic_meter.hpp"
#include "core/gv_connection_item.hpp"
#include "core/gv_scoped_requester.hpp"
#include "offline/city_data.hpp"
#include "offline/offline_config_channel.hpp"
#include "offline/offline_map_data_downloader.hpp"
#include "offline/offline_map_engine_access.hpp"
#include "offline/offline_notifications.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/value.hpp"

// User-defaults keys of the traffic counters (bytes, as doubles) and of the counters' month.
inline constexpr std::string_view kUsedDataTrafficKey = "usedDataTraffic";
inline constexpr std::string_view kSavedDataTrafficKey = "savedDataTraffic";
inline constexpr std::string_view kUsedDataTrafficInThisMonthKey = "usedDataTrafficInThisMonth";
inline constexpr std::string_view kSavedDataTrafficInThisMonthKey = "savedDataTrafficInThisMonth";
inline constexpr std::string_view kDataTrafficMonthKey = "thisMonth";

// Posted (no object) before a large package is unpacked, so the main screen shows its waiting
// indicator while the main thread is busy.
inline constexpr std::string_view GVShowOfflineDataInstallNotification = "GVShowOfflineDataInstallNotification";
// User-defaults keys of the update check.
inline constexpr std::string_view kOfflineCityVersionKey = "KOfflineCityVersion";
inline constexpr std::string_view kHaveUpdateOfCityKey = "HaveUpdateOfCity";
inline constexpr std::string_view kHaveUpdatedSizeInfoOfCitysKey = "HaveUpdatedSizeInfoOfCitys";
// Statistics keys and the badge chain of newer city packages.
inline constexpr std::string_view kOfflineCityCountStatisticsKey = "I_OL_CY_NU";
inline constexpr std::string_view kOfflineUnzipErrorStatisticsKey = "I_OL_UZ_ER";
inline constexpr std::string_view GVBadgeChainOfflineCity = "GVBadgeChainOfflineCity";
// The connection command of the update-information query.
inline constexpr int32_t kOfflineCityDataVersionCommand = 217;

// The shared instance is the data traffic meter that core's downloaders book with.
class OfflineMapDataManager final : public DataTrafficMeter, public OfflineDownloadDelegate {
 public:
  // Where the manager keeps its files: the archives and partial downloads, the engine's map data
  // (where packages are installed), and the server settings.
  struct Paths {
    std::string downloadDirectory;
    std::string mapDataDirectory;
    std::string userDirectory;
  };
  // Packages up to this size are installed at once; larger ones after the waiting indicator.
  static constexpr int32_t kInstallAtOnceBytes = 4'194'304;
  static constexpr double kInstallDelaySeconds = 0.5;

  // Length of one speed-check window, and the bytes that must arrive within it.
  static constexpr double kNetSpeedWindowSeconds = 120.0;
  static constexpr int32_t kNetSpeedMinimumBytes = 122'880;

  static std::shared_ptr<OfflineMapDataManager> defaultManager();

  // Without paths: the network flags and traffic counters only (no table, no files).
  OfflineMapDataManager();
  // Loads the table (or builds it), rescans the installed data and reads the server settings.
  explicit OfflineMapDataManager(Paths paths);
  ~OfflineMapDataManager() override;
  OfflineMapDataManager(const OfflineMapDataManager&) = delete;
  OfflineMapDataManager& operator=(const OfflineMapDataManager&) = delete;

  // Network flags, NO until the application's network-status handler reports.
  bool is3GNetwork() const { return is3GNetwork_.load(); }
  void setIs3GNetwork(bool value) { is3GNetwork_.store(value); }
  bool is3GNetworkState() const { return is3GNetwork(); }
  bool is3GNetworkState(const std::shared_ptr<CityData>&) override { return is3GNetwork(); }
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
  void setDelegate(std::weak_ptr<OfflineDownloadDelegate> delegate);

  // ---- The city table.
  const Paths& paths() const { return paths_; }
  ProvinceList provinceList() const;
  std::string cityFilePath() const;
  std::string dataFilePath() const;
  // The first record, province entries included, named `name` or `name` without every "市".
  std::shared_ptr<CityData> findCityByName(std::string_view name) const;
  // The first record whose spelling is exactly `spelling`.
  std::shared_ptr<CityData> searchCityWithName(std::string_view spelling) const;
  void generateArchiveData();
  void pushProvince(int32_t ID, std::string name, std::string spelling, std::string shortSpelling,
                    std::optional<std::string> postCode);
  void pushCity(int32_t ID, std::string name, std::string spelling, std::string shortSpelling,
                std::optional<std::string> postCode);
  void loadFromArchive();
  bool saveToArchive();

  // ---- Download tasks.
  void startTask(const std::shared_ptr<CityData>& city);
  void pauseTask(const std::shared_ptr<CityData>& city);
  void cancelTask(const std::shared_ptr<CityData>& city);
  void pauseAllTasks();
  void restoreAllTask();
  void restoreTask(const std::shared_ptr<CityData>& city);
  std::vector<std::shared_ptr<OfflineMapDataDownloader>> downloadTasks() const;
  // Rolls the province of the city up (every province when none); whether one was found.
  bool updateProvinceInfoOfCity(const std::shared_ptr<CityData>& city);
  void reloadCityData();
  // The cellular-download question: answer it with alertViewClickedButtonAtIndex.
  static constexpr int kAlertCancelButtonIndex = 0;
  void alertViewClickedButtonAtIndex(int buttonIndex);
  std::shared_ptr<CityData> cityWaiting3GPermit() const { return cityWaiting3GPermit_; }
  // Shows the question (title, message, cancel and other button titles); the default shows the
  // system alert.
  using CellularPromptPresenter = std::function<void(const std::string& title, const std::string& message,
                                                     const std::string& cancelTitle, const std::string& otherTitle)>;
  void setCellularPromptPresenter(CellularPromptPresenter presenter);
  void networkRequestStarted();
  void networkRequestStopped();

  // The downloaders' delegate.
  std::string getServer(int32_t index) override;
  std::optional<std::string> getUpdateDate(const std::shared_ptr<CityData>& city) override;
  std::string getVersion(const std::shared_ptr<CityData>& city) override;
  void sendGetUpdateInfo() override;
  bool processPrompt3GConnecting(const std::shared_ptr<CityData>& city) override;
  void refreshUI(const std::shared_ptr<CityData>& city) override;
  void onStartReceive(const std::shared_ptr<CityData>& city) override;
  void onReceiveData(const std::shared_ptr<CityData>& city, platform::ByteView data) override;
  void onFinishedReceive(const OfflineFinishedSender& sender, int32_t totalLength) override;
  void onReceiveError(const std::shared_ptr<CityData>& city, const std::optional<platform::Error>& error) override;

  // ---- Installation, deletion, rescan and the engine's cache.
  void setEngineAccess(std::shared_ptr<OfflineMapEngineAccess> engine);
  // Installs a finished package; whether it was installed.
  bool unzipDownloadFile(const std::shared_ptr<OfflineMapDataDownloader>& downloader);
  bool deleteCityData(const std::shared_ptr<CityData>& city);
  bool deleteIfProvince(const std::shared_ptr<CityData>& city);
  void synchronizeCitysStateFromIdxFiles();
  static int32_t readVersionFromIndexFile(const std::string& path);
  std::vector<std::string> filesToDelete() const;
  void deleteCacheData() const;
  uint64_t calcCacheDataSize() const;

  // ---- Package servers, versions and the update check.
  const platform::Value& dictionary() const { return dictionary_; }
  void updateOfflineConfig(const platform::Value& answer);
  void queryCityDataVersion();
  void setConfigData(platform::ByteView bytes, int32_t version);
  void updateCityData(std::string_view text);
  int32_t availableUpdateCityNum() const;
  bool isGettingVersion() const { return isGettingVersion_; }
  int32_t version() const { return version_; }
  void setConfigChannel(std::shared_ptr<OfflineConfigChannel> channel);

  // Hooks to the neighbours: statistics counts, the badge chain of newer packages, the SMS
  // service numbers of location sharing.
  void setStatisticsCounter(std::function<void(std::string_view key, int64_t count)> counter);
  void setBadgeChainSwitch(std::function<void(std::string_view chain)> turnOn);
  void setServiceNumberHandler(std::function<void(const platform::Value& numbers)> handler);

  // The random numbers of the estimates (tests make them repeatable).
  void setRandomSourceForTesting(std::function<uint32_t()> source);
  // Called with each file's name once an install has moved it into place (crash-point tests end
  // the process there).
  void setInstallMoveHookForTesting(std::function<void(const std::string& name)> hook);

 private:
  class VersionQuery;
  class CellularAlert;

  void accumulate(std::string_view key, int64_t count = 1);
  void loadServerSettings();
  void rollUpProvince(ProvinceData& province);
  void forgetDownloader(const std::shared_ptr<OfflineMapDataDownloader>& downloader);
  void stopSpeedCheckWhenIdle();
  bool anyDownloaderDownloading() const;
  void versionQueryDidFinish(const std::shared_ptr<GVConnectionItem>& item);
  // Extracts the package into a folder beside the map data, then moves every file into place;
  // nothing moves unless every entry was whole. Once the extraction is whole a marker names the
  // package, so a start after a kill among the moves finishes them (finishInterruptedInstall)
  // rather than leave a mix of versions, and the package goes before the marker does.
  bool installPackage(const std::string& package);
  // Moves what is left in the staging folder into place; true when nothing is left.
  bool moveStagedFiles();
  // At start: completes an install that was killed after its extraction, or drops the staging
  // folder of one killed before; true when an install was completed.
  bool finishInterruptedInstall();
  bool packageSizeIsAnnounced(const CityData& city) const;
  void discardPartialDownload(const std::shared_ptr<CityData>& city);
  // Every record of every province, province entries included, in list order, under the table's
  // lock, until the visitor answers false.
  void forEachRecord(const std::function<bool(const std::shared_ptr<CityData>&)>& visit) const;

  Paths paths_;
  bool hasFiles_ = false;
  mutable std::recursive_mutex tableMutex_;
  ProvinceList provinceList_;
  mutable std::recursive_mutex taskMutex_;
  std::vector<std::shared_ptr<OfflineMapDataDownloader>> downloadTask_;
  std::weak_ptr<OfflineDownloadDelegate> delegate_;
  std::shared_ptr<CityData> cityWaiting3GPermit_;
  CellularPromptPresenter cellularPrompt_;
  std::shared_ptr<CellularAlert> cellularAlert_;
  std::mutex theTaskMutex_;
  std::shared_ptr<OfflineMapEngineAccess> engine_;
  std::vector<platform::PerformHandle> pendingInstalls_;

  platform::Value dictionary_;
  bool isGettingVersion_ = false;
  int32_t version_ = 0;
  platform::Data configData_;
  double lastUpdateTime_ = 0;
  int32_t availableNum_ = 0;
  std::shared_ptr<OfflineConfigChannel> configChannel_;
  std::shared_ptr<VersionQuery> versionQuery_;

  std::function<void(std::string_view, int64_t)> statisticsCounter_;
  std::function<void(std::string_view)> badgeChainSwitch_;
  std::function<void(const platform::Value&)> serviceNumberHandler_;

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
  std::function<void(const std::string&)> installMoveHook_;
  std::mt19937 generator_{std::random_device{}()};
};
