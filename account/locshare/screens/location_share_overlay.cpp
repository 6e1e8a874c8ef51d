/*
 * Keeps the friend's marker on the map up to date and fills its callout with a name, an age and an
 * address. A change notification reaches friendChanged, which moves the single record, rebuilds
 * the marker's view and passes the position to the map. Opening the callout makes the record start
 * a reverse lookup; its result is written into the record and announced by a notification, on
 * which the overlay renews both callout buttons. Name, phone number and update time are read from
 * the manager's current session whenever they are needed, so they are not tied to the session in
 * which the record was made.
 */
#include "account/locshare/screens/location_share_overlay.hpp"

#include <algorithm>
#include <cmath>

#include "core/coordinate_transformer.hpp"
#include "map/view/gv_map_view.hpp"
#include "markers/gv_annotation_view.hpp"
#include "markers/gv_callout_view.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/messaging/phone_dialer.hpp"
#include "widgets/gv_button_factory.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

// The record does not know the overlay; this notification is its only way to make the callout
// refresh.
void postReverseInfo() { NotificationCenter::defaultCenter().post(GVGVFriendLocationShareDidUpdateReverseInfo); }

// The marker's model: opening its callout starts the record's lookup.
class FriendAnnotation : public GVPlaceAnnotation {
 public:
  // The base class is initialised first and receives a copy of the pointer, so moving it into
  // record_ afterwards is valid.
  explicit FriendAnnotation(std::shared_ptr<GVFriendLocationShare> record)
      : GVPlaceAnnotation(record), record_(std::move(record)) {}
  void calloutWillAppear() override { record_->calloutWillAppear(); }

 private:
  std::shared_ptr<GVFriendLocationShare> record_;
};

}  // namespace

GVFriendLocationShare::GVFriendLocationShare(std::shared_ptr<LocationShareDataManager> manager)
    : manager_(manager ? std::move(manager) : LocationShareDataManager::defaultManager()) {
  // Gives the callout a name and a searching text to show before any lookup has answered.
  updateWithContent(Value::dictionary({{"name", kCategory}, {"addr", kSearchingAddress}}));
  setCategory(kCategory);
}

// The delegate is cleared before the cancel, so that cancelling cannot call back into a record
// that is being destroyed.
GVFriendLocationShare::~GVFriendLocationShare() {
  if (reverseGeoCoder_) {
    reverseGeoCoder_->setDelegate(nullptr);
    reverseGeoCoder_->cancel();
  }
}

void GVFriendLocationShare::setLocation(double latitude, double longitude) {
  // An identical position returns early and so keeps the address already found. Any other
  // position, however close, drops poiName_ at the end of this method.
  if (location_ && location_->first == latitude && location_->second == longitude) return;
  location_ = std::pair(latitude, longitude);
  Value& content = mutableContent();
  // The content holds server units, whereas coordinate() converts the stored degrees to client
  // points; both are derived from the same pair.
  content.set("pointx", CoordinateTransformer::longitudeToServerX(longitude));
  content.set("pointy", CoordinateTransformer::latitudeToServerY(latitude));
  poiName_.reset();
}

_ZGMapPoint GVFriendLocationShare::coordinate() const {
  // Before the first setLocation the position comes from the base class.
  if (!location_) return JsonPOIInfo::coordinate();
  // location_ is stored as latitude, longitude, but the transformer is given longitude first,
  // hence the swap.
  return CoordinateTransformer::coordinateToClientPoint({location_->second, location_->first});
}

std::string GVFriendLocationShare::friendName() const {
  return LocationShareDataManager::getFriendName(manager_->getFriend(manager_->currSession()));
}

double GVFriendLocationShare::friendUpdateTime() const {
  const Value* member = manager_->getFriend(manager_->currSession());
  // 0 means that there is no friend to ask about; getAddrInfo then leaves the age out.
  return member ? (*member)["update_time"].asDouble() : 0;
}

// Joins age and address. Without an update time only the address remains, or an empty text. With
// one but no address yet, the age is followed by dots, as in "5分钟前...".
std::string GVFriendLocationShare::getAddrInfo(double updateTime, double now, const std::optional<std::string>& address) {
  if (updateTime <= 0) return address.value_or("");
  // The absolute value treats an update time slightly ahead of the local clock like one equally
  // far in the past.
  const double age = std::fabs(now - updateTime);
  std::string when;
  // Divisions are cut to whole units: 60 seconds still reads "刚刚", 61 gives 1 minute, 3599 gives
  // 59 minutes and 3600 gives 1 hour. There is no larger unit, so 90000 seconds read as 25 hours.
  if (age < 61) {
    when = "刚刚";
  } else if (age < 3600) {
    when = std::to_string(static_cast<int>(age / 60)) + "分钟前";
  } else {
    when = std::to_string(static_cast<int>(age / 3600)) + "小时前";
  }
  return address ? when + "在" + *address : when + "...";
}

