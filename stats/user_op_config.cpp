// The configuration channel: the launch's configuration check (command 259) and the wrapped
// requests of the managers that own a configuration.
#include <array>
#include <cmath>

#include "core/gv_connection_pool.hpp"
#include "core/nsdata_gzip.hpp"
#include "deals/manager/gv_tuan_data_manager.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "search/nearby/gv_circum_json.hpp"
#include "stats/protocol/userop_packets.hpp"
#include "stats/software_version_manager.hpp"
#include "stats/stats_keys.hpp"
#include "stats/user_op_data_manager.hpp"
#include "streetview/screens/streetview_config_data_manager.hpp"

namespace {

// Ties a configuration's name in the packets to the defaults key of its held version and to the
// command of the request that fetches it.
struct Configuration {
  std::string_view name;
  std::string_view versionSetting;
  int32_t command;
};

// getConfigData searches this table by command and parseConfigData by name, so a new configuration
// needs a row here for both. The launch check does not use it: configCheckPacket lists its items
// itself.
constexpr std::array kConfigurations = {
    Configuration{kConfCircumCategory, KCircumNewVersion, kCircumConfigCommand},
    Configuration{kConfStreetView, KStreetViewNewVersion, kStreetViewConfigCommand},
    Configuration{kConfCityDataVer, kOfflineCityVersionKey, kOfflineCityConfigCommand},
    Configuration{kConfSoftVer, kSoftWareVersion, kSoftwareVersionCommand},
    Configuration{kConfTuangouCategory, KTuanCategoryVersion, kTuanCategoryCommand},
};

bool isConfigurationName(std::string_view name) {
  for (const auto& configuration : kConfigurations) {
    if (configuration.name == name) return true;
  }
  return false;
}

// An empty versionSetting gives version 0 without reading the defaults.
userop::ConfCheckItem checkItem(std::string_view name, std::string_view versionSetting, int needData) {
  userop::ConfCheckItem item;
  item.strName = std::string(name);
  item.iVersion = versionSetting.empty()
                      ? 0
                      : static_cast<int>(platform::UserDefaults::standard().integerForKey(versionSetting));
  item.iNeedData = needData;
  return item;
}

// A view without ownership, so the bytes must outlive its use.
std::span<const char> asChars(const platform::Data& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The entry's data, inflated when flagged; nothing when flagged data do not inflate.
std::optional<platform::Data> entryData(const userop::ConfData& entry) {
  const auto bytes = std::span(reinterpret_cast<const uint8_t*>(entry.vData.data()), entry.vData.size());
  // Only the value 1 means compressed. A failed inflation comes back as nothing, which callers can
  // tell from an entry that holds zero bytes.
  if (entry.iCompressed == 1) return inflateValue(bytes);
  return platform::Data(bytes.begin(), bytes.end());
}

}  // namespace

// Sends one request for several configurations, whereas getConfigData fills a request made
// elsewhere for a single one.
void UserOpDataManager::checkConfigUpdate() {
  platform::assertMainThread("UserOpDataManager::checkConfigUpdate");
  auto item = GVConnectionItem::itemWithCmd(kConfigCheckCommand, statisticsEndpoint(), shared_from_this(), {});
  item->setDataHttpPost(configCheckPacket());
  GVConnectionPool::defaultConnectionPool().addTask(item);
}

// The first two items ask without data, as configCheckDidFinish uses only their update flags; the
// last two ask for the data it hands on. "tuangou_category" is not part of this check and is
// served by getConfigData.
platform::Data UserOpDataManager::configCheckPacket() const {
  userop::ConfCheckRequest body;
  body.vItems = {checkItem(kConfCircumCategory, KCircumNewVersion, 0), checkItem(kConfStreetView, KStreetViewNewVersion, 0),
                 checkItem(kConfCityDataVer, kOfflineCityVersionKey, 1), checkItem(kConfSoftVer, kSoftWareVersion, 1)};
  // Without appLT_ the head carries 0 seconds. Fractions are dropped: 12.9 becomes 12.
  const long long headSeconds = appLT_ ? static_cast<long long>(std::trunc(appLT_->secondsSince1970)) : 0;
  const auto bytes = userop::encodeConfCheckPacket(body, headSeconds, environment_.uin ? environment_.uin() : 0);
  return platform::Data(bytes.begin(), bytes.end());
}

void UserOpDataManager::getConfigData(GVConnectionItem& item) {
  userop::ConfCheckRequest body;
  // Stays in place when the command has no row in the table, so the item still gets a packet, with
  // an empty name and version 0.
  body.vItems = {checkItem({}, {}, 1)};
  for (const auto& configuration : kConfigurations) {
    if (configuration.command == item.cmd()) body.vItems = {checkItem(configuration.name, configuration.versionSetting, 1)};
  }
  const long long headSeconds = appLT_ ? static_cast<long long>(std::trunc(appLT_->secondsSince1970)) : 0;
  const auto bytes = userop::encodeConfCheckPacket(body, headSeconds, environment_.uin ? environment_.uin() : 0);
  item.setDataHttpPost(platform::Data(bytes.begin(), bytes.end()));
}

// Leaves different traces for the callers: an undecodable reply is emptied with the version
// untouched, a decoded reply that is not accepted stays raw, and a matching entry replaces both
// data and version.
void UserOpDataManager::parseConfigData(GVConnectionItem* item) {
  if (!item || item->responseData().empty()) return;
  const auto reply = userop::decodeConfCheckReply(asChars(item->responseData()));
  if (reply.outcome == userop::ConfCheckReply::Outcome::Undecodable) item->setResponseData({});
  if (reply.outcome != userop::ConfCheckReply::Outcome::Accepted) return;
  // There is no early exit, so if several entries match, the last one decides.
  for (const auto& entry : reply.response.vData) {
    if (!isConfigurationName(entry.strName) || entry.iResult != 0) continue;
    // Data that fail to inflate become empty while the version is still set, so the item then
    // looks like an entry without data.
    item->setResponseData(entryData(entry).value_or(platform::Data()));
    item->setIVersion(entry.iVersion);
  }
}

// Takes the launch check's reply entry by entry. An iResult of 0 makes an entry valid, and a
// nonzero iUpdate makes a valid entry newer.
void UserOpDataManager::configCheckDidFinish(const GVConnectionItem& item) {
  if (item.responseData().empty()) return;
  const auto reply = userop::decodeConfCheckReply(asChars(item.responseData()));
  if (reply.outcome != userop::ConfCheckReply::Outcome::Accepted) return;
  auto& defaults = platform::UserDefaults::standard();
  for (const auto& entry : reply.response.vData) {
    const bool valid = entry.iResult == 0;
    const bool newer = valid && entry.iUpdate != 0;
    if (entry.strName == kConfCircumCategory) {
      // Written in both directions, so an entry that is invalid or not newer also clears an
      // earlier true.
      defaults.setBool(KCircumCanUpdate, newer);
    } else if (entry.strName == kConfStreetView && newer) {
      if (environment_.streetViewQueryConfig) environment_.streetViewQueryConfig();
    } else if (entry.strName == kConfCityDataVer && newer) {
      const auto data = entryData(entry);
      if (data && environment_.offlineCityConfig) environment_.offlineCityConfig(*data, entry.iVersion);
    } else if (entry.strName == kConfSoftVer && valid) {
      // A valid entry that is not newer is passed on too, without data, so that version 0 can set
      // the current state. Newer data that fail to inflate are dropped, and the update manager is
      // not called.
      if (!newer) {
        softwareVersionManager()->setConfigData(std::nullopt, entry.iVersion);
      } else if (const auto data = entryData(entry)) {
        softwareVersionManager()->setConfigData(*data, entry.iVersion);
      }
    }
  }
}

// Fetched on first need and then kept, so constructing the statistics manager does not construct
// the update manager.
std::shared_ptr<SoftwareVersionManager> UserOpDataManager::softwareVersionManager() {
  if (!softwareVersionManager_) softwareVersionManager_ = SoftwareVersionManager::defaultManager();
  return softwareVersionManager_;
}
