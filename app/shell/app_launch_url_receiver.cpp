#include "app/shell/app_launch_url_receiver.hpp"

#include "app/shell/main_screen_reset.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "core/place/json_poi_info.hpp"
#include "map/view/gv_map_view.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/notification_center.hpp"
#include "search/place_marker_overlay.hpp"
#include "search/reverse_point_data_manager.hpp"
#include "search/reverse_point_result_overlay.hpp"

using namespace platform;

namespace {

void notAvailable(const char* what) {
  logf(LogLevel::Warning, kLaunchURLLogTag, "%s is not available in this build; the link opens nothing", what);
}

// Opens the place's marker through the main screen's focus, which centres the map on it (animated).
void focusPlace(BaseViewController& screen, const std::shared_ptr<JsonPOIInfo>& place) {
  ReversePointResultOverlay* overlay = screen.reversePointOverlay();
  if (!overlay) return;
  for (const auto& annotation : overlay->annotationSet()) {
    if (PlaceMarkerOverlay::placeOf(annotation.get()) == place) screen.focusAnnotation(annotation);
  }
}

}  // namespace

BaseViewController* AppLaunchURLReceiver::screen() const { return delegate_.baseViewController(); }

void AppLaunchURLReceiver::hideIntroduceView() { delegate_.hideIntroduceView(); }

void AppLaunchURLReceiver::stopAutomaticLocating() { delegate_.setStopAutomaticLocating(true); }

void AppLaunchURLReceiver::closeOtherUI() {
  if (BaseViewController* main = screen()) ::closeOtherUI(*main);
}

void AppLaunchURLReceiver::openStreetViewEntry(const StreetViewEntry&) { notAvailable("street view"); }

std::shared_ptr<JsonPOIInfo> AppLaunchURLReceiver::placeRecord(const SharedPlace& place) {
  auto record = JsonPOIInfo::initWithContent(Value(place.content));
  record->setCategory(place.category);
  return record;
}

void AppLaunchURLReceiver::showSharedPlace(const SharedPlace& place) {
  BaseViewController* main = screen();
  if (!main) return;
  auto record = placeRecord(place);
  // The map stops following the user even when the place's marker is not found below.
  NotificationCenter::defaultCenter().post(kGVStopTrackingLocationNotification);
  ReversePointDataManager::defaultManager()->replaceReversePointWithPOI(record);
  focusPlace(*main, record);
  logf(LogLevel::Info, kLaunchURLLogTag, "showing the shared place \"%s\"", record->name().c_str());
}

void AppLaunchURLReceiver::searchRoute(const RouteEntry&, const RouteEnd&, const RouteEnd&) {
  notAvailable("the route search screen");
}

void AppLaunchURLReceiver::joinLocationShare(const std::string&) { notAvailable("location sharing"); }

void AppLaunchURLReceiver::handleMessagingAppURL(const std::string&) { notAvailable("the messaging app's share SDK"); }

void AppLaunchURLReceiver::handleBackFromMessenger() { notAvailable("the messenger's share SDK"); }