// Sets the texts at once from what is known, then starts a lookup only if there is a position,
// none is running and the last answer does not fit.
void GVFriendLocationShare::calloutWillAppear() {
  setName(friendName());
  setAddr(getAddrInfo(friendUpdateTime(), Clock::current()->wallTime(), poiName_));
  if (!location_) return;
  // A running lookup is left to finish even if the friend has moved since it began, so repeated
  // openings do not keep restarting it.
  if (reverseGeoCoder_ && reverseGeoCoder_->isQuerying()) return;
  const _ZGMapPoint point = coordinate();
  if (reverseGeoCoder_ && poiName_) {
    const _ZGMapPoint looked = reverseGeoCoder_->coordinate();
    // This matters when the friend moved while a lookup was running: the answer then belongs to
    // the earlier point, and is kept if both axes lie within kReuseDistance. Widening to 64 bits
    // first keeps the subtraction from overflowing.
    if (std::abs(int64_t{looked.x} - point.x) <= kReuseDistance && std::abs(int64_t{looked.y} - point.y) <= kReuseDistance) {
      return;
    }
  }
  if (reverseGeoCoder_) {
    // The callbacks do not check which coder is calling, so the old one must be detached before it
    // is replaced.
    reverseGeoCoder_->setDelegate(nullptr);
    reverseGeoCoder_->cancel();
  }
  reverseGeoCoder_ = GVReverseGeoCoder::initWithCoordinate(point);
  // Needs a record owned by a shared_ptr, which is how friendChanged creates it.
  reverseGeoCoder_->setDelegate(std::static_pointer_cast<GVFriendLocationShare>(shared_from_this()));
  reverseGeoCoder_->start();
  // Removes the details of the previous place, so they are not shown beside the new search.
  clearReverseInfo();
}

void GVFriendLocationShare::clearReverseInfo() {
  mutableContent().remove("xpinfo");
  postReverseInfo();
}

void GVFriendLocationShare::reverseGeocoderDidFindPOI(GVReverseGeoCoder&, const std::shared_ptr<JsonPOIInfo>& poi) {
  // An answer without a place changes nothing; the texts set when the callout opened stay.
  if (!poi) return;
  const Value& xpinfo = poi->content()["xpinfo"];
  if (xpinfo.isNull()) {
    // Removed rather than stored as null, so the record has no such entry at all.
    mutableContent().remove("xpinfo");
  } else {
    mutableContent().set("xpinfo", xpinfo);
  }
  poiName_ = poi->name();
  setName(friendName());
  // The age is worked out again, since time has passed between the opening and the answer.
  setAddr(getAddrInfo(friendUpdateTime(), Clock::current()->wallTime(), poiName_));
  setChanged(true);
  postReverseInfo();
}

void GVFriendLocationShare::reverseGeocoderDidFailWithError(GVReverseGeoCoder&, const std::optional<Error>&) {
  // With no name stored, the reuse test in calloutWillAppear cannot succeed, so the next opening
  // tries the lookup again.
  poiName_.reset();
  setAddr(kFailedAddress);
  setChanged(true);
  postReverseInfo();
}

LocationShareOverlay::LocationShareOverlay(std::shared_ptr<LocationShareDataManager> manager)
    : manager_(manager ? std::move(manager) : LocationShareDataManager::defaultManager()) {
  auto& center = NotificationCenter::defaultCenter();
  changed_ = center.addMainThreadObserver(GVFriendLocationShareChangedNotification, [this](const Notification& notification) {
    const Value* flag = std::any_cast<Value>(&notification.object);
    // An object that is not a Value, or not a numeric one, means a move without animation.
    friendChanged(flag && flag->isNumber() && flag->asBool());
  });
  reverseInfo_ = center.addMainThreadObserver(GVGVFriendLocationShareDidUpdateReverseInfo, [this](const Notification&) {
    setLeftBubble();
    setRightBubble();
    // An open callout lays itself out again with the new texts and buttons.
    for (const auto& view : annotationViewSet()) view->setChanged(true);
  });
}

// An empty result covers both a missing friend and a friend without a number; the buttons and
// their handlers rely on it.
std::string LocationShareOverlay::friendPhone() const {
  const Value* member = manager_->getFriend(manager_->currSession());
  return member ? (*member)["pho"].asString() : "";
}

void LocationShareOverlay::setLeftBubble() {
  const bool phone = !friendPhone().empty();
  leftType_ = phone ? kCallButton : kCallButtonInert;
  std::weak_ptr<GVOverlay> weak = weak_from_this();
  // Without a number the button gets an empty action. The weak pointer keeps a button that
  // outlives the overlay from calling into it.
  leftBubble_ = GVButtonFactory::bubbleButtonWithType(leftType_, this, phone ? Control::Action([weak](Control& sender, const Event*) {
    if (auto self = weak.lock()) self->clickLeftAccessory(sender);
  }) : Control::Action());
  // Updates the views that exist now; those made later get the same button in viewForAnnotation.
  for (const auto& view : annotationViewSet()) view->setLeftCalloutAccessoryView(leftBubble_);
}

