#pragma once
// RouteNavigationDataManager: runs car navigation. It starts it (from the car route picked in
// route search, or by asking the navigation service, command 241), loads the route into the
// guidance engine, takes every fix the map view shows and writes the matched position back,
// recalculates when the screen reports the car off the route, fetches junction pictures
// (commands 242 and 243, retried once) into their cache, can simulate fixes along the route
// (setting "SimulateNavigation") and record the device's fixes to a text track in the user
// directory (setting "RecordGPSTrack"), and ends navigation on cancel.
//
// The guidance screen is its delegate (not retained) and hears every engine callback and every
// calculation event. Main thread only; the single instance lives for the process.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/gv_connection_item.hpp"
#include "core/gv_scoped_requester.hpp"
#include "map/view/gv_navigation_location_filter.hpp"
#include "platform/foundation/timer.hpp"
#include "route/nav/route_guidance.hpp"
#include "route/navigation/navigation_track_file.hpp"
#include "route/navigation/route_guidance_result.hpp"

class GVUserLocation;
namespace platform {
class AlertView;
}

inline constexpr const char* kGVShowRouteNavigationNotification = "GVShowRouteNavigationNotification";
inline constexpr const char* kGVRouteGuidanceResultChangedNotification = "GVRouteGuidanceResultChangedNotification";
inline constexpr std::string_view kSimulateNavigationKey = "SimulateNavigation";
inline constexpr std::string_view kRecordGPSTrackKey = "RecordGPSTrack";
inline constexpr std::string_view kRemindedAgainKey = "KRemindedAgain";
inline constexpr std::string_view kDisclaimerAcceptedKey = "kDisclaimerAccepted";

inline constexpr int32_t kRouteNavigationCommand = 241;
inline constexpr int32_t kRoutePatternImageCommand = 242;
inline constexpr int32_t kRouteArrowImageCommand = 243;
// The route group the navigation route is drawn under.
inline constexpr int kRouteNavigationRouteType = 13;

class RouteNavigationDelegate {
 public:
  virtual ~RouteNavigationDelegate() = default;
  virtual void didUpdateEvent(const _RouteGuidanceEventPoint& event, const _RouteGuidanceAccessoryPoint& accessory) = 0;
  virtual int32_t didCallback(int32_t code, void* param) = 0;
  virtual void routeCalculateStart() = 0;
  virtual void routeCalculateFinished() = 0;
  virtual void routeCalculateFailed() = 0;
  virtual void routeReCalculateStart() = 0;
  virtual void routeReCalculateFinished() = 0;
  virtual void routeReCalculateFailed() = 0;
  virtual void routeCalculateCanceled() = 0;
  virtual void routeCalculateNoResult() = 0;
};

// What the manager takes from around it; each has a default reading the map view, the route
// search and the alerts, and tests replace them.
struct RouteNavigationEnvironment {
  std::function<std::string()> commonQueryParameters;
  // An alert with no title and the button "我知道了".
  std::function<void(const std::string& message)> showAlert;
};

