// The download tasks of OfflineMapDataManager: starting, pausing, cancelling and restoring city
// downloads, the cellular-download question, the province roll-up and the downloaders' delegate.
#include <algorithm>
#include <vector>

#include "core/net_state.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/ui/alert_view.hpp"

namespace {

constexpr std::string_view kCellularAlertTitle = "城市地图下载";
constexpr std::string_view kCellularAlertMessage = "您正在使用2G/3G网络，下载地图会消耗流量，确定继续下载吗？";
constexpr std::string_view kCellularAlertCancel = "取消";
constexpr std::string_view kCellularAlertOther = "确定";

}  // namespace

// The system alert of the cellular-download question, answering to the manager.
class OfflineMapDataManager::CellularAlert : public platform::AlertViewDelegate {
 public:
  explicit CellularAlert(OfflineMapDataManager& manager) : manager_(manager) {}
  void alertViewClickedButtonAtIndex(platform::AlertView&, int buttonIndex) override {
    manager_.alertViewClickedButtonAtIndex(buttonIndex);
  }
  std::shared_ptr<platform::AlertView> view;

 private:
  OfflineMapDataManager& manager_;
};

// Hands out a copy taken under the lock, so a caller can walk it while tasks come and go; the
// downloaders themselves are shared.
std::vector<std::shared_ptr<OfflineMapDataDownloader>> OfflineMapDataManager::downloadTasks() const {
  std::lock_guard lock(taskMutex_);
  return downloadTask_;
}

bool OfflineMapDataManager::anyDownloaderDownloading() const {
  std::lock_guard lock(taskMutex_);
  return std::any_of(downloadTask_.begin(), downloadTask_.end(), [](const auto& downloader) {
    return downloader->city()->curState() == OfflineCityStateDownloading;
  });
}

// With no window open isDownloading() is already false and the cancel changes nothing. With one
// open, the window closes only when the probe reports no download, so pausing one city leaves the
// check running for the others.
void OfflineMapDataManager::stopSpeedCheckWhenIdle() {
  if (!isDownloading()) cancelCalculateNetSpeed();
}

// Keeps one downloader per city: a listed one goes on, otherwise a new one is made. When the
// cellular question comes up the call ends early, and a consenting answer calls it again with the
// same city.
void OfflineMapDataManager::startTask(const std::shared_ptr<CityData>& city) {
  platform::assertMainThread("OfflineMapDataManager::startTask");
  if (!city) return;
  std::lock_guard lock(taskMutex_);
  // This call locks taskMutex_ again on the same thread, so the mutex has to stay recursive.
  if (processPrompt3GConnecting(city)) return;
  // Opened before the download starts, because bytes that arrive without a window are not counted.
  if (!isCalculatedNetSpeed()) startCalculateNetSpeed();
  for (const std::shared_ptr<OfflineMapDataDownloader>& task : downloadTask_) {
    if (task->city() != city) continue;
    const int32_t state = city->curState();
    if (state == OfflineCityStateDownloading || state == OfflineCityStateInstalled) return;
    // Paused, failed, or sent back to 1 by a newer version: the one downloader of the city goes
    // on, so that no two of them write the same partial file. It is held here while it starts:
    // a start that ends at once takes it off the task list.
    const std::shared_ptr<OfflineMapDataDownloader> downloader = task;
    downloader->start();
    saveToArchive();
    return;
  }
  auto downloader = OfflineMapDataDownloader::create(city, this, paths_.downloadDirectory);
  // Listed before the start, so that a start that ends at once finds an entry to take off; the
  // local pointer keeps the downloader alive meanwhile.
  downloadTask_.push_back(downloader);
  downloader->start();
}

// The paused downloader stays on the list, where startTask finds it and goes on with it. The inner
// block gives the task lock back before the speed check is looked at.
void OfflineMapDataManager::pauseTask(const std::shared_ptr<CityData>& city) {
  {
    std::lock_guard lock(taskMutex_);
    for (const auto& downloader : downloadTask_) {
      if (downloader->city() == city) {
        downloader->pause();
        break;
      }
    }
  }
  stopSpeedCheckWhenIdle();
}

void OfflineMapDataManager::cancelTask(const std::shared_ptr<CityData>& city) {
  {
    std::lock_guard lock(taskMutex_);
    auto found = std::find_if(downloadTask_.begin(), downloadTask_.end(),
                              [&](const auto& downloader) { return downloader->city() == city; });
    if (found != downloadTask_.end()) {
      (*found)->cancel();
      (*found)->clearDelegate();
      downloadTask_.erase(found);
    }
    // Reset even when no downloader was listed, so the city must not be null.
    city->setCurState(OfflineCityStateNotDownloaded);
    city->setDownloadedSize(0);
    city->setTotalSize(0);
  }
  stopSpeedCheckWhenIdle();
}

