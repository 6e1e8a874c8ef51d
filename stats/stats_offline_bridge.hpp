#pragma once
// Connects the statistics manager and the offline map manager both ways: the upload finds the
// current city in the offline table, the configuration check hands the offline city data over,
// the offline manager counts through the statistics and asks for its update information through
// the configuration channel (command 217). The app delegate calls it once at launch.
//
// Main thread only.
#include <memory>

#include "offline/offline_config_channel.hpp"

class OfflineMapDataManager;
class UserOpDataManager;

// The offline manager's update query through the statistics configuration channel.
class StatisticsConfigChannel final : public OfflineConfigChannel {
 public:
  explicit StatisticsConfigChannel(std::weak_ptr<UserOpDataManager> manager) : manager_(std::move(manager)) {}
  void getConfigData(GVConnectionItem& item, int32_t heldVersion) override;
  bool parseConfigData(GVConnectionItem& item) override;

 private:
  std::weak_ptr<UserOpDataManager> manager_;
};

void connectOfflineMaps(const std::shared_ptr<UserOpDataManager>& statistics,
                        const std::shared_ptr<OfflineMapDataManager>& offline);
