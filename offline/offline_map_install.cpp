// Installation, deletion, the rescan of installed data files and the engine's cache clean-up of
// OfflineMapDataManager.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>

#include "core/gv_zip_file.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/string_format.hpp"

namespace fs = std::filesystem;

namespace {

// Names that look like city data but are the engine's configuration.
bool isEngineConfiguration(const std::string& name) { return name == "mapconfig.dat" || name == "rttcfg.dat"; }

std::vector<std::string> namesInFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

// Holds the engine off its data while files are replaced, then drops the blocks it cached from
// the old files. The engine's cache is guarded by the same lock, so it is cleared once the lock is
// let go (clearing it while holding the lock would wait for ever).
class EngineLock {
 public:
  explicit EngineLock(OfflineMapEngineAccess* engine) : engine_(engine) {
    if (engine_) engine_->lockEngine();
  }
  ~EngineLock() {
    if (!engine_) return;
    engine_->unlockEngine();
    engine_->clearCache();
  }
  EngineLock(const EngineLock&) = delete;
  EngineLock& operator=(const EngineLock&) = delete;

 private:
  OfflineMapEngineAccess* engine_;
};

}  // namespace

void OfflineMapDataManager::onFinishedReceive(const OfflineFinishedSender& sender, int32_t totalLength) {
  const auto* downloader = std::get_if<std::shared_ptr<OfflineMapDataDownloader>>(&sender);
  if (!downloader || !*downloader) return;
  if (totalLength <= kInstallAtOnceBytes) {
    unzipDownloadFile(*downloader);
    return;
  }
  platform::NotificationCenter::defaultCenter().post(GVShowOfflineDataInstallNotification);
  std::weak_ptr<OfflineMapDataDownloader> weak = *downloader;
  pendingInstalls_.push_back(platform::RunLoop::main().performAfterDelay(this, kInstallDelaySeconds, [this, weak] {
    if (auto pending = weak.lock()) unzipDownloadFile(pending);
  }));
}

bool OfflineMapDataManager::packageSizeIsAnnounced(const CityData& city) const {
  // The update information gives the size in KiB; a package of another size is not the one
  // announced (a truncated or wrong file).
  return city.displaySize() <= 0 || city.totalSize() / 1024 == city.displaySize();
}

namespace {

fs::path stagingFolder(const std::string& downloadDirectory) { return fs::path(downloadDirectory) / ".installing"; }
// Present while a whole extraction is being moved into place; holds the package's file name.
fs::path readyMarker(const std::string& downloadDirectory) {
  return fs::path(downloadDirectory) / ".installing.ready";
}

}  // namespace

