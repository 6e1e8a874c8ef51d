#pragma once
// The location manager: position fixes and headings for whoever asks, from the source the
// settings or the front end choose (location_source_choice.hpp), through delegate callbacks.
//
// Callbacks arrive on the run loop of the thread that started the updates, in that loop's passes,
// never inside a start or stop call. Location and heading updates share one source: it runs while
// either is on. A distance filter drops fixes closer than that to the last one delivered; a
// heading filter drops headings that turned less than that since the last one delivered.
//
// Authorisation is always given here unless the setting LocationAuthorization says "denied" or
// "restricted"; then starting updates only tells the delegate so (LocationErrorDenied).
//
// Thread-safety: the thread that creates and starts it; setSourceOverride from any thread.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/error.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/location/location.hpp"
#include "platform/location/location_source.hpp"
#include "platform/location/location_source_choice.hpp"

namespace platform {

class LocationManager;

enum LocationAuthorizationStatus : int {
  LocationAuthorizationStatusNotDetermined = 0,
  LocationAuthorizationStatusRestricted = 1,
  LocationAuthorizationStatusDenied = 2,
  LocationAuthorizationStatusAuthorized = 3,
};

class LocationManagerDelegate {
 public:
  virtual ~LocationManagerDelegate() = default;
  // `oldLocation` is the fix delivered before, none at the first.
  virtual void locationManagerDidUpdateToLocation(LocationManager& manager, const Location& newLocation,
                                                  const std::optional<Location>& oldLocation) {}
  virtual void locationManagerDidUpdateHeading(LocationManager& manager, const Heading& newHeading) {}
  virtual void locationManagerDidFailWithError(LocationManager& manager, const Error& error) {}
  virtual bool locationManagerShouldDisplayHeadingCalibration(LocationManager& manager) { return false; }
};

class LocationManager : public std::enable_shared_from_this<LocationManager> {
  struct Passkey {};

 public:
  static std::shared_ptr<LocationManager> create();
  explicit LocationManager(Passkey) {}
  ~LocationManager();
  LocationManager(const LocationManager&) = delete;
  LocationManager& operator=(const LocationManager&) = delete;

  // Not retained.
  void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<LocationManagerDelegate> delegate() const { return delegate_.lock(); }

  // Kept for the sources to come; the sources here give what they have whatever is asked.
  double desiredAccuracy() const { return desiredAccuracy_; }
  void setDesiredAccuracy(double meters) { desiredAccuracy_ = meters; }
  double distanceFilter() const { return distanceFilter_; }
  void setDistanceFilter(double meters) { distanceFilter_ = meters; }
  double headingFilter() const { return headingFilter_; }
  void setHeadingFilter(double degrees) { headingFilter_ = degrees; }

  void startUpdatingLocation();
  void stopUpdatingLocation();
  void startUpdatingHeading();
  void stopUpdatingHeading();
  bool isUpdatingLocation() const { return updatingLocation_; }
  bool isUpdatingHeading() const { return updatingHeading_; }

  // The last fix and heading the source gave, delivered or not.
  const std::optional<Location>& location() const { return location_; }
  const std::optional<Heading>& heading() const { return heading_; }
  // What the running source is ("gpsd at 127.0.0.1:2947"), empty when none runs.
  std::string sourceDescription() const;

  static LocationAuthorizationStatus authorizationStatus();
  static bool locationServicesEnabled();
  static bool headingAvailable() { return true; }

  // The front ends' choice of source for the whole process (nullopt: the setting's). Every
  // manager whose source runs switches to the new choice on its own loop.
  static void setSourceOverride(std::optional<LocationSourceChoice> choice);

 private:
  void startSourceIfNeeded();
  void stopSourceIfIdle();
  void restartSource();
  void retireSource();
  void sourceUpdated(const Location& location, const std::optional<Heading>& heading);
  void sourceFailed(const Error& error);
  void tellDenied();

  std::weak_ptr<LocationManagerDelegate> delegate_;
  double desiredAccuracy_ = kLocationAccuracyBest;
  double distanceFilter_ = kDistanceFilterNone;
  double headingFilter_ = 1;
  bool updatingLocation_ = false;
  bool updatingHeading_ = false;
  std::optional<Location> location_;
  std::optional<Heading> heading_;
  std::optional<Location> lastDeliveredLocation_;
  std::optional<Heading> lastDeliveredHeading_;
  std::shared_ptr<LocationSource> source_;
  mutable std::mutex loopMutex_;  // guards loop_, which setSourceOverride reads from any thread
  std::optional<RunLoop> loop_;
};

}  // namespace platform
