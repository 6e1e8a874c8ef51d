/*
 * Carries out what a launch link asks for: showing a shared place, opening street view, searching
 * a route, joining a location share or passing a URL on. Street view, route search, location
 * sharing and the open platform are reached through slots that setters fill; while a slot is
 * empty, the request only logs a warning. A linked place becomes one record object, which replaces
 * the reverse point and is then sought among the overlay's annotations so that the screen can
 * focus on it.
 */
#include "app/shell/app_launch_url_receiver.hpp"

#include "app/shell/main_screen_reset.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "core/place/json_poi_info.hpp"
#include "map/view/gv_map_view.hpp"
#include "markers/place_marker_overlay.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"
#include "search/reverse_point_data_manager.hpp"
#include "search/reverse_point_result_overlay.hpp"
#include "share/dunami_sdk_manager.hpp"
#include "share/kx_sdk_manager.hpp"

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
    // The comparison is by pointer, not by content: the caller must pass the very record it gave
    // to replaceReversePointWithPOI(). A second record with equal fields would find no marker, and
    // the map would not move.
    if (PlaceMarkerOverlay::placeOf(annotation.get()) == place) screen.focusAnnotation(annotation);
  }
}

}  // namespace

BaseViewController* AppLaunchURLReceiver::screen() const { return delegate_.baseViewController(); }

void AppLaunchURLReceiver::hideIntroduceView() { delegate_.hideIntroduceView(); }

void AppLaunchURLReceiver::stopAutomaticLocating() { delegate_.setStopAutomaticLocating(true); }

void AppLaunchURLReceiver::closeOtherUI() {
  // The leading :: selects the free function; without it the name would resolve to this method.
  if (BaseViewController* main = screen()) ::closeOtherUI(*main);
}

namespace {

// An empty opener tests false, which is how callers notice that none was set. Being local to the
// function, the static is built on first use, so the setter can run before anything else here.
AppLaunchURLReceiver::StreetViewLinkOpener& streetViewLinkOpener() {
  static AppLaunchURLReceiver::StreetViewLinkOpener opener;
  return opener;
}

}  // namespace

void AppLaunchURLReceiver::setStreetViewLinkOpener(StreetViewLinkOpener opener) { streetViewLinkOpener() = std::move(opener); }

void AppLaunchURLReceiver::openStreetViewEntry(const StreetViewEntry& entry) {
  BaseViewController* main = screen();
  if (!main) return;
  if (!streetViewLinkOpener()) {
    notAvailable("street view");
    return;
  }
  RIZarAppDelegate* delegate = &delegate_;
  // The block may be stored and run later, so it copies the entry and holds the application
  // delegate rather than this receiver. The delegate must still exist when it runs.
  auto open = [delegate, entry] {
    BaseViewController* main = delegate->baseViewController();
    // Looked up again, because the screen or the opener may have changed between the request and a
    // postponed run.
    if (!main || !streetViewLinkOpener()) return;
    std::shared_ptr<JsonPOIInfo> record;
    // An entry without a place leaves the map and its marker alone, and the opener receives a null
    // record.
    if (entry.place) {
      record = placeRecord(*entry.place);
      NotificationCenter::defaultCenter().post(kGVStopTrackingLocationNotification);
      // The record must be in place before focusPlace() looks for it, and following must already
      // have stopped, or the map could move back to the user.
      ReversePointDataManager::defaultManager()->replaceReversePointWithPOI(record);
      focusPlace(*main, record);
    }
    streetViewLinkOpener()(*main, entry, std::move(record));
  };
  // Street view still holds the map's drawing: the link opens once it has given it back.
  if (main->isOpeningOfStreetView()) {
    main->setStreetViewPresenterBlock(std::move(open));
  } else {
    open();
  }
}

std::shared_ptr<JsonPOIInfo> AppLaunchURLReceiver::placeRecord(const SharedPlace& place) {
  auto record = JsonPOIInfo::initWithContent(Value(place.content));
  // Set after the content is read, so the link's own category is the one that counts.
  record->setCategory(place.category);
  return record;
}

void AppLaunchURLReceiver::showSharedPlace(const SharedPlace& place) {
  BaseViewController* main = screen();
  if (!main) return;
  auto record = placeRecord(place);
  // The map stops following the user even when the place's marker is not found below.
  NotificationCenter::defaultCenter().post(kGVStopTrackingLocationNotification);
  // The same object goes to the manager and to focusPlace(), which finds the marker by identity.
  ReversePointDataManager::defaultManager()->replaceReversePointWithPOI(record);
  focusPlace(*main, record);
  logf(LogLevel::Info, kLaunchURLLogTag, "showing the shared place \"%s\"", record->name().c_str());
}

namespace {
AppLaunchURLReceiver::RouteLinkOpener& routeLinkOpener() {
  static NeverDestroyed<AppLaunchURLReceiver::RouteLinkOpener> opener;
  return *opener;
}
}  // namespace

void AppLaunchURLReceiver::setRouteLinkOpener(RouteLinkOpener opener) { routeLinkOpener() = std::move(opener); }

void AppLaunchURLReceiver::searchRoute(const RouteEntry& entry, const RouteEnd& start, const RouteEnd& end) {
  // A missing opener is reported even when there is no main screen; a missing screen alone ends
  // the request without a log line.
  if (!routeLinkOpener()) {
    notAvailable("the route search screen");
    return;
  }
  if (BaseViewController* main = screen()) routeLinkOpener()(*main, entry, start, end);
}

namespace {
AppLaunchURLReceiver::LocationShareJoiner& locationShareJoiner() {
  static NeverDestroyed<AppLaunchURLReceiver::LocationShareJoiner> joiner;
  return *joiner;
}
}  // namespace

void AppLaunchURLReceiver::setLocationShareJoiner(LocationShareJoiner joiner) { locationShareJoiner() = std::move(joiner); }

void AppLaunchURLReceiver::joinLocationShare(const std::string& invitation) {
  BaseViewController* main = screen();
  if (!locationShareJoiner()) {
    notAvailable("location sharing");
    return;
  }
  // As with routes, the joiner is checked first, and without a main screen the invitation is
  // dropped silently.
  if (main) locationShareJoiner()(*main, invitation);
}

void AppLaunchURLReceiver::handleMessagingAppURL(const std::string& url) { DunamiSDKManager::defaultManager().handleURL(url); }

void AppLaunchURLReceiver::handleBackFromMessenger() { KXSDKManager::defaultManager().handleBackFromKX(); }

namespace {
AppLaunchURLReceiver::OpenPlatformURLHandler& openPlatformURLHandler() {
  static NeverDestroyed<AppLaunchURLReceiver::OpenPlatformURLHandler> handler;
  return *handler;
}
}  // namespace

void AppLaunchURLReceiver::setOpenPlatformURLHandler(OpenPlatformURLHandler handler) {
  openPlatformURLHandler() = std::move(handler);
}

// Returns false when no handler is set; otherwise the handler's own answer goes back to the
// caller.
bool AppLaunchURLReceiver::handleOpenPlatformURL(const std::string& url) {
  if (!openPlatformURLHandler()) {
    notAvailable("the open platform");
    return false;
  }
  return openPlatformURLHandler()(url);
}