bool OfflineMapDataManager::moveStagedFiles() {
  const fs::path staging = stagingFolder(paths_.downloadDirectory);
  std::vector<std::string> names = namesInFolder(staging.string());
  // The city files carry the version the rescan reads: they go last, so files of two versions
  // side by side never pass for the new one.
  std::stable_partition(names.begin(), names.end(), [](const std::string& name) {
    return fs::path(name).extension() != ".dat";
  });
  platform::createDirectory(paths_.mapDataDirectory).ok();
  // The staged files are already on the disk (the extraction synced them) and the ready marker
  // keeps this step going after a kill or a power cut: the renames need one flush of the data
  // folder at the end, before the marker goes, not one each.
  for (const std::string& name : names) {
    const fs::path from = staging / name, to = fs::path(paths_.mapDataDirectory) / name;
    std::error_code error;
    if (!fs::is_regular_file(from, error)) continue;  // what else a killed extraction left goes with the folder
    if (::rename(from.c_str(), to.c_str()) != 0) {
      platform::logf(platform::LogLevel::Error, "offline", "cannot move %s into place (errno %d)", name.c_str(), errno);
      return false;
    }
    if (installMoveHook_) installMoveHook_(name);
  }
  const int folder = ::open(paths_.mapDataDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = folder >= 0 && ::fsync(folder) == 0;
  if (folder >= 0) ::close(folder);
  if (!synced) {
    platform::log(platform::LogLevel::Error, "offline", "cannot flush the map data folder");
    return false;
  }
  return true;
}

bool OfflineMapDataManager::installPackage(const std::string& package) {
  const fs::path staging = stagingFolder(paths_.downloadDirectory);
  const fs::path marker = readyMarker(paths_.downloadDirectory);
  std::error_code error;
  fs::remove(marker, error);
  fs::remove_all(staging, error);
  if (!platform::createDirectory(staging).ok()) return false;
  GVZipFile zip(package);
  bool whole = zip.extract(staging.string());
  whole = whole && !namesInFolder(staging.string()).empty();
  whole = whole && platform::writeFileAtomically(marker, fs::path(package).filename().string()).ok();
  if (!whole) {
    fs::remove_all(staging, error);
    return false;
  }
  // From here the install only goes forward: a move that fails leaves the marker, and the next
  // start moves the rest.
  if (!moveStagedFiles()) return false;
  platform::removeItem(package).ok();
  fs::remove_all(staging, error);
  fs::remove(marker, error);
  return true;
}

bool OfflineMapDataManager::finishInterruptedInstall() {
  if (!hasFiles_) return false;
  const fs::path staging = stagingFolder(paths_.downloadDirectory);
  const fs::path marker = readyMarker(paths_.downloadDirectory);
  std::error_code error;
  if (!fs::exists(marker, error)) {
    // Killed while extracting: the package is still whole and is installed again when its
    // download is next finished.
    fs::remove_all(staging, error);
    return false;
  }
  if (!moveStagedFiles()) return false;
  const auto named = platform::readFile(marker);
  if (named.ok()) {
    const std::string name(reinterpret_cast<const char*>(named.value().data()), named.value().size());
    // Only a file name in the download folder, whatever the marker holds.
    if (!name.empty() && fs::path(name).filename().string() == name && name != "." && name != "..") {
      fs::remove(fs::path(paths_.downloadDirectory) / name, error);
    }
  }
  fs::remove_all(staging, error);
  fs::remove(marker, error);
  platform::log(platform::LogLevel::Info, "offline", "finished an install that was cut short");
  return true;
}

bool OfflineMapDataManager::unzipDownloadFile(const std::shared_ptr<OfflineMapDataDownloader>& downloader) {
  platform::assertMainThread("OfflineMapDataManager::unzipDownloadFile");
  const std::shared_ptr<CityData> city = downloader->city();
  const std::string package = downloader->tempLocalFile();
  bool installed = false;
  if (packageSizeIsAnnounced(*city) && city->totalSize() > 0) {
    EngineLock lock(engine_.get());
    installed = installPackage(package);
  }
  if (installed) {
    city->setCurState(OfflineCityStateInstalled);
    city->setIsDataReadyForUse(true);
    platform::removeItem(package).ok();
    saveToArchive();
    synchronizeCitysStateFromIdxFiles();
    updateProvinceInfoOfCity(city);
    forgetDownloader(downloader);
    if (auto delegate = delegate_.lock()) delegate->onFinishedReceive(city, 0);
  } else {
    accumulate(kOfflineUnzipErrorStatisticsKey);
    if (city->downloadedSize() < city->totalSize()) {
      city->setCurState(OfflineCityStatePaused);
    } else {
      // The whole file arrived and is no good package: nothing in it is worth resuming.
      city->setCurState(OfflineCityStateNotDownloaded);
      city->setDownloadedSize(0);
      city->setTotalSize(0);
      platform::removeItem(package).ok();
    }
    saveToArchive();
    forgetDownloader(downloader);
    if (auto delegate = delegate_.lock()) delegate->onReceiveError(city, std::nullopt);
  }
  stopSpeedCheckWhenIdle();
  return installed;
}

bool OfflineMapDataManager::deleteIfProvince(const std::shared_ptr<CityData>& city) {
  std::vector<std::shared_ptr<CityData>> cities;
  {
    std::lock_guard lock(tableMutex_);
    for (const auto& province : provinceList_) {
      if (!province->cityList().empty() && province->cityList().front() == city) {
        cities.assign(province->cityList().begin() + 1, province->cityList().end());
        break;
      }
    }
    if (cities.empty()) {
      const bool isEntry = std::any_of(provinceList_.begin(), provinceList_.end(), [&](const auto& province) {
        return !province->cityList().empty() && province->cityList().front() == city;
      });
      if (!isEntry) return false;
    }
  }
  for (const auto& member : cities) deleteCityData(member);
  return true;
}

bool OfflineMapDataManager::deleteCityData(const std::shared_ptr<CityData>& city) {
  std::lock_guard lock(taskMutex_);
  if (!city->isDataReadyForUse()) return true;
  deleteIfProvince(city);
  city->setCurState(OfflineCityStateNotDownloaded);
  city->setIsDataReadyForUse(false);
  city->setDownloadedSize(0);
  city->setTotalSize(0);
  saveToArchive();
  updateProvinceInfoOfCity(city);
  // The files go while the engine is held off them, so it cannot reopen one half-removed.
  EngineLock engine(engine_.get());
  const std::string data = platform::stringWithFormat("%@/%@.dat", {paths_.mapDataDirectory, city->spelling()});
  if (!platform::removeItem(data).ok()) return false;
  const std::string index = platform::stringWithFormat("%@/%@.idx", {paths_.mapDataDirectory, city->spelling()});
  return platform::removeItem(index).ok();
}

int32_t OfflineMapDataManager::readVersionFromIndexFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  uint8_t header[8];
  const ssize_t read = ::pread(fd, header, sizeof header, 0);
  ::close(fd);
  if (read != static_cast<ssize_t>(sizeof header)) return 0;
  if (header[3] == 'N') return 0;  // the engine's own cache file
  return header[4];
}

