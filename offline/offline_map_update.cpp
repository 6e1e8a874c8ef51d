// Package servers, city versions and the update check of OfflineMapDataManager: the server
// settings in "offlineMapData.dat", the update-information query (command 217) and applying the
// update information to the table.
#include <fcntl.h>
#include <unistd.h>

#include "core/gv_connection_pool.hpp"
#include "core/nsdata_gzip.hpp"
#include "core/server_addresses.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/user_defaults.hpp"

namespace {

// The settings file and the server's answer use the same key names; renaming one here would stop
// saved files from being read.
constexpr std::string_view kDomainKey = "domain";
constexpr std::string_view kSecondDomainKey = "domain1";
constexpr std::string_view kDirectoryKey = "dirNew";
constexpr std::string_view kShippedDirectory = "20130130m";
// The primary host keeps its packages under this path.
constexpr std::string_view kPrimaryPackagePath = "vurn_map/";

// A server address setting as the settings file keeps hosts: without its scheme.
std::string hostOf(std::string_view settingKey) {
  std::string address = serverAddress(settingKey);
  if (const size_t scheme = address.find("://"); scheme != std::string::npos) address.erase(0, scheme + 3);
  return address;
}

std::string settingsFilePath(const std::string& userDirectory) { return userDirectory + "/offlineMapData.dat"; }

}  // namespace

// Hears the update-information query for the manager.
class OfflineMapDataManager::VersionQuery : public GVConnectionItemDelegate {
 public:
  explicit VersionQuery(OfflineMapDataManager& manager) : manager_(manager) {}
  void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) override {
    manager_.versionQueryDidFinish(item);
  }
  // A failed query leaves isGettingVersion set until a download error clears it.
  void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>&, const platform::Error&) override {}

 private:
  OfflineMapDataManager& manager_;
  GVScopedRequester requester_{this};
};

// A saved file wins as soon as it parses as a dictionary. A file that is absent, unreadable or of
// another shape leads to the built-in servers, which stay in memory until updateOfflineConfig has
// a change to write.
void OfflineMapDataManager::loadServerSettings() {
  if (auto text = platform::readFile(settingsFilePath(paths_.userDirectory)); text.ok()) {
    const std::string json(text->begin(), text->end());
    if (auto parsed = platform::parseJSON(json); parsed.ok() && parsed->isDictionary()) {
      dictionary_ = std::move(*parsed);
      return;
    }
  }
  dictionary_ = platform::Value::dictionary({
      {std::string(kDomainKey), hostOf(kOfflinePackageServerSetting) + std::string(kPrimaryPackagePath)},
      {std::string(kSecondDomainKey), hostOf(kOfflinePackageMirrorServerSetting)},
      {std::string(kDirectoryKey), std::string(kShippedDirectory)},
  });
}

std::string OfflineMapDataManager::getServer(int32_t index) {
  return dictionary_[index == 1 ? kSecondDomainKey : kDomainKey].asString();
}

// The city plays no part: one directory serves them all.
std::optional<std::string> OfflineMapDataManager::getUpdateDate(const std::shared_ptr<CityData>&) {
  const platform::Value& directory = dictionary_[kDirectoryKey];
  if (!directory.isString()) return std::nullopt;
  return directory.asString();
}

void OfflineMapDataManager::updateOfflineConfig(const platform::Value& answer) {
  const platform::Value& directory = answer[kDirectoryKey];
  const platform::Value& domain = answer[kDomainKey];
  const platform::Value& secondDomain = answer[kSecondDomainKey];
  // Servers must be named with the directory; an answer naming only some of them would leave
  // the settings without a server.
  if (!directory.isString() || !domain.isString() || !secondDomain.isString()) return;
  // An answer that changes nothing ends here and spares the file a write.
  if (directory == dictionary_[kDirectoryKey] && domain == dictionary_[kDomainKey] &&
      secondDomain == dictionary_[kSecondDomainKey]) {
    return;
  }
  dictionary_.set(std::string(kDirectoryKey), directory);
  dictionary_.set(std::string(kDomainKey), domain);
  dictionary_.set(std::string(kSecondDomainKey), secondDomain);
  // Without files the new servers still apply, but only in memory.
  if (!hasFiles_) return;
  // Replaced whole: a settings file cut by a crash would lose both servers.
  if (const auto json = platform::writeJSON(dictionary_); json.ok()) {
    platform::writeFileAtomically(settingsFilePath(paths_.userDirectory), std::string_view(*json)).ok();
  }
}

void OfflineMapDataManager::sendGetUpdateInfo() {
  if (!isGettingVersion_) queryCityDataVersion();
}

void OfflineMapDataManager::queryCityDataVersion() {
  // Marked before the request goes out, so that sendGetUpdateInfo does not send a second one while
  // this is under way.
  isGettingVersion_ = true;
  if (!versionQuery_) versionQuery_ = std::make_shared<VersionQuery>(*this);
  if (!configChannel_) configChannel_ = std::make_shared<OfflineDirectConfigChannel>();
  auto item = GVConnectionItem::itemWithCmd(kOfflineCityDataVersionCommand, {}, versionQuery_, {}, true);
  // The version stored by updateCityData after the last answer that matched a city; 0 when none is
  // stored.
  const int32_t held = static_cast<int32_t>(platform::UserDefaults::standard().integerForKey(kOfflineCityVersionKey));
  configChannel_->getConfigData(*item, held);
  if (item->urlString().empty()) {
    isGettingVersion_ = false;  // no configuration server is set: nothing can answer
    return;
  }
  GVConnectionPool::defaultConnectionPool().addTask(item);
}

