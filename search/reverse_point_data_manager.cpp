/*
 * Keeps the one long-pressed map point and tells observers whenever it changes. search() stores a
 * placeholder record at once and starts a reverse lookup with this object as delegate. The
 * lookup's answer is merged into that same record, while a failure shows an alert and goes through
 * clear(). State is changed before the matching notification is posted, because observers read the
 * new point back from the manager.
 */
#include "search/reverse_point_data_manager.hpp"

#include "core/coordinate_transformer.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/ui/alert_view.hpp"

namespace {

void post(std::string_view name, std::any object = {}) {
  platform::NotificationCenter::defaultCenter().post(name, std::move(object));
}

}  // namespace

std::shared_ptr<ReversePointDataManager> ReversePointDataManager::defaultManager() {
  static platform::NeverDestroyed<std::shared_ptr<ReversePointDataManager>> instance(
      std::make_shared<ReversePointDataManager>());
  return *instance;
}

std::shared_ptr<JsonPOIInfo> ReversePointDataManager::placeholderForPoint(_ZGMapPoint point) {
  platform::Value content = platform::Value::dictionary({{"name", kPlaceholderName},
                                                         {"addr", kPlaceholderAddress},
                                                         {"pointx", CoordinateTransformer::clientToServerX(point.x)},
                                                         {"pointy", CoordinateTransformer::clientToServerY(point.y)}});
  auto record = JsonPOIInfo::initWithContent(content);
  record->setCategory(kPlaceholderName);
  return record;
}

void ReversePointDataManager::search(_ZGMapPoint point) {
  platform::assertMainThread("ReversePointDataManager::search");
  reversePoint_ = placeholderForPoint(point);
  // The delegate comes off before the cancel, so nothing the old lookup still reports can reach
  // the record just made for the new point.
  if (reverseGeoCoder_) {
    reverseGeoCoder_->setDelegate(nullptr);
    reverseGeoCoder_->cancel();
  }
  reverseGeoCoder_ = GVReverseGeoCoder::initWithCoordinate(point);
  // shared_from_this() needs the manager to be owned by a shared_ptr, as defaultManager()
  // arranges; a manager on the stack would throw here.
  reverseGeoCoder_->setDelegate(shared_from_this());
  reverseGeoCoder_->start();
  post(GVReversePointChangedNotification, platform::Value::dictionary({{"animated", true}}));
}

void ReversePointDataManager::clear() {
  platform::assertMainThread("ReversePointDataManager::clear");
  // With no point held nothing is posted, so a repeated clear does not make observers rebuild for
  // nothing.
  if (!reversePoint_) return;
  reversePoint_.reset();
  post(GVReversePointChangedNotification);
}

void ReversePointDataManager::replaceReversePointWithPOI(const std::shared_ptr<JsonPOIInfo>& poi) {
  platform::assertMainThread("ReversePointDataManager::replaceReversePointWithPOI");
  reversePoint_ = poi;
  // A null place is accepted: the held point becomes empty and both notifications still go out.
  if (poi) poi->setChanged(true);
  post(GVReversePointChangedNotification);
  post(GVReversePointFinishedNotification);
}

void ReversePointDataManager::reverseGeocoderDidFindPOI(GVReverseGeoCoder& /*geocoder*/,
                                                        const std::shared_ptr<JsonPOIInfo>& poi) {
  // The point may have been cleared while the lookup ran; there is nothing left to fill in.
  if (!reversePoint_) return;
  platform::Value& content = reversePoint_->mutableContent();
  // Fields are copied into the held record instead of swapping the record.
  // ReversePointResultOverlay compares record pointers, so keeping the object lets it refresh the
  // open callout without dropping a new marker.
  for (const auto& [key, value] : poi->content().asDictionary()) content.set(key, value);
  reversePoint_->setName(poi->name());
  reversePoint_->setChanged(true);
  post(GVReversePointChangedNotification);
  post(GVReversePointFinishedNotification);
}

void ReversePointDataManager::reverseGeocoderDidFailWithError(GVReverseGeoCoder& /*geocoder*/,
                                                              const std::optional<platform::Error>& /*error*/) {
  failureAlert_ = std::make_shared<platform::AlertView>(kFailureTitle, "", std::weak_ptr<platform::AlertViewDelegate>(),
                                                        kFailureButton);
  failureAlert_->show();
  clear();
}
