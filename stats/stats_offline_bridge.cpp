/*
 * Links the statistics manager and the offline map manager through callbacks that hold weak
 * pointers, so the links keep neither manager alive, and a callback whose target is gone returns
 * nothing or does nothing. The channel class lets the offline manager query its configuration:
 * getConfigData fills the request, and parseConfigData unwraps the reply.
 */
#include "stats/stats_offline_bridge.hpp"

#include "offline/offline_map_data_manager.hpp"
#include "stats/user_op_data_manager.hpp"

// The held version is not used: the statistics manager reads the version from the user defaults,
// chosen by the item's command.
void StatisticsConfigChannel::getConfigData(GVConnectionItem& item, int32_t) {
  const auto manager = manager_.lock();
  if (!manager) return;  // no URL: the offline manager then gives up the query
  item.setUrlString(statisticsEndpoint());
  manager->getConfigData(item);
}

// Flagged data that fail to inflate arrive here empty and so give false, even with a valid
// version.
bool StatisticsConfigChannel::parseConfigData(GVConnectionItem& item) {
  const auto manager = manager_.lock();
  if (!manager || item.statusCode() != 200) return false;
  manager->parseConfigData(&item);
  // No matching entry leaves the raw reply and version -1: that is no update information.
  return item.iVersion() >= 0 && !item.responseData().empty();
}

void connectOfflineMaps(const std::shared_ptr<UserOpDataManager>& statistics,
                        const std::shared_ptr<OfflineMapDataManager>& offline) {
  const std::weak_ptr<OfflineMapDataManager> weakOffline = offline;
  const std::weak_ptr<UserOpDataManager> weakStatistics = statistics;
  auto& environment = statistics->environment();
  environment.findCityByName = [weakOffline](const std::string& name) -> std::optional<UserOpCityFacts> {
    const auto manager = weakOffline.lock();
    const auto city = manager ? manager->findCityByName(name) : nullptr;
    if (!city) return std::nullopt;
    return UserOpCityFacts{city->areaID().value_or(std::string()), city->ID()};
  };
  environment.offlineCityConfig = [weakOffline](platform::ByteView data, int32_t version) {
    if (const auto manager = weakOffline.lock()) manager->setConfigData(data, version);
  };
  offline->setStatisticsCounter([weakStatistics](std::string_view key, int64_t count) {
    if (const auto manager = weakStatistics.lock()) manager->accumulateCount(key, count);
  });
  offline->setConfigChannel(std::make_shared<StatisticsConfigChannel>(weakStatistics));
}