void OfflineMapDataManager::versionQueryDidFinish(const std::shared_ptr<GVConnectionItem>& item) {
  // Cleared before the answer is examined, so that an unusable or empty one does not block the
  // next query.
  isGettingVersion_ = false;
  if (!configChannel_ || !configChannel_->parseConfigData(*item)) return;
  if (item->responseData().empty()) return;
  // Must be set before updateCityData, which stores version_ in the user defaults.
  version_ = item->iVersion();
  if (const auto text = item->responseString(true)) updateCityData(*text);
  saveToArchive();
}

// Applies update information handed in as bytes, by the same steps as an answered query. Bytes
// that do not inflate become empty data, which does not parse, so the table stays as it was while
// version_ is still taken over.
void OfflineMapDataManager::setConfigData(platform::ByteView bytes, int32_t version) {
  configData_ = inflateValue(bytes).value_or(platform::Data());
  version_ = version;
  updateCityData(std::string_view(reinterpret_cast<const char*>(configData_.data()), configData_.size()));
  saveToArchive();
}

void OfflineMapDataManager::discardPartialDownload(const std::shared_ptr<CityData>& city) {
  std::lock_guard lock(taskMutex_);
  for (const auto& downloader : downloadTask_) {
    if (downloader->city() == city) downloader->pause();
  }
  if (hasFiles_) ::unlink((paths_.downloadDirectory + "/" + city->spelling() + ".part").c_str());
}

int32_t OfflineMapDataManager::availableUpdateCityNum() const {
  // A time strictly between -1 and 1, such as 0, gives -1 for not known. After a check the time is
  // in seconds since 1970 and the count is returned, which may be 0.
  return lastUpdateTime_ > -1 && lastUpdateTime_ < 1 ? -1 : availableNum_;
}

// Applies an answer in stages: the service numbers and servers come first, so an answer without a
// city list can still change them. Text that is no JSON dictionary changes nothing, and neither
// does a list element of another type.
void OfflineMapDataManager::updateCityData(std::string_view text) {
  std::unique_lock lock(tableMutex_);
  const auto parsed = platform::parseJSON(text);
  if (!parsed.ok() || !parsed->isDictionary()) return;
  const platform::Value& answer = *parsed;
  if (answer["service_num"].isDictionary() && serviceNumberHandler_) serviceNumberHandler_(answer["service_num"]);
  if (answer[kDirectoryKey].isString()) updateOfflineConfig(answer);
  if (!answer["updateData"].isArray()) return;

  auto& defaults = platform::UserDefaults::standard();
  int32_t count = 0;
  bool matched = false;
  for (const platform::Value& element : answer["updateData"].asArray()) {
    if (!element.isDictionary()) continue;
    const int64_t id = element["id"].asInt();
    const int64_t ver = element["ver"].asInt();
    const int64_t size = element["size"].asInt();
    std::shared_ptr<CityData> installed;
    for (const auto& province : provinceList_) {
      for (const auto& city : province->cityList()) {
        if (city->ID() != id) continue;
        // Bytes become whole KiB, rounded down: 5,242,880 gives 5120. This happens before the
        // version test, so the shown size is refreshed for an unchanged version too.
        city->setDisplaySize(static_cast<int32_t>(size / 1024));
        matched = true;
        // An equal or older version on offer leaves the state and progress alone.
        if (city->version() >= ver) continue;
        // Only a city with usable data counts as an available update. Going from version 10 to 12,
        // it returns to not downloaded with sizes of 0 and version 12, while its ready mark is
        // left set, so the data it has is not declared unusable.
        if (city->isDataReadyForUse()) {
          city->setCurState(OfflineCityStateNotDownloaded);
          city->setDownloadedSize(0);
          city->setTotalSize(0);
          city->setVersion(static_cast<int32_t>(ver));
          ++count;
          // The badge is switched on only when the stored mark is not yet YES, so further cities
          // in the same answer do not switch it again.
          if (defaults.stringForKey(kHaveUpdateOfCityKey) != "YES") {
            defaults.setObject(kHaveUpdateOfCityKey, platform::Value("YES"));
            defaults.synchronize();
            if (badgeChainSwitch_) badgeChainSwitch_(GVBadgeChainOfflineCity);
          }
          installed = city;
        } else if (city->downloadedSize() >= 1) {
          // The stored bytes belong to the old package: its download stops, and the new package
          // starts from a new probe (its size differs), never on top of the old bytes.
          discardPartialDownload(city);
          city->setCurState(OfflineCityStateNotDownloaded);
          city->setDownloadedSize(0);
          city->setTotalSize(0);
          city->setVersion(static_cast<int32_t>(ver));
        } else {
          // Nothing has been fetched yet, so there is no progress to drop and only the version
          // moves on.
          city->setVersion(static_cast<int32_t>(ver));
        }
      }
    }
    // Done after the loops, once the city has lost its installed state, so that the province's
    // entry no longer counts as fully installed.
    if (installed) updateProvinceInfoOfCity(installed);
  }
  // Replaces the earlier count rather than adding to it.
  availableNum_ = count;
  lastUpdateTime_ = platform::Clock::current()->date().timeIntervalSince1970();
  // The version is stored only when the answer named a known city; otherwise the next query sends
  // the old one and can get the list again.
  if (matched) {
    defaults.setInteger(kOfflineCityVersionKey, version_);
    if (defaults.stringForKey(kHaveUpdatedSizeInfoOfCitysKey) != "YES") {
      defaults.setObject(kHaveUpdatedSizeInfoOfCitysKey, platform::Value("YES"));
      defaults.synchronize();
    }
  }
}
