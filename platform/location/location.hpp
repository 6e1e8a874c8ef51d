#pragma once
// Position fixes and compass headings as the location manager hands them out. Plain values:
// any thread.
//
// A negative horizontal accuracy marks a fix without a position; a negative course or speed
// means the receiver does not know them; a negative heading accuracy marks a heading that is not
// to be trusted. Those are the markers the map view tests.
#include <optional>
#include <string_view>

#include "platform/foundation/date.hpp"

namespace platform {

struct LocationCoordinate {
  double latitude = 0;   // degrees, −90…90
  double longitude = 0;  // degrees, −180…180

  bool operator==(const LocationCoordinate&) const = default;
};

// Finite and within the ranges above.
bool isValidCoordinate(LocationCoordinate coordinate);

// Desired accuracies (metres, or the two markers for "as good as the receiver gives").
inline constexpr double kLocationAccuracyBestForNavigation = -2;
inline constexpr double kLocationAccuracyBest = -1;
inline constexpr double kLocationAccuracyNearestTenMeters = 10;
inline constexpr double kLocationAccuracyHundredMeters = 100;
inline constexpr double kLocationAccuracyKilometer = 1000;
// Distance and heading filters: every update.
inline constexpr double kDistanceFilterNone = -1;
inline constexpr double kHeadingFilterNone = -1;

class Location {
 public:
  Location() = default;
  Location(LocationCoordinate coordinate, double altitudeMeters, double horizontalAccuracyMeters,
           double verticalAccuracyMeters, double courseDegrees, double speedMetersPerSecond, Date timestamp)
      : coordinate_(coordinate),
        altitude_(altitudeMeters),
        horizontalAccuracy_(horizontalAccuracyMeters),
        verticalAccuracy_(verticalAccuracyMeters),
        course_(courseDegrees),
        speed_(speedMetersPerSecond),
        timestamp_(timestamp) {}

  LocationCoordinate coordinate() const { return coordinate_; }
  double altitude() const { return altitude_; }
  double horizontalAccuracy() const { return horizontalAccuracy_; }
  double verticalAccuracy() const { return verticalAccuracy_; }
  double course() const { return course_; }  // degrees clockwise from true north
  double speed() const { return speed_; }    // metres a second
  Date timestamp() const { return timestamp_; }

  // Great-circle distance in metres (a sphere of the earth's mean radius).
  double distanceFromLocation(const Location& other) const;

  bool operator==(const Location&) const = default;

 private:
  LocationCoordinate coordinate_;
  double altitude_ = 0;
  double horizontalAccuracy_ = -1;
  double verticalAccuracy_ = -1;
  double course_ = -1;
  double speed_ = -1;
  Date timestamp_;
};

struct Heading {
  double magneticHeading = 0;   // degrees clockwise from magnetic north
  double trueHeading = -1;      // degrees clockwise from true north; negative when unknown
  double headingAccuracy = -1;  // degrees; negative: not to be trusted
  Date timestamp;

  bool operator==(const Heading&) const = default;
};

// Great-circle distance and initial bearing (degrees clockwise from north, 0…360) between two
// points; the bearing is meaningless when the distance is 0.
double distanceMetersBetween(LocationCoordinate from, LocationCoordinate to);
double bearingDegreesBetween(LocationCoordinate from, LocationCoordinate to);

// Failures the location manager reports through its delegate.
inline constexpr std::string_view kLocationErrorDomain = "LocationError";
enum LocationErrorCode : int {
  LocationErrorLocationUnknown = 0,  // no fix now: the receiver or track failed, or has none yet
  LocationErrorDenied = 1,           // the user has not allowed location services
  LocationErrorHeadingFailure = 3,
};

}  // namespace platform