void OfflineMapDataManager::synchronizeCitysStateFromIdxFiles() {
  for (const std::string& name : namesInFolder(paths_.mapDataDirectory)) {
    const fs::path path(name);
    if (path.extension() != ".dat" || isEngineConfiguration(name)) continue;
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::shared_ptr<CityData> city = searchCityWithName(stem);
    if (!city) continue;
    const int32_t version = readVersionFromIndexFile(paths_.mapDataDirectory + "/" + name);
    if (version > city->version() ||
        (version == city->version() && version != 0 && city->curState() != OfflineCityStateInstalled)) {
      city->setVersion(version);
      city->setCurState(OfflineCityStateInstalled);
      city->setIsDataReadyForUse(true);
    }
  }
}

std::vector<std::string> OfflineMapDataManager::filesToDelete() const {
  std::set<std::string> keep = {"china.dat", "mapconfig.dat", "rttcfg.dat"};
  if (engine_) {
    if (const auto current = engine_->currentCity()) {
      if (const auto city = findCityByName(*current)) keep.insert(city->spelling() + ".dat");
    }
  }
  forEachRecord([&](const std::shared_ptr<CityData>& city) {
    const int32_t state = city->curState();
    if (city->isDataReadyForUse() || state == OfflineCityStateDownloading || state == OfflineCityStatePaused) {
      keep.insert(city->spelling() + ".dat");
    }
    return true;
  });
  std::vector<std::string> names;
  for (std::string& name : namesInFolder(paths_.mapDataDirectory)) {
    if (!keep.contains(name)) names.push_back(std::move(name));
  }
  return names;
}

void OfflineMapDataManager::deleteCacheData() const {
  for (const std::string& name : filesToDelete()) {
    std::error_code error;
    fs::remove(fs::path(paths_.mapDataDirectory) / name, error);
  }
}

uint64_t OfflineMapDataManager::calcCacheDataSize() const {
  uint64_t total = 0;
  for (const std::string& name : filesToDelete()) {
    std::error_code error;
    const auto size = fs::file_size(fs::path(paths_.mapDataDirectory) / name, error);
    if (!error) total += size;
  }
  return total;
}
