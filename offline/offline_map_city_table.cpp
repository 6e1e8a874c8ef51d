// The city table of OfflineMapDataManager: building it from the built-in rows, finding records,
// and its archive "citydata.archive" (with the saved-traffic budgets in "data.archive").
#include "offline/offline_city_table.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/property_list.hpp"
#include "platform/foundation/string_format.hpp"

namespace {

// Leaves the province ID unset. Callers must set it, since it depends on where the record goes in
// the table.
std::shared_ptr<CityData> newRecord(int32_t ID, std::string name, std::string spelling, std::string shortSpelling,
                                    std::optional<std::string> postCode) {
  auto city = std::make_shared<CityData>();
  city->setID(ID);
  city->setName(std::move(name));
  city->setSpelling(std::move(spelling));
  city->setSpellingForShort(std::move(shortSpelling));
  city->setAreaID(std::move(postCode));
  return city;
}

// Removes each "市" in the name, not just a trailing one: "北京市" becomes "北京". Copying byte by byte
// is sound in UTF-8, because the character's byte sequence cannot match in the middle of another
// character.
std::string withoutShi(std::string_view name) {
  static constexpr std::string_view kShi = "市";
  std::string out;
  for (size_t i = 0; i < name.size();) {
    if (name.substr(i).starts_with(kShi)) {
      i += kShi.size();
    } else {
      out += name[i++];
    }
  }
  return out;
}

}  // namespace

// Visits the records in table order, each province's own record before its cities, until the
// visitor returns false. The lock is held during the visits, so a visitor should be short and must
// not wait for another thread that needs the table.
void OfflineMapDataManager::forEachRecord(const std::function<bool(const std::shared_ptr<CityData>&)>& visit) const {
  std::lock_guard lock(tableMutex_);
  for (const auto& province : provinceList_) {
    for (const auto& city : province->cityList()) {
      if (!visit(city)) return;
    }
  }
}

// The caller gets its own copy of the list and can walk it without the lock. The provinces in it
// are still the shared objects, so changes to a record are visible on both sides.
ProvinceList OfflineMapDataManager::provinceList() const {
  std::lock_guard lock(tableMutex_);
  return provinceList_;
}

std::string OfflineMapDataManager::cityFilePath() const {
  return platform::stringWithFormat("%@/citydata.archive", {paths_.downloadDirectory});
}

std::string OfflineMapDataManager::dataFilePath() const {
  return platform::stringWithFormat("%@/data.archive", {paths_.downloadDirectory});
}

// Accepts the name as given or with "市" removed, and returns the first record that fits either, or
// null. Only the argument is shortened: "北京市" finds a record named "北京", but "北京" does not find
// one named "北京市".
std::shared_ptr<CityData> OfflineMapDataManager::findCityByName(std::string_view name) const {
  const std::string shorter = withoutShi(name);
  std::shared_ptr<CityData> found;
  forEachRecord([&](const std::shared_ptr<CityData>& city) {
    if (city->name() == name || city->name() == shorter) found = city;
    return !found;
  });
  return found;
}

// Compares the spelling, not the display name, and needs an exact match. Returns null when no
// record has it.
std::shared_ptr<CityData> OfflineMapDataManager::searchCityWithName(std::string_view spelling) const {
  std::shared_ptr<CityData> found;
  forEachRecord([&](const std::shared_ptr<CityData>& city) {
    if (city->spelling() == spelling) found = city;
    return !found;
  });
  return found;
}

// A province is stored as a list of cities whose first entry is the province itself, with its own
// ID as province ID. Code that walks the cities therefore meets the province's record too.
void OfflineMapDataManager::pushProvince(int32_t ID, std::string name, std::string spelling, std::string shortSpelling,
                                         std::optional<std::string> postCode) {
  auto entry = newRecord(ID, std::move(name), std::move(spelling), std::move(shortSpelling), std::move(postCode));
  entry->setProvinceID(ID);
  auto province = std::make_shared<ProvinceData>();
  province->cityList().push_back(std::move(entry));
  std::lock_guard lock(tableMutex_);
  provinceList_.push_back(std::move(province));
}

