#pragma once
// The friend's position on the map while a share is shown: GVFriendLocationShare, the place record
// of the friend, and LocationShareOverlay, whose one marker shows it.
//
// The record's callout shows the friend's name and, as its address, how long ago the friend was
// heard of and where: "刚刚在…" / "%d分钟前在…" / "%d小时前在…" with the reverse-geocoded place
// (the location service's address lookup, started as the callout opens, reused while the friend
// stays within kReuseDistance map units of the point looked up), "…..." while it runs, and
// "检索失败" when it failed. Each change posts GVGVFriendLocationShareDidUpdateReverseInfo.
//
// The overlay follows GVFriendLocationShareChangedNotification and hides while the share map is
// not shown or the friend has no app. Its callout offers, when the friend's number is known, an
// SMS (GVLocationShareMapSendSMSNotification with the number; the main screen opens the composer)
// and a call (the platform's dialer); without a number both buttons are the inert kinds.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "account/locshare/location_share_data_manager.hpp"
#include "core/place/gv_reverse_geo_coder.hpp"
#include "core/place/json_poi_info.hpp"
#include "markers/gv_overlay_type.hpp"
#include "markers/gv_place_annotation.hpp"
#include "markers/place_marker_overlay.hpp"
#include "platform/foundation/notification_center.hpp"

class GVFriendLocationShare : public JsonPOIInfo, public GVReverseGeocoderDelegate {
 public:
  static constexpr const char* kCategory = "好友的位置";
  static constexpr const char* kSearchingAddress = "正在检索...";
  static constexpr const char* kFailedAddress = "检索失败";
  static constexpr int32_t kReuseDistance = 9;

  explicit GVFriendLocationShare(std::shared_ptr<LocationShareDataManager> manager = nullptr);
  ~GVFriendLocationShare() override;

  // A new position: kept, written to the content in server units; the place found for the old
  // one is forgotten.
  void setLocation(double latitude, double longitude);
  void setAccuracy(double meters) { accuracy_ = meters; }
  double accuracy() const { return accuracy_; }
  std::optional<std::pair<double, double>> location() const { return location_; }
  // The position in map units (the content's server units would lose precision).
  _ZGMapPoint coordinate() const override;
  const std::optional<std::string>& poiName() const { return poiName_; }
  const std::shared_ptr<GVReverseGeoCoder>& reverseGeoCoder() const { return reverseGeoCoder_; }

  // The callout opens: name and update text now, and a lookup of the position unless one is
  // running or the last one was made at (nearly) the same point.
  void calloutWillAppear();
  // The update text of a friend last heard of at `updateTime` (seconds since 1970; <= 0: not
  // known), with an address or none, as of `now`.
  static std::string getAddrInfo(double updateTime, double now, const std::optional<std::string>& address);

  void reverseGeocoderDidFindPOI(GVReverseGeoCoder& geocoder, const std::shared_ptr<JsonPOIInfo>& poi) override;
  void reverseGeocoderDidFailWithError(GVReverseGeoCoder& geocoder,
                                       const std::optional<platform::Error>& error) override;

 private:
  std::string friendName() const;
  double friendUpdateTime() const;
  void clearReverseInfo();

  std::shared_ptr<LocationShareDataManager> manager_;
  std::optional<std::pair<double, double>> location_;
  double accuracy_ = 0;
  std::shared_ptr<GVReverseGeoCoder> reverseGeoCoder_;
  std::optional<std::string> poiName_;
};

class LocationShareOverlay : public PlaceMarkerOverlay {
 public:
  static constexpr const char* kImageName = "orange-eye_.png";
  // GVButtonFactory kinds of the callout's buttons.
  static constexpr int kSMSButton = 2, kCallButton = 3, kSMSButtonInert = 4, kCallButtonInert = 5;

  explicit LocationShareOverlay(std::shared_ptr<LocationShareDataManager> manager = nullptr);

  int type() const override { return GVOverlayTypeLocationShare; }
  void doLoad() override;
  std::shared_ptr<GVAnnotationView> viewForAnnotation(const std::shared_ptr<GVAnnotation>& annotation,
                                                      std::shared_ptr<GVAnnotationView> reusingView) override;
  // The record the marker shows; null before the friend's first position.
  const std::shared_ptr<GVFriendLocationShare>& friendRecord() const { return record_; }
  // GVFriendLocationShareChangedNotification.
  void friendChanged(bool animated);
  // Opens the friend's callout (nothing while the overlay shows no marker).
  void showCallout();

  // The callout's buttons as they are now: left the call, right the SMS.
  std::shared_ptr<platform::Button> leftBubble() const { return leftBubble_; }
  std::shared_ptr<platform::Button> rightBubble() const { return rightBubble_; }
  int leftBubbleType() const { return leftType_; }
  int rightBubbleType() const { return rightType_; }
  void clickLeftAccessory(platform::Control& sender) override;
  void clickRightAccessory(platform::Control& sender) override;

 private:
  // The friend's number as the session knows it ("" when not known).
  std::string friendPhone() const;
  void setLeftBubble();
  void setRightBubble();

  std::shared_ptr<LocationShareDataManager> manager_;
  std::shared_ptr<GVFriendLocationShare> record_;
  std::shared_ptr<GVAnnotation> annotation_;
  std::shared_ptr<platform::Button> leftBubble_, rightBubble_;
  int leftType_ = 0, rightType_ = 0;
  platform::ObserverToken changed_;
  platform::ObserverToken reverseInfo_;
};
