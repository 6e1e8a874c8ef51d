#include "app/shell/ri_zar_app_delegate.hpp"

#include <cmath>
#include <cstdio>

#include "account/locshare/location_share_data_manager.hpp"
#include "analytics/events/analytics_event_module.hpp"
#include "analytics/sdk/analytics_interface.hpp"
#include "app/shell/app_launch_url_receiver.hpp"
#include "app/shell/badge_chain_manager.hpp"
#include "app/shell/base_view_controller.hpp"
#include "app/shell/common_query_parameters.hpp"
#include "app/shell/introduce_view_controller.hpp"
#include "app/shell/route_navigation_screen.hpp"
#include "app/urls/single_instance.hpp"
#include "core/gv_device.hpp"
#include "core/gv_file_manager.hpp"
#include "core/net_state.hpp"
#include "core/place/gv_reverse_geo_coder.hpp"
#include "core/ui/orientation_policy.hpp"
#include "map/view/traffic_data_manager.hpp"
#include "markers/location_overlay.hpp"
#include "offline/map_view_engine_access.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/date_format.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "route/route_result_manager.hpp"
#include "search/bar/suggest_data_source.hpp"
#include "search/busline/busls_data_manager.hpp"
#include "search/cards/place_card_services.hpp"
#include "search/map_search_around_title.hpp"
#include "search/nearest_offline_city.hpp"
#include "search/poi_dot_data_manager.hpp"
#include "search/poi_search_data_manager.hpp"
#include "search/shuttle/zg_shuttle_mgr.hpp"
#include "settings/setting_keys.hpp"
#include "stats/adv_splash_manager.hpp"
#include "stats/adv_splash_view_controller.hpp"
#include "stats/software_version_manager.hpp"
#include "stats/stats_offline_bridge.hpp"
#include "stats/user_op_data_manager.hpp"
#include "taxi/forms/taxi_settings_manager.hpp"
#include "widgets/gv_toast_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"
#include "widgets/gv_web_browser.hpp"

using namespace platform;

namespace {

// The user's position as the statistics keep it: "latitude,longitude" from a map point.
std::string positionText(std::optional<_ZGMapPoint> point) {
  const double x = point ? point->x : 0;
  const double y = point ? point->y : 0;
  constexpr double kWorld = 268435456.0;  // 2^28
  const double longitude = x * 360 / kWorld - 180;
  const double latitude = 2 * std::atan(std::exp((180 - y * 360 / kWorld) * M_PI / 180)) * 180 / M_PI - 90;
  char text[64];
  std::snprintf(text, sizeof text, "%f,%f", latitude, longitude);
  return text;
}

constexpr double kOneDay = 86400;

}  // namespace

RIZarAppDelegate* RIZarAppDelegate::sharedDelegate() {
  return dynamic_cast<RIZarAppDelegate*>(Application::sharedApplication().delegate().get());
}

RIZarAppDelegate::RIZarAppDelegate(std::string mapRoot) : mapRoot_(std::move(mapRoot)) {}

RIZarAppDelegate::~RIZarAppDelegate() {
  if (hostReachability_) hostReachability_->stopNotifier();
}

AppLifeCycleServices& RIZarAppDelegate::services() {
  if (!services_) services_ = std::make_shared<LiveAppLifeCycleServices>(baseViewController_, hostReachability_);
  return *services_;
}

