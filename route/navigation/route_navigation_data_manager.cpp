/*
 * Runs a navigation from request to cancellation. start() takes the selected car route's stored
 * JSON or asks the server through calculate(); both ways lead to startNavigationWithJson, which
 * parses the text, loads the engine behind rgHandle_ and draws the line. After that, writeLocation
 * puts fixes through the engine, returns the matched position to its caller and passes events to
 * the delegate. isNavigating_, isReCalculating_ and canUpdateLocation_ decide what an answer or a
 * fix may do. A recalculation repeats the request while result_ still holds the old route.
 */
#include "route/navigation/route_navigation_data_manager.hpp"

#include <cmath>

#include "core/coordinate_transformer.hpp"
#include "core/gv_connection_pool.hpp"
#include "core/gv_file_manager.hpp"
#include "core/server_addresses.hpp"
#include "map/view/gv_map_view.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/date_format.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/image.hpp"
#include "platform/ui/alert_view.hpp"
#include "route/model/json_route.hpp"
#include "route/navigation/ifly_tts_manager.hpp"
#include "route/route_search_data_manager.hpp"

namespace {

constexpr double kPiRadians = 3.14159265358979323846;
constexpr const char* kNoLocationMessage = "暂时无法获取您的位置，请稍后重试";
constexpr const char* kTooCloseMessage = "定位点（我的位置）和终点距离太近，无法发起导航";
constexpr const char* kMyLocationPrefix = "我的位置";

// Compass bearing of a segment in degrees clockwise from north (server y grows northward).
double bearingOf(_RouteGuidanceMapPoint from, _RouteGuidanceMapPoint to) {
  // The x difference comes first in atan2, which makes north 0 and east 90. A step due west gives
  // -90 and becomes 270. The conversion to double comes before the subtraction, so distant points
  // cannot overflow the integers.
  double degrees = std::atan2(double(to.x) - from.x, double(to.y) - from.y) * 180.0 / kPiRadians;
  if (degrees < 0) degrees += 360;
  return degrees;
}

void postShowNavigation(bool show) {
  platform::NotificationCenter::defaultCenter().post(kGVShowRouteNavigationNotification, platform::Value(show));
}

// The settings screen's switch; until the user touches it, the installation's setting of the same
// name (so that a headless run can simulate or record without a settings screen).
bool switchedOn(std::string_view key) {
  const platform::Value stored = platform::UserDefaults::standard().objectForKey(key);
  // A stored false counts as the user's choice and wins over the installation's setting.
  return stored.isNull() ? platform::Settings::shared().boolean(key) : stored.asBool();
}

void postResultChanged() { platform::NotificationCenter::defaultCenter().post(kGVRouteGuidanceResultChangedNotification); }

}  // namespace

void RouteNavigationDataManager::GPSPointArray::append(const _RouteGuidanceGPSPoint& point) {
  if (size() == capacity) {
    capacity = std::max(2 * size(), 256);
    data.reserve(size_t(capacity));
  }
  data.push_back(point);
}

std::shared_ptr<RouteNavigationDataManager> RouteNavigationDataManager::defaultManager() {
  // The manager is held by a shared_ptr because calculate() calls shared_from_this, which throws
  // for an object without such an owner.
  static platform::NeverDestroyed<std::shared_ptr<RouteNavigationDataManager>> instance(
      std::make_shared<RouteNavigationDataManager>());
  return *instance;
}

RouteNavigationDataManager::RouteNavigationDataManager() {
  rgHandle_ = RouteGuidanceCreate();
  // The engine hands this pointer back to routeGuidanceCallback, so the object must stay in place
  // for as long as the handle exists.
  RouteGuidanceSetCallback(rgHandle_, routeGuidanceCallback, this);
  setEnvironment({});
}

RouteNavigationDataManager::~RouteNavigationDataManager() {
  platform::RunLoop::main().cancelPerforms(this);
  // Another object may have taken over as filter, so the map's entry is cleared only when it is
  // still this one.
  if (GVMapView* map = GVMapView::defaultMapView(); map && map->navigationLocationFilter() == this) {
    map->setNavigationLocationFilter(nullptr);
  }
  RouteGuidanceDestroy(rgHandle_);
}

