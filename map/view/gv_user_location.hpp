#pragma once
// GVUserLocation: the user's position as the map shows it, and a place record, so that the
// callout and the place screens treat it like any place. The map view makes it on the first
// accepted fix and updates it with each one (map point in the map datum, accuracy, course −1 when
// none is to be trusted, speed). Its name and address follow its state and its address lookup:
//
//   state            cleared name / address          found place P                 failed lookup
//   0 normal         "我的位置" / "正在检索..."         "我的位置: P" / P's address   address "检索失败"
//   1 querying       "正在查询当前位置..." / ""         "我在P" / ""                  "查询当前位置失败" / ""
//   2 replay         "重播录音" / ""                    unchanged                     unchanged
//
// The category is "我的位置"; coordinate answers the map point. Each change of name or address
// posts GVUserLocationDidUpdateReverseInfo (no object).
//
// Created with std::make_shared (it hands itself to its lookup as delegate). Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/place/gv_reverse_geo_coder.hpp"
#include "core/place/json_poi_info.hpp"
#include "core/zg_map_point.hpp"

inline constexpr std::string_view GVUserLocationDidUpdateReverseInfo = "GVUserLocationDidUpdateReverseInfo";

// The taxi order takes the name found for the user's position as its start; the taxi module
// plugs in here.
class GVMyLocationNameSink {
 public:
  virtual ~GVMyLocationNameSink() = default;
  virtual void setMyLocationName(const std::string& name) = 0;
};

class GVUserLocation : public JsonPOIInfo, public GVReverseGeocoderDelegate {
 public:
  enum UserLocationType : int { UserLocationTypeNormal = 0, UserLocationTypeQuerying = 1, UserLocationTypeReplay = 2 };

  static constexpr const char* kMyLocationName = "我的位置";
  static constexpr const char* kSearchingAddress = "正在检索...";
  static constexpr const char* kFailedAddress = "检索失败";
  static constexpr const char* kQueryingName = "正在查询当前位置...";
  static constexpr const char* kQueryFailedName = "查询当前位置失败";
  static constexpr const char* kReplayName = "重播录音";
  // A lookup within this many map units of the current point is reused.
  static constexpr int32_t kReuseDistance = 9;

  // State 0, "我的位置" / "正在检索...", category "我的位置".
  GVUserLocation();
  // Detaches and withdraws a running lookup.
  ~GVUserLocation() override;

  static void setMyLocationNameSink(std::weak_ptr<GVMyLocationNameSink> sink);

  const std::shared_ptr<GVReverseGeoCoder>& reverseGeoCoder() const { return reverseGeoCoder_; }
  void setReverseGeoCoder(std::shared_ptr<GVReverseGeoCoder> geocoder) { reverseGeoCoder_ = std::move(geocoder); }
  int userLocationType() const { return userLocationType_; }
  // Nothing when unchanged; otherwise the state's initial content, a change notice and
  // GVUserLocationDidUpdateReverseInfo.
  void setUserLocationType(int type);

  _ZGMapPoint mapPoint() const { return mapPoint_; }
  // Also writes the content's "pointx"/"pointy" in server units.
  void setMapPoint(_ZGMapPoint point);
  double horizontalAccuracy() const { return horizontalAccuracy_; }
  void setHorizontalAccuracy(double metres) { horizontalAccuracy_ = metres; }
  double course() const { return course_; }
  void setCourse(double degrees) { course_ = degrees; }
  double speed() const { return speed_; }
  void setSpeed(double metresPerSecond) { speed_ = metresPerSecond; }

  _ZGMapPoint coordinate() const override { return mapPoint_; }

  // The marker's callout opens: states 0 and 1 look the address up (or reuse a lookup made at
  // the same place), state 2 only posts GVUserLocationDidUpdateReverseInfo.
  void calloutWillAppear();
  // Takes a found place's name, address and street view into the record, by state.
  void addReversePOIInfo(const std::shared_ptr<JsonPOIInfo>& poi);
  // Back to the state's waiting texts.
  void clearReversePOIInfo();

  void reverseGeocoderDidFindPOI(GVReverseGeoCoder& geocoder, const std::shared_ptr<JsonPOIInfo>& poi) override;
  void reverseGeocoderDidFailWithError(GVReverseGeoCoder& geocoder,
                                       const std::optional<platform::Error>& error) override;

 private:
  // Replaces the content, keeping the record's own position in it.
  void replaceContent(platform::Value content);
  void writePosition();
  void postReverseInfo();

  std::shared_ptr<GVReverseGeoCoder> reverseGeoCoder_;
  int userLocationType_ = UserLocationTypeNormal;
  _ZGMapPoint mapPoint_;
  double horizontalAccuracy_ = -1;
  double course_ = -1;
  double speed_ = -1;
  bool hasMapPoint_ = false;
};