bool RIZarAppDelegate::applicationDidFinishLaunchingWithOptions(Application& application, const Value&) {
  auto& defaults = UserDefaults::standard();
  auto files = GVFileManager::defaultManager();
  if (mapRoot_.empty()) mapRoot_ = files->rootDirectory();
  auto splash = AdvSplashManager::defaultManager();
  updateOrientationMaskFromSettings();
  if (auto offline = OfflineMapDataManager::defaultManager()) offline->restoreAllTask();
  if (defaults.objectForKey(kSettingUseLeftHand).isNull()) defaults.setBool(kSettingUseLeftHand, true);

  baseViewController_ = std::make_shared<BaseViewController>(mapRoot_);
  if (!archivePath_.empty()) baseViewController_->setArchivePath(archivePath_);
  frameController_ = std::make_shared<KXFrameUINavigationController>(baseViewController_);
  baseViewController_->setFrameController(frameController_.get());
  ReverseAnimated::setMapScreen(baseViewController_);
  MapSearchAroundTitle::setRefresher([screen = std::weak_ptr<BaseViewController>(baseViewController_)](bool showList) {
    if (auto main = screen.lock()) main->refreshMapSearchAroundTitle(showList);
  });
  window_ = std::make_shared<Window>();
  window_->setRootViewController(frameController_);
  window_->makeKeyAndVisible();
  baseViewController_->view()->setNeedsDisplay();
  baseViewController_->loadFromArchive();
  baseViewController_->setNeedsAlertLocatingFailure(true);
  BadgeChainManager::defaultManager()->awakeFromApplicationLaunching();
  SoftwareVersionBadges& badges = SoftwareVersionManager::defaultManager()->badges();
  badges.showChain = [](std::string_view chain) { BadgeChainManager::defaultManager()->showChain(chain); };
  badges.turnOnChain = [](std::string_view chain) { BadgeChainManager::defaultManager()->turnOnChain(chain); };
  badges.hideChain = [](std::string_view chain) { BadgeChainManager::defaultManager()->hideChain(chain); };
  if (SoftwareVersionManager::defaultManager()->isCurrentVersionFirstLaunching()) showIntroduceView();
  TrafficDataManager::defaultManager()->setCommonQueryParameters(commonQueryParameters);
  plugPlaceSearchServices();
  plugWidgetServices();

  reachabilityObserver_ = NotificationCenter::defaultCenter().addObserver(
      kNetworkReachabilityChangedNotification, [this](const Notification& notification) {
        if (const auto* monitor = std::any_cast<std::shared_ptr<NetworkReachability>>(&notification.object)) {
          if (*monitor) updateReachabilityStatus(**monitor);
        }
      });
  hostReachability_ = NetworkReachability::reachabilityWithHostName(kReachabilityHostName);
  hostReachability_->startNotifier();
  updateReachabilityStatus(*hostReachability_);

  auto statistics = UserOpDataManager::sharedInstance();
  // The upload names the city the map shows (the offline table then gives its area code and id).
  // The statistics outlive this delegate: they hold the main screen weakly.
  statistics->environment().currentCity = [screen = std::weak_ptr<BaseViewController>(baseViewController_)] {
    const auto base = screen.lock();
    GVMapView* map = base ? base->mapView() : nullptr;
    return map ? map->currentCity() : std::string();
  };
  plugOfflineMapServices(statistics);
  statistics->setAppLT(Clock::current()->date());
  statistics->setAppST(Clock::current()->date());
  statistics->accumulateValue("I_APP_ST", formatDate(*statistics->appST(), "yyyyMMdd"), false);
  statistics->setChannelID(std::string(kApplicationChannelID));
  statistics->upload();
  statistics->checkConfigUpdate();

  if (defaults.boolForKey(kSettingKeepScreenAlive)) application.setIdleTimerDisabled(true);
  if (GVMapView* map = baseViewController_->mapView()) {
    map->setShowsUserLocation(true);
    map->setUserTrackingMode(1);
  }
  // The analytics SDK runs by itself from here on; its answers change nothing here. Its event
  // module records the launch, exit and usage, and every user action the statistics count.
  AnalyticsEventModule::registerWithSDK();
  UserOpDataManager::setActionObserver([](std::string_view key) {
    AnalyticsInterface::onUserAction(std::string(key), true, 0, 0, platform::Value());
  });
  const std::string& deviceId = GVDevice::currentDevice()->identifierForVendor();
  AnalyticsInterface::enableAnalytics(deviceId.empty() ? std::nullopt : std::optional<std::string>(deviceId),
                                      std::nullopt);
  AnalyticsInterface::enableEventRecord(true);
  AnalyticsInterface::enableCrashReport(true);
  defaults.setBool(KKeyTaxiSettingsIsHistoryRecRequested, false);
  UserOpDataManager::accumulate("I_M_E_F");
  if (!splash->mValidPicPath().empty()) showAdvSplashView();
  ZGShuttleMgr::sharedZGShuttleMgr()->forceUpdateRealTimeShuttleEvent();

  if (initialScreen_) frameController_->pushViewController(initialScreen_, false);
  launchURLReceiver_ = std::make_unique<AppLaunchURLReceiver>(*this);
  listenForLaunchURLs();
  return true;
}

