#pragma once
// The two items a taxi reply's lists hold: a nearby taxi and a finished order. Plain records
// made from the protocol's records, one per list entry, in list order. Any thread.
#include <cstdint>
#include <memory>
#include <string>

#include "core/zg_map_point.hpp"
#include "taxi/protocol/taxi_records.hpp"

struct GVTaxiInfoItem {
  float fLongitude = 0;  // degrees
  float fLatitude = 0;
  std::string strDriverName;
  std::string strTaxiNo;
  std::string strTaxiCompany;
  std::string strDriverPhotoUrl;

  static std::shared_ptr<GVTaxiInfoItem> itemWithTaxiInfo(const taxi::TaxiInfo& info);
};

struct GVTaxiHistoryItem {
  std::string strSourceType;
  std::string strOrderId;
  _ZGLocationCoordinate2D taxiLocation;  // widened from the record's floats
  std::string strDriverName;
  std::string strTaxiNo;
  std::string strTaxiCompany;
  std::string strPhoneNum;  // the driver's phone
  std::string strDriverPhotoUrl;
  int64_t lCreateTime = 0;  // milliseconds since 1970
  std::string strRouteStart;
  std::string strRouteEnd;

  static std::shared_ptr<GVTaxiHistoryItem> itemWithHistoryInfo(const taxi::HistoryInfo& info);
  // The record of this item; the coordinates narrowed back to floats.
  taxi::HistoryInfo historyInfo() const;
};
