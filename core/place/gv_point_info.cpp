/*
 * Builds shared point records and supplies their user dictionary on demand.
 */
#include "core/place/gv_point_info.hpp"

std::shared_ptr<GVPointInfo> GVPointInfo::initWithName(std::string name, _ZGMapPoint mapPoint) {
  return std::make_shared<GVPointInfo>(std::move(name), mapPoint);
}

std::shared_ptr<GVPointInfo> GVPointInfo::currentLocation() {
  return initWithName(kCurrentLocationName, _ZGMapPoint{0, 0});
}

// Any value that is not a dictionary is replaced, losing its content.
platform::Value& GVPointInfo::userInfo() {
  if (!userInfo_.isDictionary()) userInfo_ = platform::Value::dictionary();
  return userInfo_;
}