void OfflineMapDataManager::pauseAllTasks() {
  {
    std::lock_guard lock(taskMutex_);
    for (const auto& downloader : downloadTask_) downloader->pause();
  }
  stopSpeedCheckWhenIdle();
}

void OfflineMapDataManager::restoreAllTask() {
  // Gathered under the table lock, restored outside it: restoring takes the task lock, and the
  // task side takes the table lock while holding its own (startTask saves the table), so holding
  // both here would take them in the opposite order.
  std::vector<std::shared_ptr<CityData>> waiting;
  forEachRecord([&](const std::shared_ptr<CityData>& city) {
    const int32_t state = city->curState();
    if (state == OfflineCityStateDownloading || state == OfflineCityStatePaused) waiting.push_back(city);
    return true;
  });
  for (const auto& city : waiting) restoreTask(city);
}

// Adds a downloader without looking for one already listed, so it must not be called for a city
// that has one; startTask would only ever reach the first.
void OfflineMapDataManager::restoreTask(const std::shared_ptr<CityData>& city) {
  std::lock_guard lock(taskMutex_);
  auto downloader = OfflineMapDataDownloader::create(city, this, paths_.downloadDirectory);
  downloadTask_.push_back(downloader);
  // The list shows the progress a killed download really kept.
  downloader->lineUpWithPartialFile();
  // A paused city is only listed here and waits for startTask.
  if (city->curState() == OfflineCityStateDownloading) downloader->start();
}

// Takes the downloader off without touching its city's state or sizes, unlike cancelTask. One that
// is no longer listed is ignored, so a second call does no harm.
void OfflineMapDataManager::forgetDownloader(const std::shared_ptr<OfflineMapDataDownloader>& downloader) {
  std::lock_guard lock(taskMutex_);
  auto found = std::find(downloadTask_.begin(), downloadTask_.end(), downloader);
  if (found == downloadTask_.end()) return;
  (*found)->clearDelegate();
  downloadTask_.erase(found);
}

// The first element of the list is the province's own entry and the rest are its cities, so the
// loop starts at 1 and a list without cities is left alone. Cities at versions 12, 10 and 11 give
// the entry version 10. Repeating the call with unchanged cities changes nothing.
void OfflineMapDataManager::rollUpProvince(ProvinceData& province) {
  auto& list = province.cityList();
  if (list.size() < 2) return;
  CityData& entry = *list.front();
  bool allInstalled = true;
  bool allReady = true;
  // The starting value is also the highest version the entry can get.
  int32_t minVersion = 999;
  for (size_t i = 1; i < list.size(); ++i) {
    allInstalled = allInstalled && list[i]->curState() == OfflineCityStateInstalled;
    allReady = allReady && list[i]->isDataReadyForUse();
    minVersion = std::min(minVersion, list[i]->version());
  }
  bool changed = false;
  if (allInstalled) {
    if (entry.curState() != OfflineCityStateInstalled) {
      entry.setCurState(OfflineCityStateInstalled);
      changed = true;
    }
  } else if (entry.curState() < OfflineCityStateNotDownloaded || entry.curState() > OfflineCityStatePaused) {
    entry.setCurState(OfflineCityStateNotDownloaded);
    changed = true;
  }
  if (entry.isDataReadyForUse() != allReady) {
    entry.setIsDataReadyForUse(allReady);
    changed = true;
  }
  // The sizes are cleared only along with a real change, so an unchanged entry keeps its progress.
  if (minVersion != entry.version() || changed) {
    entry.setVersion(minVersion);
    entry.setDownloadedSize(0);
    entry.setTotalSize(0);
  }
}

// A null city rolls up every province; otherwise only the city's own, and false means that none
// matched. updateCityData calls this with tableMutex_ already held, so that mutex has to be
// recursive too.
bool OfflineMapDataManager::updateProvinceInfoOfCity(const std::shared_ptr<CityData>& city) {
  std::lock_guard lock(tableMutex_);
  bool found = false;
  for (const auto& province : provinceList_) {
    if (city && province->ID() != city->provinceID()) continue;
    rollUpProvince(*province);
    found = true;
    if (city) break;
  }
  return found;
}

void OfflineMapDataManager::reloadCityData() {
  // The roll-up reads the cities' states, so they must be brought up to date first.
  synchronizeCitysStateFromIdxFiles();
  updateProvinceInfoOfCity(nullptr);
}

