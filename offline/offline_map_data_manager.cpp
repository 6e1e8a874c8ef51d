/*
 * Builds the shared offline-map manager, stores the hooks its neighbours plug in and takes it down
 * again. The constructor with paths wires the saved-traffic estimate to the engine and the city
 * table through lambdas, then brings the table in line with the files on disk. Those lambdas and
 * the delayed installs hold a bare this, so the destructor cancels outstanding work. Statistics
 * and random source are optional: accumulate and nextRandom cope without them.
 */
#include "offline/offline_map_data_manager.hpp"

#include "core/gv_connection_pool.hpp"
#include "core/gv_file_manager.hpp"
#include "platform/foundation/never_destroyed.hpp"

std::shared_ptr<OfflineMapDataManager> OfflineMapDataManager::defaultManager() {
  static platform::NeverDestroyed<std::shared_ptr<OfflineMapDataManager>> instance([] {
    const auto files = GVFileManager::defaultManager();
    // The folders must exist before the constructor below, which already loads and may save the
    // archive.
    GVFileManager::makeDirectoryExist(files->downloadDirectory());
    GVFileManager::makeDirectoryExist(files->userDirectory());
    auto manager = std::make_shared<OfflineMapDataManager>(
        Paths{files->downloadDirectory(), files->versionDirectory(), files->userDirectory()});
    setDataTrafficMeter(manager);
    return manager;
  }());
  return *instance;
}

OfflineMapDataManager::OfflineMapDataManager() {
  setDownloadingProbe([this] { return anyDownloaderDownloading(); });
}

OfflineMapDataManager::OfflineMapDataManager(Paths paths) : paths_(std::move(paths)), hasFiles_(true) {
  setDownloadingProbe([this] { return anyDownloaderDownloading(); });
  // The saved-traffic estimate learns the current city from the map and its size from the table,
  // and its budgets are kept in this manager's archive.
  setCurrentCityNameProvider([this]() -> std::optional<std::string> { return engine_ ? engine_->currentCity() : std::nullopt; });
  setCityDisplaySizeLookup([this](const std::string& name) -> std::optional<int64_t> {
    const auto city = findCityByName(name);
    if (!city) return std::nullopt;
    return city->displaySize();
  });
  setArchiveSaver([this] { saveToArchive(); });
  // The order matters: the rescan looks cities up in the loaded table, and an install cut short
  // must have its files in place before their versions are read. The states it changed are then
  // saved.
  loadFromArchive();
  const bool completed = finishInterruptedInstall();
  synchronizeCitysStateFromIdxFiles();
  if (completed) saveToArchive();
  updateProvinceInfoOfCity(nullptr);
  // -1 means that no speed measurement is running; isCalculatingNetSpeed tests for it.
  calNetDataTotalSize_ = -1;
  loadServerSettings();
}

OfflineMapDataManager::~OfflineMapDataManager() {
  versionQuery_.reset();  // leaves the connection pool
  for (auto& handle : pendingInstalls_) handle.cancel();
  std::lock_guard lock(taskMutex_);
  for (const auto& downloader : downloadTask_) {
    // Cleared before cancelling, so that a report caused by the cancellation cannot reach a
    // manager being destroyed.
    downloader->clearDelegate();
    downloader->cancel();
  }
  calculateNetSpeedPerform_.cancel();
}

void OfflineMapDataManager::setRandomSourceForTesting(std::function<uint32_t()> source) {
  randomSource_ = std::move(source);
}

void OfflineMapDataManager::setInstallMoveHookForTesting(std::function<void(const std::string& name)> hook) {
  installMoveHook_ = std::move(hook);
}

uint32_t OfflineMapDataManager::nextRandom() {
  if (randomSource_) return randomSource_();
  return static_cast<uint32_t>(generator_());
}

void OfflineMapDataManager::setDelegate(std::weak_ptr<OfflineDownloadDelegate> delegate) {
  // Copied here and moved from only on the next line; the other order would leave the view
  // delegate empty.
  viewDelegate_ = delegate;
  delegate_ = std::move(delegate);
}

void OfflineMapDataManager::setEngineAccess(std::shared_ptr<OfflineMapEngineAccess> engine) { engine_ = std::move(engine); }

void OfflineMapDataManager::setConfigChannel(std::shared_ptr<OfflineConfigChannel> channel) {
  configChannel_ = std::move(channel);
}

void OfflineMapDataManager::setStatisticsCounter(std::function<void(std::string_view, int64_t)> counter) {
  statisticsCounter_ = std::move(counter);
}

void OfflineMapDataManager::setBadgeChainSwitch(std::function<void(std::string_view)> turnOn) {
  badgeChainSwitch_ = std::move(turnOn);
}

void OfflineMapDataManager::setServiceNumberHandler(std::function<void(const platform::Value&)> handler) {
  serviceNumberHandler_ = std::move(handler);
}

void OfflineMapDataManager::accumulate(std::string_view key, int64_t count) {
  if (statisticsCounter_) statisticsCounter_(key, count);
}
