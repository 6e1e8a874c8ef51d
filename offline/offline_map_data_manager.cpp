#include "offline/offline_map_data_manager.hpp"

#include "platform/foundation/never_destroyed.hpp"

std::shared_ptr<OfflineMapDataManager> OfflineMapDataManager::defaultManager() {
  static platform::NeverDestroyed<std::shared_ptr<OfflineMapDataManager>> instance([] {
    auto manager = std::make_shared<OfflineMapDataManager>();
    setDataTrafficMeter(manager);
    return manager;
  }());
  return *instance;
}

OfflineMapDataManager::OfflineMapDataManager() = default;

OfflineMapDataManager::~OfflineMapDataManager() { calculateNetSpeedPerform_.cancel(); }

void OfflineMapDataManager::setRandomSourceForTesting(std::function<uint32_t()> source) {
  randomSource_ = std::move(source);
}

uint32_t OfflineMapDataManager::nextRandom() {
  if (randomSource_) return randomSource_();
  return static_cast<uint32_t>(generator_());
}
