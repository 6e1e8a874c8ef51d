#pragma once
// The records of the offline city table: one CityData per downloadable map package (and per
// province entry), grouped in ProvinceData records whose first element stands for the province
// itself. Records are shared: the manager, its downloaders and the list screen change the one
// record in place.
//
// Download states (curState): 1 not downloaded, 2 downloading, 3 paused or failed, 4 installed.
//
// Main thread for changes; findCityByName may read from other threads (the table is built once
// and records only change field by field).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.hpp"

enum OfflineCityState : int32_t {
  OfflineCityStateNotDownloaded = 1,
  OfflineCityStateDownloading = 2,
  OfflineCityStatePaused = 3,
  OfflineCityStateInstalled = 4,
};

class CityData {
 public:
  int32_t ID() const { return ID_; }
  void setID(int32_t value) { ID_ = value; }
  int32_t version() const { return version_; }
  void setVersion(int32_t value) { version_ = value; }
  const std::string& name() const { return name_; }
  void setName(std::string value) { name_ = std::move(value); }
  const std::string& spelling() const { return spelling_; }
  void setSpelling(std::string value) { spelling_ = std::move(value); }
  const std::string& spellingForShort() const { return spellingForShort_; }
  void setSpellingForShort(std::string value) { spellingForShort_ = std::move(value); }
  // The telephone area code with its leading zero; none for province entries.
  const std::optional<std::string>& areaID() const { return areaID_; }
  void setAreaID(std::optional<std::string> value) { areaID_ = std::move(value); }
  int32_t provinceID() const { return provinceID_; }
  void setProvinceID(int32_t value) { provinceID_ = value; }
  int32_t curState() const { return curState_; }
  void setCurState(int32_t value) { curState_ = value; }
  // Package size in bytes as the package server reports it; 0 until known.
  int32_t totalSize() const { return totalSize_; }
  void setTotalSize(int32_t value) { totalSize_ = value; }
  // Package size in KiB as the update information reports it; 0 until known.
  int32_t displaySize() const { return displaySize_; }
  void setDisplaySize(int32_t value) { displaySize_ = value; }
  // Bytes of the package stored in the partial file.
  int32_t downloadedSize() const { return downloadedSize_; }
  void setDownloadedSize(int32_t value) { downloadedSize_ = value; }
  bool isDataReadyForUse() const { return isDataReadyForUse_; }
  void setIsDataReadyForUse(bool value) { isDataReadyForUse_ = value; }

  // The archived form: a dictionary with the keys "id" … "isdataready".
  platform::Value archived() const;
  // Reads a record back; a saved 2 (downloading) comes back as 3, since no download survives a
  // restart. Nothing when the value is not a dictionary.
  static std::shared_ptr<CityData> fromArchived(const platform::Value& value);

 private:
  int32_t ID_ = 0;
  int32_t version_ = 0;
  std::string name_;
  std::string spelling_;
  std::string spellingForShort_;
  std::optional<std::string> areaID_;
  int32_t provinceID_ = 0;
  int32_t curState_ = OfflineCityStateNotDownloaded;
  int32_t totalSize_ = 0;
  int32_t displaySize_ = 0;
  int32_t downloadedSize_ = 0;
  bool isDataReadyForUse_ = false;
};

class ProvinceData {
 public:
  // The province entry first, then its cities.
  std::vector<std::shared_ptr<CityData>>& cityList() { return cityList_; }
  const std::vector<std::shared_ptr<CityData>>& cityList() const { return cityList_; }
  // The first element's name and ID; none and -1 when the list is empty.
  std::optional<std::string> name() const;
  int32_t ID() const;

  platform::Value archived() const;
  static std::shared_ptr<ProvinceData> fromArchived(const platform::Value& value);

 private:
  std::vector<std::shared_ptr<CityData>> cityList_;
};

using ProvinceList = std::vector<std::shared_ptr<ProvinceData>>;