void RouteNavigationDataManager::setEnvironment(RouteNavigationEnvironment environment) {
  // Missing hooks are filled in here, so the rest of the code calls them without testing. The
  // default alert is kept in alert_, because the local call would otherwise give up its only
  // pointer when it returns.
  if (!environment.commonQueryParameters) environment.commonQueryParameters = [] { return std::string(); };
  if (!environment.showAlert) {
    environment.showAlert = [this](const std::string& message) {
      alert_ = std::make_shared<platform::AlertView>(std::string(), message, std::weak_ptr<platform::AlertViewDelegate>(),
                                                     std::string("我知道了"));
      alert_->show();
    };
  }
  environment_ = std::move(environment);
}

void RouteNavigationDataManager::resetForTesting() {
  platform::RunLoop::main().cancelPerforms(this);
  simulationTimer_.reset();
  fpTrack_.reset();
  trackPath_.reset();
  isNavigating_ = canUpdateLocation_ = isReCalculating_ = needsPlayTTs_ = false;
  forceStopVoice_ = needsEnterBackgroundVoice_ = simulateNavigation_ = false;
  patternHasReTry_ = arrowHasReTry_ = false;
  result_.reset();
  lastFix_.reset();
  gpsPoints_.clear();
  timerCounter_ = 0;
  backgroundMode_ = 0;
  delegate_ = nullptr;
  // The delegate is gone by now, so a callback made during this reset reaches nobody and returns
  // 0.
  RouteGuidanceReset(rgHandle_);
  requester_.cancelAll();
  setEnvironment({});
}

int32_t RouteNavigationDataManager::routeGuidanceCallback(void* context, int32_t code, void* param) {
  auto* manager = static_cast<RouteNavigationDataManager*>(context);
  return manager->delegate_ ? manager->delegate_->didCallback(code, param) : 0;
}

bool RouteNavigationDataManager::isValidStartEnd() {
  GVMapView* map = GVMapView::defaultMapView();
  if (map == nullptr || !map->userLocationValid()) {
    environment_.showAlert(kNoLocationMessage);
    return false;
  }
  const auto& parameter = RouteSearchDataManager::defaultManager().searchParameter();
  // rfind with position 0 tests the start of the name only, so a destination named 我的位置 plus
  // further text is refused too. A missing destination passes this check.
  if (parameter && parameter->destPoint() && parameter->destPoint()->name().rfind(kMyLocationPrefix, 0) == 0) {
    environment_.showAlert(kTooCloseMessage);
    return false;
  }
  return true;
}

void RouteNavigationDataManager::start(bool fromSelectedRoute) {
  platform::assertMainThread("RouteNavigationDataManager::start");
  if (!isValidStartEnd()) return;
  isNavigating_ = true;
  isReCalculating_ = false;
  needsEnterBackgroundVoice_ = true;
  // A cancel shortly before may have left a delayed stopTTS waiting; it is withdrawn so that it
  // cannot act on the new navigation.
  platform::RunLoop::main().cancelPerforms(this);
  if (GVMapView* map = GVMapView::defaultMapView()) map->setNavigationLocationFilter(this);
  postShowNavigation(true);
  const auto& search = RouteSearchDataManager::defaultManager().result();
  const std::shared_ptr<JsonRoute> route = search && fromSelectedRoute ? search->selectedRoute() : nullptr;
  if (route && route->isTypeCar()) {
    // startNavigationWithJson reports its outcome before it returns, so the delegate must hear of
    // the start first.
    if (delegate_) delegate_->routeCalculateStart();
    startNavigationWithJson(route->jsonString());
  } else {
    calculate();
    if (delegate_) delegate_->routeCalculateStart();
  }
}

std::string RouteNavigationDataManager::condParameter() const {
  const auto& parameter = RouteSearchDataManager::defaultManager().searchParameter();
  std::string text = parameter && parameter->cond() == 2 ? "&cond=2" : "&cond=0";
  if (parameter && parameter->noExpress()) text += "&nohighway=1";
  if (parameter && parameter->noToll()) text += "&notoll=1";
  return text;
}