// Later processes started with a URL hand it over here; it arrives as the platform's own
// openURL does. Without the socket the application runs on, reached only by its own launch URL.
void RIZarAppDelegate::listenForLaunchURLs() {
  if (launchURLSocketPath_.empty()) return;
  auto listener = LaunchURLListener::listen(launchURLSocketPath_, RunLoop::main(), [](const std::string& url) {
    return Application::sharedApplication().handleOpenURL(url);
  });
  if (!listener.ok()) {
    logf(LogLevel::Warning, kLaunchURLLogTag, "not listening for launch URLs at %s: %s", launchURLSocketPath_.c_str(),
         listener.error().description.c_str());
    return;
  }
  launchURLListener_ = std::move(*listener);
  logf(LogLevel::Info, kLaunchURLLogTag, "listening for launch URLs at %s", launchURLSocketPath_.c_str());
}

bool RIZarAppDelegate::applicationOpenURL(Application&, const std::string& url, const std::string&, const Value&) {
  if (!launchURLReceiver_) return false;  // not launched yet
  return LaunchURLRouter(*launchURLReceiver_, &UserOpDataManager::accumulate).openURL(url);
}

// Place search, its suggestions, its result dots and the address lookup end their requests with
// the common parameters; a search that finds something new lights its badge chain.
void RIZarAppDelegate::plugPlaceSearchServices() {
  POISearchEnvironment environment = POISearchEnvironment::standard();
  environment.commonQueryParameters = commonQueryParameters;
  environment.turnOnBadgeChain = [](std::string_view chain) { BadgeChainManager::defaultManager()->turnOnChain(chain); };
  SuggestDataSource::setSharedEnvironment(environment);
  environment.setBusLinesFirstPage = [](const Value& lines, int32_t total, const std::string& city) {
    BuslsDataManager::defaultManager()->setFirstPage(lines, total, city);
  };
  POISearchDataManager::defaultManager()->setEnvironment(std::move(environment));
  // The bus lines and the shuttles end their requests with the same parameters.
  BuslsEnvironment lines = BuslsEnvironment::standard();
  lines.commonQueryParameters = commonQueryParameters;
  BuslsDataManager::defaultManager()->setEnvironment(std::move(lines));
  ZGShuttleMgr::sharedZGShuttleMgr()->setCommonQueryParameters(commonQueryParameters);
  POIDotDataManager::defaultDataManager()->setCommonQueryParameters(commonQueryParameters);
  GVReverseGeoCoder::setCommonQueryParameters(commonQueryParameters);
  // The place cards end their lookups with the same parameters and push their screens onto the
  // root navigation controller; "route there" opens the route search screen. Navigation,
  // favourites and sharing plug in here when they come; until then the cards log that they are
  // missing.
  PlaceCardServices& cards = PlaceCardServices::shared();
  cards.commonQueryParameters = commonQueryParameters;
  cards.routeSearchScreen = [](std::shared_ptr<GVPointInfo> end) { return RouteResultManager::routeSearchScreenTo(std::move(end)); };
  std::weak_ptr<KXFrameUINavigationController> root = frameController_;
  cards.presentingContext = [root]() -> NavigationController* { return root.lock().get(); };
}

