/*
 * Turns a map point into a location service request, sends it through the shared connection pool
 * and reads a named place out of the answer. The running item ties the steps together: start sets
 * it, the callbacks accept only that item, and each ending clears it before the delegate is told.
 * Success and failure end in exactly one delegate call if the delegate still exists, while cancel
 * ends silently.
 */
#include "core/place/gv_reverse_geo_coder.hpp"

#include <cmath>
#include <numbers>

#include "core/gv_connection_pool.hpp"
#include "core/gv_json_serialization.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/foundation/string_format.hpp"

namespace {

// The client's world is a square of this many units, so 360 degrees of longitude span 2^28 units.
constexpr double kClientWorldSize = 268435456.0;  // 2^28

std::function<std::string()>& commonQueryParameters() {
  static platform::NeverDestroyed<std::function<std::string()>> parameters;
  return *parameters;
}

}  // namespace

std::shared_ptr<GVReverseGeoCoder> GVReverseGeoCoder::initWithCoordinate(_ZGMapPoint coordinate) {
  return std::make_shared<GVReverseGeoCoder>(coordinate);
}

GVReverseGeoCoder::~GVReverseGeoCoder() = default;  // the requester withdraws a running lookup

void GVReverseGeoCoder::setCommonQueryParameters(std::function<std::string()> parameters) {
  commonQueryParameters() = std::move(parameters);
}

std::string GVReverseGeoCoder::requestURL(_ZGMapPoint point) {
  // The inverse spherical Mercator of the client point.
  const double longitude = point.x * 360.0 / kClientWorldSize - 180;
  // At the middle of the world, y = 134217728, the inner term is 180 − 180 = 0, exp gives 1, atan
  // gives 45 degrees, and 2 × 45 − 90 is latitude 0. Smaller y lies further north.
  const double latitude =
      2 * std::atan(std::exp((180 - point.y * 360.0 / kClientWorldSize) * std::numbers::pi / 180)) * 180 /
          std::numbers::pi -
      90;
  std::string query = "loc?&s=2&fm=0&npois=1&enable_xp=1";
  query += platform::stringWithFormat("&px=%lf&py=%lf", {longitude, latitude});
  if (const auto& common = commonQueryParameters()) query += common();
  return platform::escapeURL(serverURL(kLocationServiceServerSetting, query));
}

std::shared_ptr<JsonPOIInfo> GVReverseGeoCoder::parse(std::string_view text) {
  std::optional<platform::Value> root = GVJSONSerialization::objectWithString(text);
  if (!root || !root->isDictionary()) return nullptr;
  const platform::Value& info = (*root)["info"];
  // The fallback of -1 matches neither expected value, so an answer lacking its type or error
  // field is refused as well.
  if (!info.isDictionary() || info["type"].asInt(-1) != 32 || info["error"].asInt(-1) != 0) return nullptr;
  const platform::Value& detail = (*root)["detail"];
  if (!detail.isDictionary()) return nullptr;
  const platform::Value& results = detail["results"];
  if (!results.isArray() || results.size() == 0) return nullptr;
  platform::Value place = results[results.size() - 1];
  if (!place.isDictionary()) return nullptr;
  // The position must go before the record is built, because initWithContent stores the content as
  // it stands.
  place.remove("pointx");
  place.remove("pointy");
  const platform::Value& addr = place["addr"];
  if (addr.isNull() || (addr.isString() && addr.asStringView().empty())) place.set("addr", "");
  return JsonPOIInfo::initWithContent(place);
}

void GVReverseGeoCoder::start() {
  platform::assertMainThread("GVReverseGeoCoder::start");
  if (isQuerying()) return;
  // The item is kept before it is queued, so that callbacks can be matched against it.
  item_ = GVConnectionItem::itemWithCmd(kReverseGeocodingCommand, requestURL(coordinate_), shared_from_this(), {});
  GVConnectionPool::defaultConnectionPool().addTask(item_);
}

void GVReverseGeoCoder::cancel() {
  platform::assertMainThread("GVReverseGeoCoder::cancel");
  if (!item_) return;
  // Once the item is cleared below, a late callback no longer matches and is ignored.
  requester_.cancelAll();
  item_.reset();
}

bool GVReverseGeoCoder::isQuerying() const {
  // A lookup superseded by a newer one of the pool's command is over: it will hear nothing.
  return item_ && !item_->isCancelled();
}

void GVReverseGeoCoder::connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) {
  if (item != item_) return;
  std::optional<std::string> text = item->responseString(false);
  // An unusable answer also clears the place found by an earlier lookup.
  poi_ = text ? parse(*text) : nullptr;
  if (!poi_) {
    fail();
    return;
  }
  // Cleared before the delegate is called, so isQuerying is already false and the delegate may
  // start another lookup from inside the callback.
  item_.reset();
  // name() substitutes the unknown-place text for a missing name, so the suffix then follows that
  // text.
  poi_->setName(poi_->name() + std::string(kNearbySuffix));
  // Keep both alive through the callback, which may drop either.
  std::shared_ptr<GVReverseGeoCoder> self = shared_from_this();
  std::shared_ptr<JsonPOIInfo> found = poi_;
  if (auto delegate = delegate_.lock()) delegate->reverseGeocoderDidFindPOI(*this, found);
}

void GVReverseGeoCoder::connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item,
                                                       const platform::Error& /*error*/) {
  if (item != item_) return;
  fail();
}

// Shared ending for transport errors and unusable answers. The local reference keeps this object
// alive if the delegate drops its last owner during the call.
void GVReverseGeoCoder::fail() {
  item_.reset();
  std::shared_ptr<GVReverseGeoCoder> self = shared_from_this();
  if (auto delegate = delegate_.lock()) delegate->reverseGeocoderDidFailWithError(*this, std::nullopt);
}