std::string RouteNavigationDataManager::navigationURL() const {
  GVMapView* map = GVMapView::defaultMapView();
  std::string query = "?qt=carnav&s=2&fm=1";
  query += "&c=" + (map ? map->currentCity() : std::string());
  if (map && map->userLocation()) {
    const GVUserLocation& user = *map->userLocation();
    const _ZGMapPoint point = user.mapPoint();
    query += "&start=1$$$$" + std::to_string(CoordinateTransformer::clientToServerX(point.x)) + "," +
             std::to_string(CoordinateTransformer::clientToServerY(point.y)) + "$$" + routeQueryText(user.name());
    // A heading goes along only with a valid position, a speed of at least 1.1 and a course that
    // is not negative; otherwise the server gets the start point alone.
    if (map->userLocationValid() && user.speed() >= 1.1 && user.course() >= 0) {
      char angle[48];
      std::snprintf(angle, sizeof angle, "&angle=%lf", user.course());
      query += angle;
    }
  } else if (lastFix_) {
    // No map view (a headless manager): the last fix the manager was given.
    query += "&start=1$$$$" + std::to_string(lastFix_->x) + "," + std::to_string(lastFix_->y) + "$$我的位置";
    // The fix was stored in server units by writeLocation, so unlike the user location above
    // nothing is converted.
    if (lastFix_->speed >= 1.1f && lastFix_->course >= 0) {
      char angle[48];
      std::snprintf(angle, sizeof angle, "&angle=%lf", double(lastFix_->course));
      query += angle;
    }
  }
  const auto& parameter = RouteSearchDataManager::defaultManager().searchParameter();
  // A destination with a usable point is sent as form 1 with its uid, point and name. With only a
  // name it is sent as form 2, plus the city when there is one, and with neither the parameter is
  // left out.
  if (parameter && parameter->isDestPointAvailable()) {
    const GVPointInfo& dest = *parameter->destPoint();
    query += "&dest=1$$" + routeQueryText(dest.uid().value_or(std::string())) + "$$" +
             std::to_string(CoordinateTransformer::clientToServerX(dest.mapPoint().x)) + "," +
             std::to_string(CoordinateTransformer::clientToServerY(dest.mapPoint().y)) + "$$" + routeQueryText(dest.name());
  } else if (parameter && parameter->destPoint() && !parameter->destPoint()->name().empty()) {
    query += "&dest=2$$$$$$" + routeQueryText(parameter->destPoint()->name());
    if (!parameter->destCity().empty()) query += "$$$$" + routeQueryText(parameter->destCity());
  }
  query += condParameter();
  // calculate() leaves result_ in place, so during a recalculation the old route's id is still
  // there to send.
  if (isReCalculating_ && result_ && !result_->routeId().empty()) query += "&routeid=" + result_->routeId();
  query += environment_.commonQueryParameters();
  return finishRouteQuery(serverAddress(kNavigationServiceServerSetting) + query);
}

void RouteNavigationDataManager::calculate() {
  // From here until a new route is loaded, writeLocation still records fixes but does not match
  // them against the engine's route.
  canUpdateLocation_ = false;
  auto item = GVConnectionItem::itemWithCmd(kRouteNavigationCommand, navigationURL(), shared_from_this(), {});
  GVConnectionPool::defaultConnectionPool().addTask(item);
}

void RouteNavigationDataManager::reCalculate() {
  // The flag must be set before calculate(), because navigationURL reads it to add the route id
  // and the answer handlers use it to choose the delegate call.
  isReCalculating_ = true;
  if (delegate_) delegate_->routeReCalculateStart();
  calculate();
}

void RouteNavigationDataManager::calculationFailedOrEmpty(bool noResult) {
  // noResult means that an answer came without a usable route; false means that the connection
  // failed. Either way navigation ends here, also when it was a recalculation that failed.
  if (noResult) {
    isReCalculating_ = false;
    if (delegate_) delegate_->routeCalculateNoResult();
  } else if (isReCalculating_) {
    isReCalculating_ = false;
    if (delegate_) delegate_->routeReCalculateFailed();
  } else {
    if (delegate_) delegate_->routeCalculateFailed();
  }
  isNavigating_ = false;
  simulationTimer_.reset();
  showRoute(nullptr);
  postShowNavigation(false);
}

