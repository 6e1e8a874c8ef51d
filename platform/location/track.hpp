#pragma once
// A recorded track: the fixes of a GPX 1.1 (or 1.0) file, an NMEA 0183 log or the navigation's own
// track file ("lon, lat, accuracy, course, speed, time" lines), in file order, and the reading rules
// they share.
//
// Reading is strict: a file with any line the reader refuses is refused as a whole, and the error
// names every refused line (the first few, then how many more), so a replay never silently drops
// or bends a fix. Plain values and functions: any thread.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/error.hpp"
#include "platform/location/location.hpp"

namespace platform {

inline constexpr std::string_view kTrackFileErrorDomain = "TrackFile";

struct TrackFix {
  // Seconds on the track's own scale: since 1970 for GPX and dated NMEA, since the log's first
  // midnight otherwise. Only the differences matter to a replay. Never decreases along a track.
  double timeSeconds = 0;
  LocationCoordinate coordinate;
  std::optional<double> altitudeMeters;
  double horizontalAccuracyMeters = -1;  // negative: the file gave none
  double courseDegrees = -1;             // negative: unknown
  double speedMetersPerSecond = -1;      // negative: unknown
  std::optional<double> magneticHeadingDegrees;
  std::optional<double> trueHeadingDegrees;
  std::optional<double> headingAccuracyDegrees;

  bool operator==(const TrackFix&) const = default;
};

struct TrackProblem {
  int line = 0;
  std::string message;
};

// What a reader made of a file: the fixes it accepted and every line it refused.
struct TrackReading {
  std::vector<TrackFix> fixes;
  std::vector<TrackProblem> problems;
};

enum class TrackFormat { GPX, NMEA, FixLines };

TrackReading readGPXTrack(std::string_view text);
TrackReading readNMEATrack(std::string_view text);
TrackReading readFixLinesTrack(std::string_view text);

// The format from the first character that is not blank: '<' GPX, '$' or '#' NMEA, a digit or
// '-' the navigation's fix lines.
std::optional<TrackFormat> detectTrackFormat(std::string_view text);

// Reads either format; refuses a file that is neither, has a refused line or holds no fix. The
// error's description names the refused lines: "line 4: bad checksum …".
Result<std::vector<TrackFix>> parseTrack(std::string_view text);
// The same from a file, refusing files over kLargestTrackFileBytes.
Result<std::vector<TrackFix>> readTrackFile(const std::filesystem::path& path);
inline constexpr size_t kLargestTrackFileBytes = 64u << 20;

// Fills in what a file left out from the neighbouring fixes: a missing course is the bearing from
// the previous fix and a missing speed the distance over the time since it (fixes that did not
// move keep them unknown).
void deriveCourseAndSpeed(std::vector<TrackFix>& fixes);

// GPX times: "2014-05-13T08:00:00.250Z" (fractions and a "±hh:mm" zone optional) ↔ seconds since
// 1970. Formatting writes UTC with milliseconds.
std::optional<double> parseISO8601Time(std::string_view text);
std::string formatISO8601Time(double secondsSince1970);

}  // namespace platform