// The statistics and the offline maps reach each other (the city of the upload, the city data of
// the configuration check, the offline counters and update query), new city data lights the
// offline city's badge chain, and the offline maps reach the map and location sharing. Before the first upload and check, so their answers find both.
void RIZarAppDelegate::plugOfflineMapServices(const std::shared_ptr<UserOpDataManager>& statistics) {
  const auto offline = OfflineMapDataManager::defaultManager();
  if (!offline) return;
  // Installing and clearing the cache hold the map's engine off its data; the map's city keeps
  // its data through the cache clean-up and counts in the saved traffic.
  offline->setEngineAccess(std::make_shared<MapViewEngineAccess>(offlineCityOfTheMap));
  if (!statistics) return;
  connectOfflineMaps(statistics, offline);
  offline->setBadgeChainSwitch([](std::string_view chain) { BadgeChainManager::defaultManager()->turnOnChain(chain); });
  // The city data carry location sharing's text-message service numbers.
  offline->setServiceNumberHandler(
      [](const Value& numbers) { LocationShareDataManager::defaultManager()->processServiceNumber(numbers); });
}

// The shared controls count their taps in the usage statistics and put toasts over the screen
// on top of the root navigation controller; the in-app browser tells of a failed page without a
// network as the offline maps know it.
void RIZarAppDelegate::plugWidgetServices() {
  GVUserActionStatistics::setCounter(&UserOpDataManager::accumulate);
  std::weak_ptr<KXFrameUINavigationController> root = frameController_;
  GVToastView::setFrameControllerProvider([root]() -> NavigationController* { return root.lock().get(); });
  GVWebBrowser::setNetworkUnreachableProvider([] {
    const auto offline = OfflineMapDataManager::defaultManager();
    return offline && offline->isNotReachable();
  });
}

void RIZarAppDelegate::updateReachabilityStatus(const NetworkReachability& monitor) {
  const NetworkStatus status = monitor.currentReachabilityStatus();
  const bool cellular = status == ReachableViaWWAN;
  auto offline = OfflineMapDataManager::defaultManager();
  if (offline) offline->setIsNotReachable(status == NotReachable);
  NetStateSetNotReachable(status == NotReachable);
  if (cellular == NetStateIsCellular()) return;
  // The kind of network changed: permissions to use the cellular network end with it.
  if (offline) {
    offline->setIs3GNetwork(cellular);
    offline->setIs3GPermitted(false);
  }
  NetStateSetCellular(cellular);
  NetStateSetCellularPermitted(false);
  NetStateSetStreetViewCellularPermitted(false);
}

void RIZarAppDelegate::showIntroduceView() {
  if (!introduceViewController_) introduceViewController_ = std::make_shared<IntroduceViewController>();
  if (window_) introduceViewController_->presentOn(*window_);
}

void RIZarAppDelegate::hideIntroduceView() {
  if (introduceViewController_) introduceViewController_->dismiss();
}

void RIZarAppDelegate::showAdvSplashView() {
  if (!advSplashViewController_) {
    advSplashViewController_ = std::make_shared<AdvSplashViewController>(
        AdvSplashManager::defaultManager()->mValidPicPath(), [this] { hideAdvSplashView(); });
  }
  if (!window_) return;
  // Put straight on the window, the splash hears its appearance from here: its two seconds start
  // when it has appeared.
  advSplashViewController_->beginAppearanceTransition(true, false);
  window_->addSubview(advSplashViewController_->view());
  advSplashViewController_->endAppearanceTransition();
}

void RIZarAppDelegate::hideAdvSplashView() {
  if (advSplashViewController_ && advSplashViewController_->isViewLoaded() &&
      advSplashViewController_->view()->window()) {
    advSplashViewController_->view()->removeFromSuperview();
  }
}

void RIZarAppDelegate::closeBaseViewOpenGLResource() {
  if (baseViewController_) baseViewController_->closeBaseViewOpenGLResource();
}

void RIZarAppDelegate::openBaseViewOpenGLResource() {
  if (baseViewController_) baseViewController_->openBaseViewOpenGLResource();
}

// ---- The life cycle.

void RIZarAppDelegate::applicationWillResignActive(Application&) {
  AppLifeCycleServices& s = services();
  UserDefaults::standard().setInteger(kKeySaveLocationState, s.userTrackingMode());
  s.synchronizeDefaults();
  s.finishDrawing();
}