bool RouteNavigationDataManager::startNavigationWithJson(std::string_view text) {
  // Parsing goes into a new object, so a refused text leaves result_ as it was.
  auto parsed = std::make_shared<RouteGuidanceResult>();
  if (!parsed->parse(text)) {
    platform::log(platform::LogLevel::Warning, "navigation", "the navigation answer holds no usable route");
    calculationFailedOrEmpty(true);
    return false;
  }
  result_ = parsed;
  const int32_t length =
      RouteGuidanceSetRoute(rgHandle_, result_->mapPoints().data(), result_->mapPointsCount(),
                            result_->eventPoints().data(), result_->eventPointsCount(), result_->accessoryPoints(),
                            result_->accessoryPointsCount());
  // The length the engine returns replaces the distance read from the answer.
  result_->setTotalDistance(length);

  simulateNavigation_ = switchedOn(kSimulateNavigationKey);
  if (simulateNavigation_) buildSimulatedFixes();
  if (switchedOn(kRecordGPSTrackKey)) openTrack();

  postResultChanged();
  showRoute(result_);
  // Matching is allowed only now that the engine holds the route. The map's present position is
  // then put through at once, so the delegate gets a first event before it hears that the
  // calculation finished.
  canUpdateLocation_ = true;
  GVMapView* map = GVMapView::defaultMapView();
  updateNavigationUIWithLocation(map ? map->userLocation().get() : nullptr);
  if (isReCalculating_) {
    isReCalculating_ = false;
    if (delegate_) delegate_->routeReCalculateFinished();
  } else {
    if (delegate_) delegate_->routeCalculateFinished();
  }
  // The next fix given to writeLocation is passed with mode 2 and the flag is cleared there, so
  // this happens once for each loaded route.
  needsPlayTTs_ = true;
  downloadEnlargementImage();
  if (simulateNavigation_) startSimulationTimer();
  return true;
}

void RouteNavigationDataManager::buildSimulatedFixes() {
  gpsPoints_.clear();
  timerCounter_ = 0;
  const auto& points = result_->mapPoints();
  for (size_t k = 1; k < points.size(); ++k) {
    const _RouteGuidanceMapPoint from = points[k - 1];
    const _RouteGuidanceMapPoint to = points[k];
    if (from.x == to.x && from.y == to.y) continue;
    const double dx = double(to.x) - from.x;
    const double dy = double(to.y) - from.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    // With a step of 20, a segment 100 units long gives fixes at 0, 20, 40, 60 and 80; its end is
    // where the next segment begins. A segment shorter than one step gives none.
    const int32_t n = int32_t(length / kSimulatedStepUnits);
    const float course = float(bearingOf(from, to));
    // Every fix of a segment, its last one included, lies 20 units further along than the one
    // before, so the simulated car moves at one pace.
    for (int32_t i = 0; i < n; ++i) {
      const double along = double(kSimulatedStepUnits) * i / length;
      _RouteGuidanceGPSPoint fix{};
      fix.segmentIndex = -1;
      fix.x = int32_t(std::trunc(from.x + dx * along));
      fix.y = int32_t(std::trunc(from.y + dy * along));
      fix.course = course;
      fix.accuracy = 10;
      fix.speed = 10.0f;
      fix.time = 0;
      gpsPoints_.append(fix);
    }
  }
}

std::optional<platform::Location> RouteNavigationDataManager::simulateGPSPoint() {
  if (gpsPoints_.size() == 0) return std::nullopt;
  // The counter moves before the fix is read, so three fixes come out as 1, 2, 0, 1 and the drive
  // repeats without end. The time is taken from the clock, not from the stored fix.
  timerCounter_ = timerCounter_ + 1 >= gpsPoints_.size() ? 0 : timerCounter_ + 1;
  const _RouteGuidanceGPSPoint& fix = gpsPoints_.data[size_t(timerCounter_)];
  return platform::Location({CoordinateTransformer::serverYToLatitude(fix.y), CoordinateTransformer::serverXToLongitude(fix.x)},
                            0, fix.accuracy, -1, fix.course, fix.speed, platform::Clock::current()->date());
}

