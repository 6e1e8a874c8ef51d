// The main screen's locate-me button, the map's tracking modes and the answers to the map view's
// locating callbacks.
#include <cmath>

#include "app/shell/base_view_controller.hpp"
#include "app/shell/base_view_parts.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "markers/location_overlay.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/location/location.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/application.hpp"
#include "search/main_screen_notifications.hpp"
#include "settings/setting_keys.hpp"
#include "stats/user_op_data_manager.hpp"

using namespace platform;
using namespace base_view_parts;

namespace {

constexpr const char* kLocatingDeniedMessage = "请打开“定位服务”来允许“Corvath地图”确定您的位置";
constexpr const char* kLocatingFailedMessage = "暂时无法确定您的位置，请稍后重试";
constexpr const char* kLocatingAlertButton = "我知道了";

// The locate-me button's icon per tracking mode; null for a mode it has none for.
const char* locateMeIcon(int mode) {
  switch (mode) {
    case kTrackingNone: return "icon_map_location.png";
    case kTrackingFollow: return "icon_map_position.png";
    case kTrackingFollowWithHeading: return "icon_map_compass.png";
    default: return nullptr;
  }
}

// The navigation tool bar's tracking button while the map follows the user.
const char* trackButtonIcon(int mode) {
  return mode == kTrackingFollowWithHeading ? "navi_icon_normal.png" : "navi_icon_location.png";
}

// The statistics key of the time spent in a tracking mode.
const char* timeInModeKey(int mode) {
  switch (mode) {
    case kTrackingNone: return "I_M_L_U";
    case kTrackingFollow: return "I_M_L_F";
    case kTrackingFollowWithHeading: return "I_M_L_C";
    default: return nullptr;
  }
}

}  // namespace

void BaseViewController::buildLocationButton(View& view) {
  locationButton_ = std::make_shared<GVLocationButton>(Rect(4, 0, kLocationButtonSize, kLocationButtonSize));
  locationButton_->setBackgroundColor(Color::white(1, 0.92));
  locationButton_->setImage(imageNamed(locateMeIcon(kTrackingNone)), ControlStateNormal);
  locationButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { handleLocationButton(); });
  view.addSubview(locationButton_);
}

void BaseViewController::observeLocationNotifications() {
  auto& center = NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserver(kGVStopTrackingLocationNotification, [this](const Notification&) {
    stopTrackingLocation();
  }));
  observers_.push_back(center.addObserver(GVShowMyLocationNotification, [this](const Notification&) {
    handleShowMyLocation();
  }));
  observers_.push_back(center.addObserver(kGVUserTrackingModeDidChangeNotification, [this](const Notification& n) {
    const auto* modes = std::any_cast<Value>(&n.object);
    if (!modes || !modes->isDictionary()) return;
    handleUserTrackingModeDidChangeNotification(static_cast<int>((*modes)["oldUserTrackingMode"].asInt()),
                                                static_cast<int>((*modes)["newUserTrackingMode"].asInt()));
  }));
}

void BaseViewController::handleLocationButton() {
  const int mode = baseView_ ? baseView_->userTrackingMode() : kTrackingNone;
  UserOpDataManager::accumulate("I_M_LOC");
  UserOpDataManager::sharedInstance()->accumulateValue("I_M_LOC_STATUS", std::to_string(mode), true);
  if (baseView_) {
    baseView_->setManualLocating(true);
    baseView_->setShowsUserLocation(true);
    switch (mode) {
      case kTrackingNone:
        baseView_->setUserTrackingMode(kTrackingFollow);
        break;
      case kTrackingFollow:
        baseView_->setUserTrackingMode(kTrackingFollowWithHeading);
        break;
      case kTrackingFollowWithHeading:
        baseView_->setUserTrackingMode(kTrackingFollow);
        baseView_->setSkew(false, true);
        break;
      default:
        baseView_->setUserTrackingMode(kTrackingNone);
        baseView_->setSkew(false, true);
        break;
    }
  }
  hidePopSettingView();
}

void BaseViewController::startLocating() {
  if (!baseView_) return;
  baseView_->setShowsUserLocation(true);
  baseView_->setUserTrackingMode(kTrackingFollow);
}

void BaseViewController::handleShowMyLocation() {
  if (!baseView_) return;
  baseView_->setManualLocating(true);
  startLocating();
  if (locationOverlay_ && locationOverlay_->userLocationAnnotation()) {
    baseView_->selectAnnotation(*locationOverlay_->userLocationAnnotation(), true, true);
  }
}

void BaseViewController::startUpdatingHeading() { setUserTrackingMode(kTrackingFollowWithHeading); }
void BaseViewController::stopUpdatingHeading() { setUserTrackingMode(kTrackingNone); }

void BaseViewController::handleUserTrackingModeDidChangeNotification(int oldMode, int newMode) {
  recordRunningTimeInLocationState(oldMode);
  // Before the view loads there is nothing to show the mode on.
  if (!locationButton_) return;
  if (newMode == kTrackingFollow || newMode == kTrackingFollowWithHeading) {
    const ImageRef icon = imageNamed(trackButtonIcon(newMode));
    locationTrackButton_->setImage(icon, ControlStateNormal);
    locationTrackButton_->setImage(icon, ControlStateHighlighted);
    stopNaviTimer();
  }
  if (const char* icon = locateMeIcon(newMode)) locationButton_->setImage(imageNamed(icon), ControlStateNormal);
  shouldShowNavigationGuideView(newMode != kTrackingNone);

  updateIdleTimer(newMode);
}

void BaseViewController::updateIdleTimer(int trackingMode) {
  // With "KeepScreenAlive" the launch disabled the idle timer for good.
  if (UserDefaults::standard().boolForKey(kSettingKeepScreenAlive)) return;
  Application::sharedApplication().setIdleTimerDisabled(isNavigating_ || trackingMode == kTrackingFollow ||
                                                        trackingMode == kTrackingFollowWithHeading);
}

void BaseViewController::recordRunningTimeInLocationState(int mode) {
  const char* key = timeInModeKey(mode);
  if (!key) return;
  auto statistics = UserOpDataManager::sharedInstance();
  // A clock set back counts nothing rather than a negative time.
  const double seconds = std::max(0.0, std::floor(statistics->updateTimeStampOfLocating()));
  statistics->accumulateCount(key, static_cast<int64_t>(seconds));
}

void BaseViewController::touchesBeganEvent() { stopNaviTimer(); }
void BaseViewController::touchesEndedEvent() { startNaviTimer(); }

// The locate-me button spins until a fix is valid.
// (In a location-share session the distance to the friend follows each fix, with location sharing.)
void BaseViewController::mapViewDidUpdateUserLocation(GVMapView&, const GVUserLocation&) {
  needsAlertLocatingFailure_ = false;
  locationButton_->setLocationValid(true);
}

void BaseViewController::mapViewDidFailToLocateUserWithError(GVMapView&, const Error& error) {
  // One alert per arming: the launch arms it, a fix or the alert itself disarms it. A failure
  // that carries no error (an empty one) only marks the button.
  const bool hasError = !(error == Error{});
  if (hasError && needsAlertLocatingFailure_) {
    const char* message = error.code == LocationErrorDenied ? kLocatingDeniedMessage : kLocatingFailedMessage;
    auto alert = std::make_shared<AlertView>(std::string(), message, std::weak_ptr<AlertViewDelegate>(),
                                             std::optional<std::string>(kLocatingAlertButton));
    alert->show();
    needsAlertLocatingFailure_ = false;
  }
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
