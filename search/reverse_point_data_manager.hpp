#pragma once
// ReversePointDataManager: the point the user long-pressed on the map. search() holds a
// placeholder at once ("长按选择的点", "正在检索...") and looks the point's address up; the found
// place's name (ending in "附近") and address then fill the held record in, while its position
// stays. A failed lookup shows an alert and drops the point. The point's overlay follows the
// notifications below.
//
// One shared manager for the process. Main thread only.
#include <memory>
#include <string_view>

#include "core/place/gv_reverse_geo_coder.hpp"
#include "core/place/json_poi_info.hpp"
#include "core/zg_map_point.hpp"

namespace platform {
class AlertView;
}

// Object {"animated": true} when a new point is held; none when it was geocoded, replaced or
// cleared.
inline constexpr std::string_view GVReversePointChangedNotification = "GVReversePointChangedNotification";
// No object: the held point was geocoded or replaced.
inline constexpr std::string_view GVReversePointFinishedNotification = "GVReversePointFinishedNotification";

class ReversePointDataManager : public GVReverseGeocoderDelegate,
                                public std::enable_shared_from_this<ReversePointDataManager> {
 public:
  static constexpr const char* kPlaceholderName = "长按选择的点";
  static constexpr const char* kPlaceholderAddress = "正在检索...";
  static constexpr const char* kFailureTitle = "获取当前点信息失败";
  static constexpr const char* kFailureButton = "我知道了";

  static std::shared_ptr<ReversePointDataManager> defaultManager();

  // Holds a new long-pressed point (client units) and looks it up; a lookup of an earlier point
  // is withdrawn.
  void search(_ZGMapPoint point);
  // Drops the held point, if any.
  void clear();
  // Holds the given place instead (a shared-in place, a place chosen in street view).
  void replaceReversePointWithPOI(const std::shared_ptr<JsonPOIInfo>& poi);

  bool isReversePointValid() const { return reversePoint_ != nullptr; }
  const std::shared_ptr<JsonPOIInfo>& reversePoint() const { return reversePoint_; }
  void setReversePoint(std::shared_ptr<JsonPOIInfo> point) { reversePoint_ = std::move(point); }
  const std::shared_ptr<GVReverseGeoCoder>& reverseGeoCoder() const { return reverseGeoCoder_; }
  void setReverseGeoCoder(std::shared_ptr<GVReverseGeoCoder> geocoder) { reverseGeoCoder_ = std::move(geocoder); }

  // The placeholder record of a point: its name, "正在检索..." and the point in server units.
  static std::shared_ptr<JsonPOIInfo> placeholderForPoint(_ZGMapPoint point);

  void reverseGeocoderDidFindPOI(GVReverseGeoCoder& geocoder, const std::shared_ptr<JsonPOIInfo>& poi) override;
  void reverseGeocoderDidFailWithError(GVReverseGeoCoder& geocoder,
                                       const std::optional<platform::Error>& error) override;

 private:
  std::shared_ptr<JsonPOIInfo> reversePoint_;
  std::shared_ptr<GVReverseGeoCoder> reverseGeoCoder_;
  std::shared_ptr<platform::AlertView> failureAlert_;
};