void RouteNavigationDataManager::startSimulationTimer() {
  // The timer holds the manager weakly, so a running simulation does not keep it alive. Assigning
  // replaces the timer of an earlier route.
  std::weak_ptr<RouteNavigationDataManager> weak = weak_from_this();
  simulationTimer_ = platform::Timer::scheduledTimer(kSimulatedFixIntervalSeconds, true, [weak](platform::Timer&) {
    if (auto self = weak.lock()) self->feedSimulatedFix();
  });
}

void RouteNavigationDataManager::feedSimulatedFix() {
  if (!isSimulating()) {
    simulationTimer_.reset();
    return;
  }
  const std::optional<platform::Location> fix = simulateGPSPoint();
  if (!fix) return;
  if (GVMapView* map = GVMapView::defaultMapView()) {
    map->updateUserLocation(*fix, true);
  } else {
    // Without a map view the fix goes straight in; the matched values written back into these
    // locals are not used.
    double longitude = fix->coordinate().longitude, latitude = fix->coordinate().latitude, course = fix->course();
    writeLocation(*fix, &longitude, &latitude, &course);
  }
}

void RouteNavigationDataManager::openTrack() {
  // A recalculation starts a new track; the previous one is complete as it stands.
  fpTrack_.reset();
  const std::string folder = GVFileManager::defaultManager()->userDirectory();
  GVFileManager::makeDirectoryExist(folder);
  trackPath_ = std::filesystem::path(folder) /
               (platform::formatDate(platform::Clock::current()->date(), "yyyyMMdd-HHmmss") + ".txt");
  fpTrack_ = NavigationTrackFile::open(*trackPath_);
  if (!fpTrack_) {
    platform::log(platform::LogLevel::Warning, "navigation", "the GPS track file could not be made");
    trackPath_.reset();
  }
}

bool RouteNavigationDataManager::writeLocation(const platform::Location& location, double* longitude,
                                               double* latitude, double* course) {
  // The three pointers carry the raw values in and the matched ones out. The track line has to be
  // written first, because the matching below overwrites them.
  if (fpTrack_) {
    // The position and course as the map view passes them, before matching.
    platform::Status written = fpTrack_->addFix(*longitude, *latitude, location.horizontalAccuracy(), *course,
                                                location.speed(), location.timestamp().timeIntervalSince1970());
    if (!written.ok()) platform::log(platform::LogLevel::Warning, "navigation", "track: " + written.error().description);
  }
  _RouteGuidanceGPSPoint input{};
  // -1 stands for no matched segment; the engine's output counts as a match from 0 upward.
  input.segmentIndex = -1;
  input.x = CoordinateTransformer::longitudeToServerX(*longitude);
  input.y = CoordinateTransformer::latitudeToServerY(*latitude);
  input.course = float(*course);
  input.accuracy = int32_t(location.horizontalAccuracy());
  input.speed = float(location.speed());
  input.time = int32_t(location.timestamp().timeIntervalSince1970());
  // Kept even while matching is off, so that navigationURL can start a request from it when there
  // is no map view.
  lastFix_ = input;
  if (canUpdateLocation_) {
    const int32_t mode = needsPlayTTs_ ? 2 : 0;
    needsPlayTTs_ = false;
    _RouteGuidanceGPSPoint output = input;
    RouteGuidanceUpdateLocation(rgHandle_, &input, &output, &lastEvent_, &lastAccessory_, mode);
    // Without a match the caller keeps its own position and course.
    if (output.segmentIndex >= 0) {
      *longitude = CoordinateTransformer::serverXToLongitude(output.x);
      *latitude = CoordinateTransformer::serverYToLatitude(output.y);
      *course = output.course;
    }
    tellDelegateEvent();
  }
  return isNavigating_;
}

void RouteNavigationDataManager::updateNavigationUIWithLocation(const GVUserLocation* location) {
  if (location == nullptr) return;
  // This resembles writeLocation but starts from client units, writes nothing to the track or
  // lastFix_, hands no position back and uses mode 1. needsPlayTTs_ is left alone, so the first
  // fix through writeLocation still gets mode 2.
  _RouteGuidanceGPSPoint input{};
  input.segmentIndex = -1;
  input.x = CoordinateTransformer::clientToServerX(location->mapPoint().x);
  input.y = CoordinateTransformer::clientToServerY(location->mapPoint().y);
  input.course = float(location->course());
  input.accuracy = int32_t(location->horizontalAccuracy());
  _RouteGuidanceGPSPoint output = input;
  RouteGuidanceUpdateLocation(rgHandle_, &input, &output, &lastEvent_, &lastAccessory_, 1);
  tellDelegateEvent();
}