class RouteNavigationDataManager : public GVConnectionItemDelegate,
                                   public GVNavigationLocationFilter,
                                   public std::enable_shared_from_this<RouteNavigationDataManager> {
 public:
  static constexpr double kStopVoiceDelaySeconds = 8;
  static constexpr double kSimulatedFixIntervalSeconds = 1;
  static constexpr int32_t kSimulatedStepUnits = 20;

  struct GPSPointArray {  // the simulated fixes
    std::vector<_RouteGuidanceGPSPoint> data;
    int32_t capacity = 0;
    int32_t size() const { return int32_t(data.size()); }
    void append(const _RouteGuidanceGPSPoint& point);
    void clear() { data.clear(); }
  };

  static std::shared_ptr<RouteNavigationDataManager> defaultManager();

  RouteNavigationDataManager();
  ~RouteNavigationDataManager() override;

  // With `fromSelectedRoute` a car route selected in route search is driven as it is; otherwise
  // (a place card) the route is asked for.
  void start(bool fromSelectedRoute = true);
  void calculate();
  void reCalculate();
  // Loads a route from an answer or a stored car route's JSON; false when it has none.
  bool startNavigationWithJson(std::string_view text);
  void cancel();
  void stopTTS();

  bool writeLocation(const platform::Location& location, double* longitude, double* latitude,
                     double* course) override;
  void updateNavigationUIWithLocation(const GVUserLocation* location);
  std::optional<platform::Location> simulateGPSPoint();
  bool isSimulating() const override { return isNavigating_ && simulateNavigation_; }
  void showRoute(const std::shared_ptr<RouteGuidanceResult>& result);
  void downloadEnlargementImage();
  void sendPatternImageRequest();
  void sendArrowImageRequest();
  bool needsShowDisclaimer();
  bool isValidStartEnd();
  std::string condParameter() const;
  // The whole navigation request of the moment.
  std::string navigationURL() const;

  void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) override;
  void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item,
                                      const platform::Error& error) override;

  bool isNavigating() const { return isNavigating_; }
  bool canUpdateLocation() const { return canUpdateLocation_; }
  void setCanUpdateLocation(bool on) { canUpdateLocation_ = on; }
  bool isReCalculating() const { return isReCalculating_; }
  bool needsPlayTTs() const { return needsPlayTTs_; }
  void setNeedsPlayTTs(bool on) { needsPlayTTs_ = on; }
  bool forceStopVoice() const { return forceStopVoice_; }
  void setForceStopVoice(bool on) { forceStopVoice_ = on; }
  bool needsEnterBackgroundVoice() const { return needsEnterBackgroundVoice_; }
  void setNeedsEnterBackgroundVoice(bool on) { needsEnterBackgroundVoice_ = on; }
  bool simulateNavigation() const { return simulateNavigation_; }
  int32_t backgroundMode() const { return backgroundMode_; }
  void setBackgroundMode(int32_t mode) { backgroundMode_ = mode; }
  RouteGuidance* rgHandle() const { return rgHandle_; }
  int32_t timerCounter() const { return timerCounter_; }
  const GPSPointArray& gpsPoints() const { return gpsPoints_; }
  const std::shared_ptr<RouteGuidanceResult>& result() const { return result_; }
  RouteNavigationDelegate* delegate() const { return delegate_; }
  void setDelegate(RouteNavigationDelegate* delegate) { delegate_ = delegate; }
  const std::optional<std::filesystem::path>& trackPath() const { return trackPath_; }
  const _RouteGuidanceEventPoint& lastEvent() const { return lastEvent_; }
  const _RouteGuidanceAccessoryPoint& lastAccessory() const { return lastAccessory_; }
  bool patternHasReTry() const { return patternHasReTry_; }
  bool arrowHasReTry() const { return arrowHasReTry_; }

  void setEnvironment(RouteNavigationEnvironment environment);
  // Back to a fresh state (tests).
  void resetForTesting();

  void saveToDictionary(platform::Value&) const {}
  void loadFromDictionary(const platform::Value&) {}

 private:
  static int32_t routeGuidanceCallback(void* context, int32_t code, void* param);
  void calculationFailedOrEmpty(bool noResult);
  void buildSimulatedFixes();
  void openTrack();
  void startSimulationTimer();
  void feedSimulatedFix();
  void sendImageRequest(int32_t cmd, const std::string& url);
  void tellDelegateEvent();

  bool patternHasReTry_ = false;
  bool arrowHasReTry_ = false;
  bool isNavigating_ = false;
  bool canUpdateLocation_ = false;
  bool isReCalculating_ = false;
  bool needsPlayTTs_ = false;
  bool forceStopVoice_ = false;
  bool needsEnterBackgroundVoice_ = false;
  bool simulateNavigation_ = false;
  RouteGuidance* rgHandle_ = nullptr;
  int32_t timerCounter_ = 0;
  std::unique_ptr<NavigationTrackFile> fpTrack_;
  std::optional<std::filesystem::path> trackPath_;
  RouteNavigationDelegate* delegate_ = nullptr;
  int32_t backgroundMode_ = 0;
  std::shared_ptr<RouteGuidanceResult> result_;
  GPSPointArray gpsPoints_;

  std::optional<_RouteGuidanceGPSPoint> lastFix_;  // in server units
  _RouteGuidanceEventPoint lastEvent_{};
  _RouteGuidanceAccessoryPoint lastAccessory_{};
  RouteNavigationEnvironment environment_;
  std::shared_ptr<platform::Timer> simulationTimer_;
  std::shared_ptr<platform::AlertView> alert_;
  GVScopedRequester requester_{this};
};
