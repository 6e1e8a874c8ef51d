/*
 * Passes each life-cycle step straight to the object that does the work and decides nothing about
 * order, which stays with the caller. Map steps go through mapOf and main-screen steps test
 * mainScreen_, so without a screen or a map they do nothing or give a neutral answer. The other
 * steps go to process-wide managers and work without a main screen. The only state held is the two
 * shared pointers given at construction, which keep the screen and the reachability monitor alive
 * as long as this object.
 */
#include "app/shell/app_life_cycle_services.hpp"

#include "account/favorites/favorite_data_manager.hpp"
#include "app/shell/base_view_controller.hpp"
#include "app/shell/kx_frame_ui_navigation_controller.hpp"
#include "app/shell/route_navigation_screen.hpp"
#include "core/ui/gv_compatibility.hpp"
#include "map/view/traffic_data_manager.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "search/shuttle/zg_shuttle_mgr.hpp"
#include "stats/adv_splash_manager.hpp"
#include "stats/software_version_manager.hpp"
#include "stats/user_op_data_manager.hpp"

using namespace platform;

namespace {
// Null in two cases, no main screen or a screen that has no map, so callers need just one test.
// The pointer is borrowed from the screen: use it within the call and don't store it.
GVMapView* mapOf(const std::shared_ptr<BaseViewController>& screen) { return screen ? screen->mapView() : nullptr; }
}  // namespace

// Without a map the answer is 0, which a caller can't tell apart from a map whose tracking mode is
// 0.
int LiveAppLifeCycleServices::userTrackingMode() {
  GVMapView* map = mapOf(mainScreen_);
  return map ? map->userTrackingMode() : 0;
}

void LiveAppLifeCycleServices::setUserTrackingMode(int mode) {
  if (GVMapView* map = mapOf(mainScreen_)) map->setUserTrackingMode(mode);
}

void LiveAppLifeCycleServices::setShowsUserLocation(bool shows) {
  if (GVMapView* map = mapOf(mainScreen_)) map->setShowsUserLocation(shows);
}

// A missing map counts as flat. With a map, only a skew of exactly 0 does, so a slightly tilted
// map answers false.
bool LiveAppLifeCycleServices::isMapFlat() {
  GVMapView* map = mapOf(mainScreen_);
  return !map || map->skew() == 0;
}

std::string LiveAppLifeCycleServices::currentCity() {
  GVMapView* map = mapOf(mainScreen_);
  return map ? map->currentCity() : std::string();
}

// Both the map and its user location are tested, because a map may have no location yet. The
// caller then gets nullopt rather than a made-up point.
std::optional<_ZGMapPoint> LiveAppLifeCycleServices::userLocationPoint() {
  GVMapView* map = mapOf(mainScreen_);
  if (!map || !map->userLocation()) return std::nullopt;
  return map->userLocation()->mapPoint();
}

void LiveAppLifeCycleServices::setFirstDrawing() {
  if (GVMapView* map = mapOf(mainScreen_)) map->setFirstDrawing(true);
}

void LiveAppLifeCycleServices::saveMainScreenArchive() {
  if (mainScreen_) mainScreen_->saveToArchive();
}
void LiveAppLifeCycleServices::startAnimationTimer() {
  if (mainScreen_) mainScreen_->startAnimationTimer();
}
void LiveAppLifeCycleServices::stopAnimationTimer() {
  if (mainScreen_) mainScreen_->stopAnimationTimer();
}
// The level is handed on unchanged; what each level releases is up to the screen.
void LiveAppLifeCycleServices::hibernate(int level) {
  if (mainScreen_) mainScreen_->hibernate(level);
}
void LiveAppLifeCycleServices::finishDrawing() {
  if (mainScreen_) mainScreen_->finishDrawing();
}
// Asks for the navigation screen through a static call, so the answer doesn't depend on
// mainScreen_. False both when there is no navigation screen and when there is one that isn't
// navigating.
bool LiveAppLifeCycleServices::isNavigating() {
  const RouteNavigationScreen* navigation = BaseViewController::routeNavigationScreen();
  return navigation && navigation->isNavigating();
}

// The counts are taken afresh from the favourites manager on each call, places first and then
// routes, in the field order of FavoriteCounts.
AppLifeCycleServices::FavoriteCounts LiveAppLifeCycleServices::favoriteCounts() {
  const auto favorites = FavoriteDataManager::defaultManager();
  return {favorites->POIs().size(), favorites->routes().size()};
}

