// The main screen's locate-me button, the map's tracking modes and the answers to the map view's
// locating callbacks.
#include "app/shell/base_view_controller.hpp"
#include "app/shell/base_view_parts.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/image_library.hpp"

using namespace platform;
using namespace base_view_parts;

void BaseViewController::buildLocationButton(View& view) {
  locationButton_ = std::make_shared<GVLocationButton>(Rect(4, 0, kLocationButtonSize, kLocationButtonSize));
  locationButton_->setBackgroundColor(Color::white(1, 0.92));
  locationButton_->setImage(imageNamed("location.png"), ControlStateNormal);
  view.addSubview(locationButton_);
}

void BaseViewController::observeLocationNotifications() {
  auto& center = NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserver(kGVStopTrackingLocationNotification, [this](const Notification&) {
    stopTrackingLocation();
  }));
}

// The locate-me button spins until a fix is valid.
void BaseViewController::mapViewDidUpdateUserLocation(GVMapView&, const GVUserLocation&) {
  locationButton_->setLocationValid(true);
}

void BaseViewController::mapViewDidFailToLocateUserWithError(GVMapView&, const Error&) {
  locationButton_->setLocationValid(false);
}

void BaseViewController::setUserTrackingMode(int mode) {
  if (baseView_) baseView_->setUserTrackingMode(mode);
}

void BaseViewController::stopTrackingLocation() {
  if (baseView_) baseView_->stopTrackingLocation();
}

void BaseViewController::setFollowUserLocationEnabled(bool enabled) {
  if (baseView_) baseView_->setFollowUserLocationEnabled(enabled);
}

void BaseViewController::recordRunningTimeInLocationState(int) {}