void LocationShareOverlay::setRightBubble() {
  // Without a session or a friend the SMS button stays the live kind, as the phone's app has it;
  // it sends nothing without a number.
  const LocationShareSession session = manager_->currSession();
  // So the button is inert in one case only: there is a session, its friend is known, and that
  // friend has no number.
  const bool live = !friendPhone().empty() || !session || !manager_->getFriend(session);
  rightType_ = live ? kSMSButton : kSMSButtonInert;
  std::weak_ptr<GVOverlay> weak = weak_from_this();
  rightBubble_ = GVButtonFactory::bubbleButtonWithType(rightType_, this, live ? Control::Action([weak](Control& sender, const Event*) {
    if (auto self = weak.lock()) self->clickRightAccessory(sender);
  }) : Control::Action());
  for (const auto& view : annotationViewSet()) view->setRightCalloutAccessoryView(rightBubble_);
}

void LocationShareOverlay::clickRightAccessory(Control&) {
  GVUserActionStatistics::accumulate("I_TA_MP_TA_SMS");
  const std::string phone = friendPhone();
  if (phone.empty()) return;
  // The number is sent on as it is stored, in an array of one element; the dialling handler below
  // removes the dashes.
  NotificationCenter::defaultCenter().post(GVLocationShareMapSendSMSNotification, Value::array({phone}));
}

void LocationShareOverlay::clickLeftAccessory(Control&) {
  GVUserActionStatistics::accumulate("I_TA_MP_TA_TEL");
  std::string phone = friendPhone();
  // Turns "12-34" into "1234"; a text made only of dashes becomes empty and is not dialled.
  std::erase(phone, '-');
  if (!phone.empty()) PhoneDialer::dial(phone);
}

void LocationShareOverlay::friendChanged(bool animated) {
  // Without a fix the record and its last position are kept, so the marker does not vanish merely
  // because no new position is available.
  const auto fix = manager_->friendFix();
  if (fix) {
    // Created once and then reused, so an address already found and a running lookup survive later
    // updates.
    if (!record_) {
      record_ = std::make_shared<GVFriendLocationShare>(manager_);
      annotation_ = std::make_shared<FriendAnnotation>(record_);
    }
    record_->setLocation(fix->latitude, fix->longitude);
    record_->setAccuracy(fix->accuracy);
  }
  // A new fix rebuilds the marker's view; the friend's callout, when open, stays open on it.
  GVCalloutView* callout = GVCalloutView::existingCalloutView();
  // The existing callout may belong to another marker; it is touched only if its user is one of
  // this overlay's views.
  const bool calloutOpen = callout && std::any_of(annotationViewSet().begin(), annotationViewSet().end(),
                                                  [&](const auto& view) { return callout->user() == view.get(); });
  // Must come before reload, which replaces the view the callout is attached to; afterwards
  // keepOpenOn gives it the new view, or null when no marker is shown.
  if (calloutOpen) callout->releaseOwnerForRebuild();
  setHidden(manager_->hidden() || manager_->bWap() || !record_);
  reload();
  if (calloutOpen) callout->keepOpenOn(hidden() || annotationViewSet().empty() ? nullptr : annotationViewSet().front().get());
  // The engine's friend marker moves there (animated when the manager says so) and draws the fix's
  // accuracy as a circle around it.
  if (fix && record_) {
    // Skipped when there is no map. The test depends on the fix alone, not on whether the overlay
    // is hidden.
    if (GVMapView* map = GVMapView::defaultMapView()) {
      const _ZGMapPoint point = record_->coordinate();
      map->setLocationShareInfo(point.x, point.y, static_cast<float>(record_->accuracy()), animated);
    }
  }
}

void LocationShareOverlay::doLoad() {
  // Holds one annotation at most, and none until the first fix has created the record.
  setAnnotationSet(annotation_ ? std::vector<std::shared_ptr<GVAnnotation>>{annotation_} : std::vector<std::shared_ptr<GVAnnotation>>());
}

std::shared_ptr<GVAnnotationView> LocationShareOverlay::viewForAnnotation(const std::shared_ptr<GVAnnotation>& annotation,
                                                                          std::shared_ptr<GVAnnotationView> reusingView) {
  auto view = reuse(annotation, std::move(reusingView));
  view->setCanShowCallout(true);
  view->setImageName(kImageName);
  view->setAnchorPoint(Point{0, 0});
  // The buttons are made on first need. They are still assigned explicitly below, because the
  // setters reach only views already in annotationViewSet.
  if (!leftBubble_) setLeftBubble();
  if (!rightBubble_) setRightBubble();
  view->setLeftCalloutAccessoryView(leftBubble_);
  view->setRightCalloutAccessoryView(rightBubble_);
  return view;
}

// Does nothing while the marker is hidden or has no view.
void LocationShareOverlay::showCallout() {
  if (hidden() || annotationViewSet().empty()) return;
  // The buttons follow the session shown now.
  setLeftBubble();
  setRightBubble();
  // With a single annotation, the front view is the friend's marker.
  annotationViewSet().front()->showCallout();
}
