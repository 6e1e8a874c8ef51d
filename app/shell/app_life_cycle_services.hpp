#pragma once
// What the application delegate's life-cycle handlers act on: the map view and the main screen,
// the managers that save on the way out, the statistics session, the settings store and the
// transition switches. One call per step, so that each handler reads as its list of steps and a
// test can follow their order. LiveAppLifeCycleServices reaches the real objects.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/zg_map_point.hpp"
#include "platform/foundation/date.hpp"
#include "platform/net/network_reachability.hpp"

class BaseViewController;

class AppLifeCycleServices {
 public:
  virtual ~AppLifeCycleServices() = default;

  // ---- The map view; 0 / nothing / "" without one.
  virtual int userTrackingMode() = 0;
  virtual void setUserTrackingMode(int mode) = 0;
  virtual void setShowsUserLocation(bool shows) = 0;
  virtual bool isMapFlat() = 0;
  // Car navigation is under way.
  virtual bool isNavigating() = 0;
  // How many places and routes the user keeps as favourites.
  struct FavoriteCounts {
    size_t places = 0;
    size_t routes = 0;
  };
  virtual FavoriteCounts favoriteCounts() = 0;
  virtual std::string currentCity() = 0;
  virtual std::optional<_ZGMapPoint> userLocationPoint() = 0;
  virtual void setFirstDrawing() = 0;

  // ---- The main screen.
  virtual void saveMainScreenArchive() = 0;
  virtual void startAnimationTimer() = 0;
  virtual void stopAnimationTimer() = 0;
  virtual void hibernate(int level) = 0;
  // No drawing command of the map left pending.
  virtual void finishDrawing() = 0;
  // The time spent in the tracking mode, counted when leaving the foreground.
  virtual void recordRunningTimeInLocationState(int mode) = 0;
  // No wait to follow the user again runs in the background.
  virtual void stopNaviTimer() = 0;

  // ---- Managers.
  virtual void saveSplashArchive() = 0;
  virtual void getSplashImageConfig() = 0;
  virtual void saveSoftUpdateData() = 0;
  virtual void loadSoftUpdateData() = 0;
  virtual void checkUpdate() = 0;
  virtual void checkTimeintervalToAlertUpdate() = 0;
  virtual void setTrafficForceUpdate() = 0;
  virtual void cancelTraffic() = 0;
  // The live shuttle positions: fetched now and followed again, or the poll stopped.
  virtual void forceShuttleUpdate() {}
  virtual void cancelShuttleUpdate() {}
  virtual void synchronizeDefaults() = 0;
  // Both switches: modal presentations and the root navigation controller's pushes and pops.
  virtual void setTransitionAnimationsDisabled(bool disabled) = 0;

  // ---- The network and the statistics session.
  virtual platform::NetworkStatus networkStatus() = 0;
  virtual platform::Date now() = 0;
  virtual void accumulate(std::string_view key) = 0;
  virtual void accumulateStatus(std::string_view key, bool status) = 0;
  virtual void accumulateCount(std::string_view key, int64_t count) = 0;
  virtual void setAppST(platform::Date date) = 0;
  virtual void setAppET(platform::Date date) = 0;
  virtual std::optional<platform::Date> appST() = 0;
  virtual std::optional<platform::Date> appLT() = 0;
  virtual void setLastCity(std::string city) = 0;
  virtual void setLastLC(std::string position) = 0;
  virtual void saveUaLog() = 0;
  virtual void loadUaLog() = 0;
};

// The real objects: the main screen given, the shared managers, the standard settings and the
// reachability monitor given (its status; none answers not reachable).
class LiveAppLifeCycleServices : public AppLifeCycleServices {
 public:
  LiveAppLifeCycleServices(std::shared_ptr<BaseViewController> mainScreen,
                           std::shared_ptr<platform::NetworkReachability> reachability)
      : mainScreen_(std::move(mainScreen)), reachability_(std::move(reachability)) {}

  int userTrackingMode() override;
  void setUserTrackingMode(int mode) override;
  void setShowsUserLocation(bool shows) override;
  bool isMapFlat() override;
  bool isNavigating() override;
  FavoriteCounts favoriteCounts() override;
  std::string currentCity() override;
  std::optional<_ZGMapPoint> userLocationPoint() override;
  void setFirstDrawing() override;
  void saveMainScreenArchive() override;
  void startAnimationTimer() override;
  void stopAnimationTimer() override;
  void hibernate(int level) override;
  void finishDrawing() override;
  void recordRunningTimeInLocationState(int mode) override;
  void stopNaviTimer() override;
  void saveSplashArchive() override;
  void getSplashImageConfig() override;
  void saveSoftUpdateData() override;
  void loadSoftUpdateData() override;
  void checkUpdate() override;
  void checkTimeintervalToAlertUpdate() override;
  void setTrafficForceUpdate() override;
  void cancelTraffic() override;
  void forceShuttleUpdate() override;
  void cancelShuttleUpdate() override;
  void synchronizeDefaults() override;
  void setTransitionAnimationsDisabled(bool disabled) override;
  platform::NetworkStatus networkStatus() override;
  platform::Date now() override;
  void accumulate(std::string_view key) override;
  void accumulateStatus(std::string_view key, bool status) override;
  void accumulateCount(std::string_view key, int64_t count) override;
  void setAppST(platform::Date date) override;
  void setAppET(platform::Date date) override;
  std::optional<platform::Date> appST() override;
  std::optional<platform::Date> appLT() override;
  void setLastCity(std::string city) override;
  void setLastLC(std::string position) override;
  void saveUaLog() override;
  void loadUaLog() override;

 private:
  std::shared_ptr<BaseViewController> mainScreen_;
  std::shared_ptr<platform::NetworkReachability> reachability_;
};
