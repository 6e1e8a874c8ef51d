#pragma once
// GVReverseGeoCoder: one address lookup of a map point through the location service (command
// 209). The answer's last place becomes `poi`, named after the place with "附近" appended; the
// delegate hears it, or hears a failure (transport, another answer type, an error code, no
// result) with no error object. The point's own position stays authoritative: the place's
// pointx/pointy are dropped.
//
// Every lookup goes through the pool's addTask, so a newer lookup anywhere in the application
// supersedes a running one, which then hears nothing and stops reporting isQuerying.
//
// Made with initWithCoordinate (or std::make_shared): it hands itself to the pool as delegate.
// The delegate is not retained (an expired one is nil). The lookup's requests go when it does.
// Main thread only (start and cancel check it); the pool's callbacks arrive there.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/gv_connection_item.hpp"
#include "core/gv_scoped_requester.hpp"
#include "core/place/json_poi_info.hpp"
#include "core/zg_map_point.hpp"
#include "platform/foundation/error.hpp"

class GVReverseGeoCoder;

class GVReverseGeocoderDelegate {
 public:
  virtual ~GVReverseGeocoderDelegate() = default;
  virtual void reverseGeocoderDidFindPOI(GVReverseGeoCoder& geocoder, const std::shared_ptr<JsonPOIInfo>& poi) = 0;
  // The error is always empty: callers only learn that the lookup failed.
  virtual void reverseGeocoderDidFailWithError(GVReverseGeoCoder& geocoder,
                                               const std::optional<platform::Error>& error) = 0;
};

class GVReverseGeoCoder : public GVConnectionItemDelegate, public std::enable_shared_from_this<GVReverseGeoCoder> {
 public:
  static constexpr int32_t kReverseGeocodingCommand = 209;
  static constexpr std::string_view kNearbySuffix = "附近";

  explicit GVReverseGeoCoder(_ZGMapPoint coordinate) : coordinate_(coordinate) {}
  static std::shared_ptr<GVReverseGeoCoder> initWithCoordinate(_ZGMapPoint coordinate);
  ~GVReverseGeoCoder() override;

  // The suffix of common query parameters every lookup appends; the application shell installs
  // it once at start-up (empty until then).
  static void setCommonQueryParameters(std::function<std::string()> parameters);

  // Sends the lookup; nothing while one is running.
  void start();
  // Withdraws a running lookup; the delegate hears nothing.
  void cancel();
  // From start until the answer, the failure, cancel, or a newer lookup that superseded this one.
  bool isQuerying() const;

  // The request URL for a client point: the location service's "loc" query with the point in
  // degrees (six decimals) and the common parameters, escaped as a whole.
  static std::string requestURL(_ZGMapPoint point);
  // The place of an answer, or null when the answer is not a successful one with a result.
  static std::shared_ptr<JsonPOIInfo> parse(std::string_view text);

  std::shared_ptr<GVReverseGeocoderDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<GVReverseGeocoderDelegate>& delegate) { delegate_ = delegate; }
  _ZGMapPoint coordinate() const { return coordinate_; }
  const std::shared_ptr<JsonPOIInfo>& poi() const { return poi_; }
  void setPoi(std::shared_ptr<JsonPOIInfo> poi) { poi_ = std::move(poi); }

  void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) override;
  void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item,
                                      const platform::Error& error) override;

 private:
  void fail();

  std::weak_ptr<GVReverseGeocoderDelegate> delegate_;
  _ZGMapPoint coordinate_;
  std::shared_ptr<JsonPOIInfo> poi_;
  std::shared_ptr<GVConnectionItem> item_;  // the running request, while querying
  GVScopedRequester requester_{this};
};
