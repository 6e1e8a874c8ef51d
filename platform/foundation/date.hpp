#pragma once
// A point in time as the product passes it around: seconds since 1970-01-01 00:00:00 UTC.
#include <compare>

namespace platform {

struct Date {
  double secondsSince1970 = 0.0;

  constexpr Date() = default;
  constexpr explicit Date(double seconds) : secondsSince1970(seconds) {}

  static constexpr Date dateWithTimeIntervalSince1970(double seconds) { return Date(seconds); }

  constexpr double timeIntervalSince1970() const { return secondsSince1970; }
  constexpr double timeIntervalSinceDate(Date other) const {
    return secondsSince1970 - other.secondsSince1970;
  }
  constexpr Date addingTimeInterval(double seconds) const { return Date(secondsSince1970 + seconds); }

  constexpr auto operator<=>(const Date&) const = default;
};

// Seconds between 1970-01-01 and 2001-01-01, the reference date of property-list dates.
inline constexpr double kTimeIntervalBetween1970And2001 = 978307200.0;

}  // namespace platform
