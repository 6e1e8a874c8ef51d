/*
 * Keeps the user's position as a place record whose name and address come from a reverse lookup.
 * Setting the map point only stores the position; the lookup waits until a callout is about to
 * appear, and its answer or failure then rewrites the texts for the current type. Each change of
 * text ends in a notification, on which a callout can refresh itself. The found name also goes to
 * one sink shared by all instances.
 */
#include "map/view/gv_user_location.hpp"

#include <cstdlib>

#include "core/coordinate_transformer.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/string_format.hpp"

namespace {

// Held weakly, so registering does not keep the sink alive, and each use must lock it first.
std::weak_ptr<GVMyLocationNameSink>& myLocationNameSink() {
  static platform::NeverDestroyed<std::weak_ptr<GVMyLocationNameSink>> sink;
  return *sink;
}

platform::Value initialContent(int type) {
  switch (type) {
    case GVUserLocation::UserLocationTypeReplay:
      return platform::Value::dictionary({{"name", GVUserLocation::kReplayName}});
    case GVUserLocation::UserLocationTypeQuerying:
      return platform::Value::dictionary({{"name", GVUserLocation::kQueryingName}});
    // Covers the normal type and any unknown one; only here does the content start with an
    // address.
    default:
      return platform::Value::dictionary(
          {{"name", GVUserLocation::kMyLocationName}, {"addr", GVUserLocation::kSearchingAddress}});
  }
}

}  // namespace

GVUserLocation::GVUserLocation() {
  updateWithContent(initialContent(UserLocationTypeNormal));
  setCategory(kMyLocationName);
}

GVUserLocation::~GVUserLocation() {
  if (!reverseGeoCoder_) return;
  // The delegate is cleared before the cancel, so that a callback from it cannot reach an object
  // being destroyed.
  reverseGeoCoder_->setDelegate(nullptr);
  reverseGeoCoder_->cancel();
}

void GVUserLocation::setMyLocationNameSink(std::weak_ptr<GVMyLocationNameSink> sink) {
  myLocationNameSink() = std::move(sink);
}

void GVUserLocation::setUserLocationType(int type) {
  platform::assertMainThread("GVUserLocation::setUserLocationType");
  if (type == userLocationType_) return;
  userLocationType_ = type;
  // The whole content is replaced, so names and details found for the former type do not linger
  // under the new one.
  replaceContent(initialContent(type));
  setChanged(true);
  postReverseInfo();
}

void GVUserLocation::setMapPoint(_ZGMapPoint point) {
  mapPoint_ = point;
  hasMapPoint_ = true;
  writePosition();
}

void GVUserLocation::writePosition() {
  // Until a point has been set, the zero default must not be written out as if it were a real
  // place.
  if (!hasMapPoint_) return;
  platform::Value& content = mutableContent();
  content.set("pointx", CoordinateTransformer::clientToServerX(mapPoint_.x));
  content.set("pointy", CoordinateTransformer::clientToServerY(mapPoint_.y));
}

void GVUserLocation::replaceContent(platform::Value content) {
  // The new content may bring another place's position, so the user's own must be written after
  // it.
  updateWithContent(content);
  // A copy of the record (a shared place, a route end) reads its position from the content.
  writePosition();
}

void GVUserLocation::postReverseInfo() {
  platform::NotificationCenter::defaultCenter().post(GVUserLocationDidUpdateReverseInfo);
}