void LiveAppLifeCycleServices::recordRunningTimeInLocationState(int mode) {
  if (mainScreen_) mainScreen_->recordRunningTimeInLocationState(mode);
}
void LiveAppLifeCycleServices::stopNaviTimer() {
  if (mainScreen_) mainScreen_->stopNaviTimer();
}

void LiveAppLifeCycleServices::forceShuttleUpdate() { ZGShuttleMgr::sharedZGShuttleMgr()->forceUpdateRealTimeShuttleEvent(); }
void LiveAppLifeCycleServices::cancelShuttleUpdate() { ZGShuttleMgr::sharedZGShuttleMgr()->cancelRealTimeShuttleEvent(); }
void LiveAppLifeCycleServices::saveSplashArchive() { AdvSplashManager::defaultManager()->saveToArchive(); }
void LiveAppLifeCycleServices::getSplashImageConfig() { AdvSplashManager::defaultManager()->getImageConfig(); }
void LiveAppLifeCycleServices::saveSoftUpdateData() { SoftwareVersionManager::defaultManager()->saveSoftUpdateData(); }
void LiveAppLifeCycleServices::loadSoftUpdateData() { SoftwareVersionManager::defaultManager()->loadSoftUpdateData(); }
void LiveAppLifeCycleServices::checkUpdate() { SoftwareVersionManager::defaultManager()->checkUpdate(); }
void LiveAppLifeCycleServices::checkTimeintervalToAlertUpdate() {
  SoftwareVersionManager::defaultManager()->checkTimeintervalToAlertUpdate();
}
void LiveAppLifeCycleServices::setTrafficForceUpdate() { TrafficDataManager::defaultManager()->setForceUpdate(true); }
void LiveAppLifeCycleServices::cancelTraffic() { TrafficDataManager::defaultManager()->cancel(); }
void LiveAppLifeCycleServices::synchronizeDefaults() { UserDefaults::standard().synchronize(); }

// Modal presentations and navigation pushes have separate switches. Both get the same value here,
// so that one kind of transition can't stay animated while the other is off.
void LiveAppLifeCycleServices::setTransitionAnimationsDisabled(bool disabled) {
  GVCompatibility::setModalViewTransitionAnimationDisable(disabled);
  KXFrameUINavigationController::setNavigationTransitionAnimationDisable(disabled);
}

// Having no monitor reads as NotReachable, so a caller that waits for a network holds back instead
// of assuming one.
NetworkStatus LiveAppLifeCycleServices::networkStatus() {
  return reachability_ ? reachability_->currentReachabilityStatus() : NotReachable;
}

// Time comes from the current Clock, not from the system directly, so replacing that clock also
// changes the dates the life-cycle handlers see.
Date LiveAppLifeCycleServices::now() { return Clock::current()->date(); }
void LiveAppLifeCycleServices::accumulate(std::string_view key) { UserOpDataManager::accumulate(key); }
void LiveAppLifeCycleServices::accumulateStatus(std::string_view key, bool status) {
  UserOpDataManager::sharedInstance()->accumulateStatus(key, status);
}
void LiveAppLifeCycleServices::accumulateCount(std::string_view key, int64_t count) {
  UserOpDataManager::sharedInstance()->accumulateCount(key, count);
}
void LiveAppLifeCycleServices::setAppST(Date date) { UserOpDataManager::sharedInstance()->setAppST(date); }
void LiveAppLifeCycleServices::setAppET(Date date) { UserOpDataManager::sharedInstance()->setAppET(date); }
std::optional<Date> LiveAppLifeCycleServices::appST() { return UserOpDataManager::sharedInstance()->appST(); }
std::optional<Date> LiveAppLifeCycleServices::appLT() { return UserOpDataManager::sharedInstance()->appLT(); }
// Taken by value and moved on, so the caller's string is copied at most once on its way to the
// statistics manager.
void LiveAppLifeCycleServices::setLastCity(std::string city) {
  UserOpDataManager::sharedInstance()->setLastCity(std::move(city));
}
void LiveAppLifeCycleServices::setLastLC(std::string position) {
  UserOpDataManager::sharedInstance()->setLastLC(std::move(position));
}
void LiveAppLifeCycleServices::saveUaLog() { UserOpDataManager::sharedInstance()->saveUaLog(); }
void LiveAppLifeCycleServices::loadUaLog() { UserOpDataManager::sharedInstance()->loadUaLog(); }