bool OfflineMapDataManager::processPrompt3GConnecting(const std::shared_ptr<CityData>& city) {
  if (!city) return false;
  std::lock_guard lock(taskMutex_);
  if (!is3GNetwork() || is3GPermitted() || cityWaiting3GPermit_) return false;
  // Kept until the answer, which has to reach alertViewClickedButtonAtIndex whether the presenter
  // or the system alert asked: the city is handed on and cleared there.
  cityWaiting3GPermit_ = city;
  if (cellularPrompt_) {
    cellularPrompt_(std::string(kCellularAlertTitle), std::string(kCellularAlertMessage),
                    std::string(kCellularAlertCancel), std::string(kCellularAlertOther));
  } else {
    cellularAlert_ = std::make_shared<CellularAlert>(*this);
    cellularAlert_->view = std::make_shared<platform::AlertView>(
        std::string(kCellularAlertTitle), std::string(kCellularAlertMessage), cellularAlert_,
        std::string(kCellularAlertCancel), std::vector<std::string>{std::string(kCellularAlertOther)});
    cellularAlert_->view->show();
  }
  return true;
}

void OfflineMapDataManager::setCellularPromptPresenter(CellularPromptPresenter presenter) {
  cellularPrompt_ = std::move(presenter);
}

void OfflineMapDataManager::alertViewClickedButtonAtIndex(int buttonIndex) {
  const std::shared_ptr<CityData> city = cityWaiting3GPermit_;
  if (buttonIndex != kAlertCancelButtonIndex && city) {
    // The permission must be set before startTask, which passes through processPrompt3GConnecting
    // again and would otherwise ask a second time.
    setIs3GPermitted(true);
    cityWaiting3GPermit_.reset();
    startTask(city);
    refreshUI(city);
  }
  cityWaiting3GPermit_.reset();
  cellularAlert_.reset();
}

void OfflineMapDataManager::networkRequestStarted() {
  std::lock_guard lock(theTaskMutex_);
  NetStateBeginActivity();
}

void OfflineMapDataManager::networkRequestStopped() {
  std::lock_guard lock(theTaskMutex_);
  NetStateEndActivity();
}

// IDs below 1001 answer with their own version, the others with the sum over the province's
// cities, leaving out its entry. Versions 10, 12 and 11 give "33", and one city moving to 13 gives
// "34", although the minimum that rollUpProvince takes stays 10. A total below 1 gives an empty
// text.
std::string OfflineMapDataManager::getVersion(const std::shared_ptr<CityData>& city) {
  if (!city) return {};
  if (city->ID() < 1001) return city->version() >= 1 ? std::to_string(city->version()) : std::string();
  std::lock_guard lock(tableMutex_);
  for (const auto& province : provinceList_) {
    if (province->ID() != city->provinceID()) continue;
    int64_t sum = 0;
    const auto& list = province->cityList();
    for (size_t i = 1; i < list.size(); ++i) sum += list[i]->version();
    return sum >= 1 ? std::to_string(sum) : std::string();
  }
  return {};
}

void OfflineMapDataManager::refreshUI(const std::shared_ptr<CityData>& city) {
  if (auto delegate = delegate_.lock()) delegate->refreshUI(city);
}

void OfflineMapDataManager::onStartReceive(const std::shared_ptr<CityData>& city) {
  city->setCurState(OfflineCityStateDownloading);
  // The first range of a package: its size is known from here on. Keep it, so that a restart
  // resumes the partial file (later ranges change nothing worth a write).
  if (city->totalSize() > 0 && city->downloadedSize() == 0) saveToArchive();
  if (auto delegate = delegate_.lock()) delegate->onStartReceive(city);
}

void OfflineMapDataManager::onReceiveData(const std::shared_ptr<CityData>& city, platform::ByteView data) {
  city->setCurState(OfflineCityStateDownloading);
  if (auto delegate = delegate_.lock()) delegate->onReceiveData(city, data);
  plusLengthOfCalNetSpeed(static_cast<int32_t>(data.size()));
}

void OfflineMapDataManager::onReceiveError(const std::shared_ptr<CityData>& city,
                                           const std::optional<platform::Error>& error) {
  // Clears the mark a failed update query leaves behind, so that sendGetUpdateInfo can ask again.
  isGettingVersion_ = false;
  saveToArchive();
  if (auto delegate = delegate_.lock()) delegate->onReceiveError(city, error);
  // Other cities may still be loading, so the window closes only when none is.
  stopSpeedCheckWhenIdle();
}
