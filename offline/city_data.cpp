/*
 * Converts the city and province records to and from the dictionaries they are saved as. A
 * province nests its cities' dictionaries in order under "cityList", and that order matters
 * because the first element supplies the province's name and ID.
 */
#include "offline/city_data.hpp"

#include <limits>

namespace {

// Clamps instead of wrapping: a saved 3000000000 becomes 2147483647, where a plain cast would turn
// it negative.
int32_t int32Of(const platform::Value& value) {
  const int64_t number = value.asInt();
  if (number < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (number > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(number);
}

}  // namespace

platform::Value CityData::archived() const {
  platform::Value record = platform::Value::dictionary();
  record.set("id", ID_);
  record.set("version", version_);
  record.set("name", name_);
  record.set("spelling", spelling_);
  record.set("spellingforshort", spellingForShort_);
  // Written only when set, so that reading back can tell "no area code" from an empty one.
  if (areaID_) record.set("areaid", *areaID_);
  record.set("provinceid", provinceID_);
  record.set("curstate", curState_);
  record.set("totalsize", totalSize_);
  record.set("displaysize", displaySize_);
  record.set("downloadedsize", downloadedSize_);
  record.set("isdataready", isDataReadyForUse_);
  return record;
}

std::shared_ptr<CityData> CityData::fromArchived(const platform::Value& value) {
  if (!value.isDictionary()) return nullptr;
  auto city = std::make_shared<CityData>();
  city->ID_ = int32Of(value["id"]);
  city->version_ = int32Of(value["version"]);
  city->name_ = value["name"].asString();
  city->spelling_ = value["spelling"].asString();
  city->spellingForShort_ = value["spellingforshort"].asString();
  if (value["areaid"].isString()) city->areaID_ = value["areaid"].asString();
  city->provinceID_ = int32Of(value["provinceid"]);
  city->curState_ = int32Of(value["curstate"]);
  // The downloaded size is still read as saved, so the paused record shows the progress it had
  // reached.
  if (city->curState_ == OfflineCityStateDownloading) city->curState_ = OfflineCityStatePaused;
  city->totalSize_ = int32Of(value["totalsize"]);
  city->displaySize_ = int32Of(value["displaysize"]);
  city->downloadedSize_ = int32Of(value["downloadedsize"]);
  city->isDataReadyForUse_ = value["isdataready"].asBool();
  return city;
}

std::optional<std::string> ProvinceData::name() const {
  if (cityList_.empty()) return std::nullopt;
  return cityList_.front()->name();
}

// -1 stands for an empty list; otherwise this is the ID that a city's provinceID is matched
// against.
int32_t ProvinceData::ID() const { return cityList_.empty() ? -1 : cityList_.front()->ID(); }

platform::Value ProvinceData::archived() const {
  platform::Value list = platform::Value::array();
  for (const auto& city : cityList_) list.push(city->archived());
  return platform::Value::dictionary({{"cityList", std::move(list)}});
}

std::shared_ptr<ProvinceData> ProvinceData::fromArchived(const platform::Value& value) {
  if (!value.isDictionary() || !value["cityList"].isArray()) return nullptr;
  auto province = std::make_shared<ProvinceData>();
  for (const platform::Value& element : value["cityList"].asArray()) {
    auto city = CityData::fromArchived(element);
    // One unreadable element rejects the whole province. Skipping it could move a city into first
    // place, where it would pass for the province entry.
    if (!city) return nullptr;
    province->cityList_.push_back(std::move(city));
  }
  return province;
}
