/*
 * Copies taxi records into newly allocated shared items and, for history entries only, back into
 * records. The reply parsers and the history file reader go forward, the history file writer goes
 * back. A history field has to be copied in both directions, or it is lost when the file is
 * rewritten.
 */
#include "taxi/protocol/gv_taxi_items.hpp"

std::shared_ptr<GVTaxiInfoItem> GVTaxiInfoItem::itemWithTaxiInfo(const taxi::TaxiInfo& info) {
  auto item = std::make_shared<GVTaxiInfoItem>();
  item->fLongitude = info.fLongitude;
  item->fLatitude = info.fLatitude;
  item->strDriverName = info.strDriverName;
  item->strTaxiNo = info.strTaxiNo;
  item->strTaxiCompany = info.strTaxiCompany;
  item->strDriverPhotoUrl = info.strDriverPhotoUrl;
  return item;
}

std::shared_ptr<GVTaxiHistoryItem> GVTaxiHistoryItem::itemWithHistoryInfo(const taxi::HistoryInfo& info) {
  auto item = std::make_shared<GVTaxiHistoryItem>();
  item->strSourceType = info.strSourceType;
  item->strOrderId = info.strOrderId;
  // The braces fill the coordinate by position, longitude first, so swapping the two values would
  // still compile.
  item->taxiLocation = {static_cast<double>(info.fLongitude), static_cast<double>(info.fLatitude)};
  item->strDriverName = info.strDriverName;
  item->strTaxiNo = info.strTaxiNo;
  item->strTaxiCompany = info.strTaxiCompany;
  item->strPhoneNum = info.strPhoneNum;
  item->strDriverPhotoUrl = info.strDriverPhotoUrl;
  item->lCreateTime = info.lCreateTime;
  item->strRouteStart = info.strRouteStart;
  item->strRouteEnd = info.strRouteEnd;
  return item;
}

taxi::HistoryInfo GVTaxiHistoryItem::historyInfo() const {
  taxi::HistoryInfo info;
  info.strSourceType = strSourceType;
  info.strOrderId = strOrderId;
  // A float widened to double narrows back to the same float, so coordinates that came from a
  // record survive the round trip unchanged.
  info.fLongitude = static_cast<float>(taxiLocation.longitude);
  info.fLatitude = static_cast<float>(taxiLocation.latitude);
  info.strDriverName = strDriverName;
  info.strTaxiNo = strTaxiNo;
  info.strTaxiCompany = strTaxiCompany;
  info.strPhoneNum = strPhoneNum;
  info.strDriverPhotoUrl = strDriverPhotoUrl;
  info.lCreateTime = lCreateTime;
  info.strRouteStart = strRouteStart;
  info.strRouteEnd = strRouteEnd;
  return info;
}
