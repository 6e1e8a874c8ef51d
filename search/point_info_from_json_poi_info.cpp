/*
 * Builds a fresh point on each call, testing for null first because the later lines dereference
 * the record.
 */
#include "search/point_info_from_json_poi_info.hpp"

std::shared_ptr<GVPointInfo> pointInfoFromJsonPOIInfo(const std::shared_ptr<const JsonPOIInfo>& poi) {
  if (!poi) return GVPointInfo::initWithName("", _ZGMapPoint{0, 0});
  auto point = GVPointInfo::initWithName(poi->name(), poi->coordinate());
  point->setAddr(poi->addr());
  point->setUid(poi->uid());
  return point;
}