// Picks the cheapest source for the callout: a replay needs no lookup, a running query is left to
// finish, a nearby earlier answer is reused, and only then does a new query start.
void GVUserLocation::calloutWillAppear() {
  platform::assertMainThread("GVUserLocation::calloutWillAppear");
  if (userLocationType_ == UserLocationTypeReplay) {
    postReverseInfo();
    return;
  }
  if (reverseGeoCoder_ && reverseGeoCoder_->isQuerying()) return;
  if (userLocationType_ == UserLocationTypeNormal && reverseGeoCoder_ && reverseGeoCoder_->poi()) {
    const _ZGMapPoint looked = reverseGeoCoder_->coordinate();
    // Widened to 64 bits because the difference of two 32-bit values can overflow: 2,000,000,000
    // minus -2,000,000,000 is 4,000,000,000. Each axis is tested on its own, so the reuse area is
    // a square.
    if (std::abs(int64_t{looked.x} - mapPoint_.x) <= kReuseDistance &&
        std::abs(int64_t{looked.y} - mapPoint_.y) <= kReuseDistance) {
      replaceContent(reverseGeoCoder_->poi()->content());
      setChanged(true);
      postReverseInfo();
      return;
    }
  }
  if (reverseGeoCoder_) {
    // The old coder is detached first, so that a late answer for the former position cannot
    // overwrite the new lookup's texts.
    reverseGeoCoder_->setDelegate(nullptr);
    reverseGeoCoder_->cancel();
  }
  reverseGeoCoder_ = GVReverseGeoCoder::initWithCoordinate(mapPoint_);
  // shared_from_this() requires the object to be owned by a shared_ptr; on one that is not, it
  // throws.
  reverseGeoCoder_->setDelegate(std::static_pointer_cast<GVUserLocation>(shared_from_this()));
  reverseGeoCoder_->start();
  clearReversePOIInfo();
}

void GVUserLocation::addReversePOIInfo(const std::shared_ptr<JsonPOIInfo>& poi) {
  if (!poi) return;
  platform::Value& content = mutableContent();
  const platform::Value& xpinfo = poi->content()["xpinfo"];
  if (xpinfo.isNull()) {
    // Removed when the new place has none, or the details of the previous place would stay under
    // the new name.
    content.remove("xpinfo");
  } else {
    content.set("xpinfo", xpinfo);
  }
  const std::string found = poi->name();
  if (userLocationType_ == UserLocationTypeNormal) {
    setName(platform::stringWithFormat("%@: %@", {kMyLocationName, found}));
    setAddr(poi->addr());
  } else if (userLocationType_ == UserLocationTypeQuerying) {
    setName(platform::stringWithFormat("我在%@", {found}));
    setAddr("");
  }
  // The replay name is a label rather than a place, so it is not passed on as the user's
  // whereabouts.
  if (found != kReplayName) {
    if (auto sink = myLocationNameSink().lock()) sink->setMyLocationName(found);
  }
  setChanged(true);
  postReverseInfo();
}

// Puts back the waiting texts of the current type, so the previous answer is not shown while a new
// query runs.
void GVUserLocation::clearReversePOIInfo() {
  mutableContent().remove("xpinfo");
  switch (userLocationType_) {
    case UserLocationTypeNormal:
      setName(kMyLocationName);
      setAddr(kSearchingAddress);
      break;
    case UserLocationTypeQuerying:
      setName(kQueryingName);
      setAddr("");
      break;
    case UserLocationTypeReplay:
      setName(kReplayName);
      setAddr("");
      break;
    default:
      break;
  }
  postReverseInfo();
}

void GVUserLocation::reverseGeocoderDidFindPOI(GVReverseGeoCoder& /*geocoder*/, const std::shared_ptr<JsonPOIInfo>& poi) {
  addReversePOIInfo(poi);
}

void GVUserLocation::reverseGeocoderDidFailWithError(GVReverseGeoCoder& /*geocoder*/,
                                                     const std::optional<platform::Error>& /*error*/) {
  // A replay keeps its texts, since neither branch applies, but the notification is posted all the
  // same.
  if (userLocationType_ == UserLocationTypeNormal) {
    setAddr(kFailedAddress);
  } else if (userLocationType_ == UserLocationTypeQuerying) {
    setName(kQueryFailedName);
    setAddr("");
  }
  setChanged(true);
  postReverseInfo();
}
