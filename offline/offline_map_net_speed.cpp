// The download speed check of OfflineMapDataManager: a 120 s window that must bring 122,880
// bytes, else the list screen warns once.
#include <cstdint>

#include "offline/offline_map_data_manager.hpp"

// A count of -1 means no window is open and 0 or more is the running total, so a call during an
// open window changes nothing and several downloads share one timer.
void OfflineMapDataManager::startCalculateNetSpeed() {
  if (calNetDataTotalSize_ != -1) return;
  calNetDataTotalSize_ = 0;
  calculateNetSpeedPerform_ =
      platform::RunLoop::main().performAfterDelay(this, kNetSpeedWindowSeconds, [this] { calculateNetSpeed(); });
}

void OfflineMapDataManager::plusLengthOfCalNetSpeed(int32_t bytes) {
  // Bytes outside a window are dropped. Shutting out -1 and negative lengths also keeps the
  // subtraction below within int32_t.
  if (calNetDataTotalSize_ == -1 || bytes <= 0) return;
  // The count only needs to reach the threshold; saturate instead of wrapping.
  calNetDataTotalSize_ = bytes > INT32_MAX - calNetDataTotalSize_ ? INT32_MAX : calNetDataTotalSize_ + bytes;
}

void OfflineMapDataManager::calculateNetSpeed() {
  const int32_t received = calNetDataTotalSize_;
  calculateNetSpeedPerform_.cancel();
  // The count must be -1 again before the restart, which otherwise returns at once. With 130,000
  // bytes a new window opens at 0; with 100,000 the checking ends in the warning.
  calNetDataTotalSize_ = -1;
  if (received >= kNetSpeedMinimumBytes) {
    startCalculateNetSpeed();
    return;
  }
  isCalculatedNetSpeed_ = true;
  if (auto delegate = viewDelegate_.lock()) delegate->onWarningNetSpeedIsSlowly();
}

void OfflineMapDataManager::cancelCalculateNetSpeed() {
  if (calNetDataTotalSize_ != -1) calculateNetSpeedPerform_.cancel();
  calNetDataTotalSize_ = -1;
}

void OfflineMapDataManager::restartCalculateNetSpeed() {
  // Asked of the probe itself, because isDownloading() answers false while no window is open, as
  // after a warning.
  const bool downloading = downloadingProbe_ && downloadingProbe_();
  cancelCalculateNetSpeed();
  isCalculatedNetSpeed_ = false;
  if (downloading) startCalculateNetSpeed();
}

bool OfflineMapDataManager::isDownloading() const {
  if (calNetDataTotalSize_ == -1) return false;
  return downloadingProbe_ && downloadingProbe_();
}

void OfflineMapDataManager::setDownloadingProbe(std::function<bool()> probe) { downloadingProbe_ = std::move(probe); }

void OfflineMapDataManager::setViewDelegate(std::weak_ptr<IViewNotification> delegate) {
  viewDelegate_ = std::move(delegate);
}