void OfflineMapDataManager::pushCity(int32_t ID, std::string name, std::string spelling, std::string shortSpelling,
                                     std::optional<std::string> postCode) {
  std::lock_guard lock(tableMutex_);
  // A city joins the province pushed last, so the rows must list each province ahead of its
  // cities. A city that comes before any province is dropped.
  if (provinceList_.empty()) return;
  auto city = newRecord(ID, std::move(name), std::move(spelling), std::move(shortSpelling), std::move(postCode));
  city->setProvinceID(provinceList_.back()->ID());
  provinceList_.back()->cityList().push_back(std::move(city));
}

void OfflineMapDataManager::generateArchiveData() {
  {
    // The push methods called below lock tableMutex_ again on this thread, so the mutex has to be
    // recursive. Holding it for the whole rebuild keeps other threads from seeing a half-filled
    // table.
    std::lock_guard lock(tableMutex_);
    provinceList_.clear();
    for (const OfflineCityRow& row : offlineCityRows()) {
      // A row without an area code leaves the optional empty, which keeps "no code" apart from an
      // empty code.
      std::optional<std::string> areaCode;
      if (row.areaCode) areaCode = row.areaCode;
      if (row.topLevel) {
        pushProvince(row.id, row.name, row.spelling, row.shortSpelling, std::move(areaCode));
      } else {
        pushCity(row.id, row.name, row.spelling, row.shortSpelling, std::move(areaCode));
      }
    }
  }
  saveToArchive();
}

// The budgets are restored before the city table for a reason: if the table has to be regenerated,
// saveToArchive writes the budgets held in memory back to their file, and would otherwise replace
// the saved ones.
void OfflineMapDataManager::loadFromArchive() {
  std::map<std::string, int64_t> budgets;
  if (auto traffic = platform::readPropertyListFile(dataFilePath()); traffic.ok()) {
    for (const auto& [name, value] : traffic->asDictionary()) {
      if (value.isNumber()) budgets[name] = value.asInt();
    }
  }
  setDataTrafficDictionary(std::move(budgets));

  ProvinceList loaded;
  bool readable = false;
  if (auto archive = platform::readPropertyListFile(cityFilePath()); archive.ok() && archive->isArray()) {
    readable = true;
    for (const platform::Value& element : archive->asArray()) {
      auto province = ProvinceData::fromArchived(element);
      if (!province) {
        // One unreadable province discards the whole archive. The table is then rebuilt from the
        // built-in rows instead of being used with gaps.
        readable = false;
        break;
      }
      loaded.push_back(std::move(province));
    }
  }
  if (!readable || loaded.empty()) {
    generateArchiveData();
    return;
  }
  // The files are read without the lock, which is taken just to swap in the finished list.
  std::lock_guard lock(tableMutex_);
  provinceList_ = std::move(loaded);
}

// Returns false without writing when the manager has no files. Otherwise both files are attempted
// even if the first one fails, and the result is true only if both were written. The lock keeps
// the table unchanged while it is being archived.
bool OfflineMapDataManager::saveToArchive() {
  if (!hasFiles_) return false;
  std::lock_guard lock(tableMutex_);
  platform::Value budgets = platform::Value::dictionary();
  for (const auto& [name, bytes] : dataTrafficDictionary()) budgets.set(name, bytes);
  const bool trafficWritten =
      platform::writePropertyListFile(dataFilePath(), budgets, platform::PropertyListFormat::Binary).ok();
  accumulate(kOfflineCityCountStatisticsKey, static_cast<int64_t>(provinceList_.size()));
  platform::Value list = platform::Value::array();
  for (const auto& province : provinceList_) list.push(province->archived());
  const bool tableWritten =
      platform::writePropertyListFile(cityFilePath(), list, platform::PropertyListFormat::Binary).ok();
  return trafficWritten && tableWritten;
}