void RouteNavigationDataManager::tellDelegateEvent() {
  if (delegate_) delegate_->didUpdateEvent(lastEvent_, lastAccessory_);
}

void RouteNavigationDataManager::showRoute(const std::shared_ptr<RouteGuidanceResult>& result) {
  GVMapView* map = GVMapView::defaultMapView();
  if (map == nullptr) return;
  map->setCircleMapPoint({0, 0});
  // The old line is removed before the test below, so a null result serves to clear the map.
  map->clearRouteGroup(kRouteNavigationRouteType);
  if (!result || result->mapPointsCount() < 2) return;
  std::vector<double> coordinates;
  coordinates.reserve(result->mapPoints().size() * 2);
  for (const _RouteGuidanceMapPoint& p : result->mapPoints()) {
    coordinates.push_back(CoordinateTransformer::serverXToLongitude(p.x));
    coordinates.push_back(CoordinateTransformer::serverYToLatitude(p.y));
  }
  OverlayLineInfo segment;
  segment.startIndex = 0;
  segment.endIndex = result->mapPointsCount() - 1;
  std::vector<OverlayLineInfo> traffic;
  for (const auto& entry : result->traffics()) {
    // A stretch is drawn only if both ends index route points in order. On a route of 50 points,
    // 10 to 20 is kept, while 45 to 50 is left out, the last index being 49.
    if (entry.empty() || entry[0].from < 0 || entry[0].to < entry[0].from || entry[0].to >= result->mapPointsCount()) {
      continue;
    }
    OverlayLineInfo record;
    record.startIndex = entry[0].from;
    record.endIndex = entry[0].to;
    record.style = entry[0].color;
    record.speed = entry[0].speed;
    traffic.push_back(record);
  }
  map->showRoute(coordinates.data(), int(coordinates.size()), 1, &segment, int(traffic.size()),
                 traffic.empty() ? nullptr : traffic.data(), kRouteNavigationRouteType);
  map->setSelectedRoute(0, kRouteNavigationRouteType);
  map->setNavigationRouteColor();
}

void RouteNavigationDataManager::sendImageRequest(int32_t cmd, const std::string& url) {
  auto item = GVConnectionItem::itemWithCmd(cmd, url, shared_from_this(), {}, false);
  item->setMaximumResponseBytes(4 * 1024 * 1024);
  GVConnectionPool::defaultConnectionPool().addTask(item);
}

void RouteNavigationDataManager::downloadEnlargementImage() {
  if (!result_ || result_->nextImageIndex() < 0 ||
      size_t(result_->nextImageIndex()) >= result_->trafficImageArray().size()) {
    return;
  }
  // Both flags are cleared at the start of a round of pictures, which grants each of the two
  // requests one retry.
  patternHasReTry_ = false;
  arrowHasReTry_ = false;
  const std::shared_ptr<TrafficImageInfo> info = result_->nextDownloadImageInfo();
  if (!info) return;
  if (!info->isPatternImageExist()) sendPatternImageRequest();
  if (!info->isArrowImageExist()) sendArrowImageRequest();
}

void RouteNavigationDataManager::sendPatternImageRequest() {
  const std::shared_ptr<TrafficImageInfo> info = result_ ? result_->nextDownloadImageInfo() : nullptr;
  if (!info || info->patternUrl().empty()) {
    patternHasReTry_ = true;
    return;
  }
  sendImageRequest(kRoutePatternImageCommand, info->patternUrl());
}

void RouteNavigationDataManager::sendArrowImageRequest() {
  const std::shared_ptr<TrafficImageInfo> info = result_ ? result_->nextDownloadImageInfo() : nullptr;
  if (!info || info->arrowUrl().empty()) {
    arrowHasReTry_ = true;
    return;
  }
  sendImageRequest(kRouteArrowImageCommand, info->arrowUrl());
}