void RIZarAppDelegate::applicationDidEnterBackground(Application&) {
  AppLifeCycleServices& s = services();
  s.saveMainScreenArchive();
  s.saveSplashArchive();
  s.saveSoftUpdateData();
  s.synchronizeDefaults();

  switch (s.networkStatus()) {
    case ReachableViaWWAN:
      s.accumulateStatus("I_N_S_WIFI", false);
      s.accumulateStatus("I_N_S_3G", !NetStateIsCellular());
      s.accumulateStatus("I_N_S_2G", NetStateIsCellular());
      break;
    case ReachableViaWiFi:
      s.accumulateStatus("I_N_S_WIFI", true);
      s.accumulateStatus("I_N_S_3G", false);
      s.accumulateStatus("I_N_S_2G", false);
      break;
    case NotReachable:
      break;
  }
  const AppLifeCycleServices::FavoriteCounts favorites = s.favoriteCounts();
  s.accumulateCount("I_FAV_P_C", static_cast<int64_t>(favorites.places));
  s.accumulateCount("I_FAV_R_C", static_cast<int64_t>(favorites.routes));

  s.recordRunningTimeInLocationState(s.userTrackingMode());
  // The statistics session closes.
  const Date end = s.now();
  s.setAppET(end);
  s.setLastCity(s.currentCity());
  s.setLastLC(positionText(s.userLocationPoint()));
  if (const auto start = s.appST()) {
    s.accumulateCount("I_APP_D", static_cast<int64_t>(end.timeIntervalSinceDate(*start)));
  }
  s.saveUaLog();

  s.stopAnimationTimer();
  s.hibernate(0);
  s.finishDrawing();
  s.setTransitionAnimationsDisabled(true);
  s.stopNaviTimer();
  // Guidance goes on in the background, by voice, following the user; without navigation the
  // location updates stop.
  RouteNavigationScreen* navigation = BaseViewController::routeNavigationScreen();
  s.setShowsUserLocation(navigation && navigation->enterBackground());
  s.cancelShuttleUpdate();
}

void RIZarAppDelegate::applicationWillEnterForeground(Application&) {
  AppLifeCycleServices& s = services();
  s.setTransitionAnimationsDisabled(false);
  const Date now = s.now();
  s.setAppST(now);
  s.loadSoftUpdateData();
  if (const auto launched = s.appLT(); launched && now.timeIntervalSinceDate(*launched) > kOneDay) s.checkUpdate();
  s.loadUaLog();
  s.accumulate("I_M_E_F");
  s.setFirstDrawing();
  s.startAnimationTimer();
  s.getSplashImageConfig();
  s.forceShuttleUpdate();
  if (RouteNavigationScreen* navigation = BaseViewController::routeNavigationScreen()) navigation->enterForeground();
}

void RIZarAppDelegate::applicationDidBecomeActive(Application&) {
  AppLifeCycleServices& s = services();
  s.setShowsUserLocation(true);
  if (!stopAutomaticLocating_ && s.userTrackingMode() == 0 && s.isNavigating()) {
    s.setUserTrackingMode(2);
  } else if (!stopAutomaticLocating_ && s.userTrackingMode() == 0) {
    auto& defaults = UserDefaults::standard();
    s.setUserTrackingMode(static_cast<int>(defaults.integerForKey(kKeySaveLocationState)));
    if (!defaults.boolForKey(kFirstLocatedKey) || defaults.boolForKey(kSettingAutoTrackingLocation)) {
      s.setUserTrackingMode(s.isMapFlat() ? 1 : 2);
    }
  }
  stopAutomaticLocating_ = false;
  s.checkTimeintervalToAlertUpdate();
  s.setTrafficForceUpdate();
}

void RIZarAppDelegate::applicationWillTerminate(Application&) {
  launchURLListener_.reset();  // the socket goes with it
  AppLifeCycleServices& s = services();
  s.saveMainScreenArchive();
  s.synchronizeDefaults();
  s.cancelTraffic();
}