void RouteNavigationDataManager::connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) {
  switch (item->cmd()) {
    case kRouteNavigationCommand: {
      const std::optional<std::string> text = item->responseString(true);
      // An answer with another status or without text counts as no result, the same as a text that
      // does not parse; a broken connection goes to connectionItemDidFailWithError.
      if (item->statusCode() != 200 || !text) {
        calculationFailedOrEmpty(true);
        return;
      }
      startNavigationWithJson(*text);
      return;
    }
    case kRoutePatternImageCommand:
    case kRouteArrowImageCommand: {
      const std::shared_ptr<TrafficImageInfo> info = result_ ? result_->nextDownloadImageInfo() : nullptr;
      const auto image = item->statusCode() == 200 ? platform::Image::fromData(item->responseData()) : nullptr;
      if (!info) return;
      if (!image) {
        // A picture that does not decode counts as a failed request.
        connectionItemDidFailWithError(item, platform::Error{"RouteNavigation", 1, "no picture", {}});
        return;
      }
      const bool saved = item->cmd() == kRoutePatternImageCommand ? info->savePatternImage(*image)
                                                                   : info->saveArrowImage(*image);
      if (!saved) platform::log(platform::LogLevel::Warning, "navigation", "a junction picture could not be cached");
      return;
    }
    default: return;
  }
}

void RouteNavigationDataManager::connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item,
                                                                const platform::Error&) {
  switch (item->cmd()) {
    case kRouteNavigationCommand: calculationFailedOrEmpty(false); return;
    case kRoutePatternImageCommand:
      // The flag is set before sending again, so a first failure repeats the request and a second
      // one ends it. Navigation itself goes on without the picture.
      if (!patternHasReTry_) {
        patternHasReTry_ = true;
        sendPatternImageRequest();
      }
      return;
    case kRouteArrowImageCommand:
      if (!arrowHasReTry_) {
        arrowHasReTry_ = true;
        sendArrowImageRequest();
      }
      return;
    default: return;
  }
}

void RouteNavigationDataManager::cancel() {
  requester_.cancelAll();
  if (fpTrack_) (void)fpTrack_->flush();
  fpTrack_.reset();
  simulationTimer_.reset();
  isNavigating_ = false;
  isReCalculating_ = false;
  canUpdateLocation_ = false;
  setBackgroundMode(0);
  RouteGuidanceReset(rgHandle_);
  // The result must be gone before the notification is posted: RouteGuidanceOverlay reads it on
  // that notification and removes its markers when it finds none.
  result_.reset();
  postResultChanged();
  showRoute(nullptr);
  if (delegate_) delegate_->routeCalculateCanceled();
  // A forced stop silences speech at once and is used up by it. Otherwise the current prompt gets
  // kStopVoiceDelaySeconds to finish, and start() withdraws the waiting call.
  if (forceStopVoice_) {
    iFlyTTSManager::defaultManager().stop();
    forceStopVoice_ = false;
  } else {
    std::weak_ptr<RouteNavigationDataManager> weak = weak_from_this();
    platform::RunLoop::main().performAfterDelay(this, kStopVoiceDelaySeconds, [weak] {
      if (auto self = weak.lock()) self->stopTTS();
    });
  }
}

void RouteNavigationDataManager::stopTTS() {
  // A navigation begun during the delay must not lose its voice, so the state is tested again when
  // the call arrives.
  if (!isNavigating_) iFlyTTSManager::defaultManager().stop();
}

bool RouteNavigationDataManager::needsShowDisclaimer() {
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  if (defaults.objectForKey(kRemindedAgainKey).isNull()) defaults.setBool(kRemindedAgainKey, false);
  if (defaults.objectForKey(kDisclaimerAcceptedKey).isNull()) defaults.setBool(kDisclaimerAcceptedKey, false);
  // On a first run both values are false and the notice is shown because it was not accepted. Once
  // accepted, it appears again only while the kRemindedAgainKey value is true.
  return defaults.boolForKey(kRemindedAgainKey) || !defaults.boolForKey(kDisclaimerAcceptedKey);
}
