/*
 * Turns the bytes of a track file into a list of fixes or a single error. readTrackFile checks the
 * size and loads the file, then parseTrack picks a reader by the first character that is not
 * blank. If the reader reports no problem and at least one fix, deriveCourseAndSpeed fills the
 * gaps. An error's code is the first refused line, or 0 when the track is empty or the file too
 * large.
 */
#include "platform/location/track.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "platform/foundation/file_io.hpp"

namespace platform {
namespace {

constexpr size_t kProblemsNamed = 5;
// Fixes closer than this are the same place: their bearing is noise.
constexpr double kSmallestMoveMeters = 0.5;

Error trackError(int64_t code, std::string description) {
  return Error{std::string(kTrackFileErrorDomain), code, std::move(description), Value()};
}

// With seven problems the text names the first five and ends in "; and 2 more".
std::string describe(const std::vector<TrackProblem>& problems) {
  std::string text;
  for (size_t i = 0; i < problems.size() && i < kProblemsNamed; ++i) {
    if (i > 0) text += "; ";
    text += "line " + std::to_string(problems[i].line) + ": " + problems[i].message;
  }
  if (problems.size() > kProblemsNamed) text += "; and " + std::to_string(problems.size() - kProblemsNamed) + " more";
  return text;
}

}  // namespace

std::optional<TrackFormat> detectTrackFormat(std::string_view text) {
  // A UTF-8 byte-order mark may open either.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '<') return TrackFormat::GPX;
    if (c == '$' || c == '#') return TrackFormat::NMEA;
    if ((c >= '0' && c <= '9') || c == '-') return TrackFormat::FixLines;
    // Only the first character that is not blank counts, so anything else there settles it.
    return std::nullopt;
  }
  return std::nullopt;
}

Result<std::vector<TrackFix>> parseTrack(std::string_view text) {
  auto format = detectTrackFormat(text);
  if (!format) return trackError(1, "not a GPX, NMEA or fix-lines track (the file starts with none of '<', '$' or a number)");
  // detectTrackFormat cut the mark from its own copy of the view only, so it has to go here again
  // before a reader sees the text.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  TrackReading reading = *format == TrackFormat::GPX    ? readGPXTrack(text)
                         : *format == TrackFormat::NMEA ? readNMEATrack(text)
                                                        : readFixLinesTrack(text);
  if (!reading.problems.empty()) return trackError(reading.problems.front().line, describe(reading.problems));
  if (reading.fixes.empty()) return trackError(0, "the track holds no fix");
  deriveCourseAndSpeed(reading.fixes);
  return std::move(reading.fixes);
}

Result<std::vector<TrackFix>> readTrackFile(const std::filesystem::path& path) {
  std::error_code ec;
  // Asked before reading, so an oversized file is not loaded. If the size cannot be had, the
  // decision is left to readFile.
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > kLargestTrackFileBytes) {
    return trackError(0, path.string() + ": the file is larger than " + std::to_string(kLargestTrackFileBytes >> 20) + " MiB");
  }
  auto bytes = readFile(path);
  if (!bytes.ok()) return bytes.error();
  auto track = parseTrack(stringView(*bytes));
  // Keeps the code, and so the line number, and puts the path in front of the description.
  if (!track.ok()) return trackError(track.error().code, path.string() + ": " + track.error().description);
  return track;
}

void deriveCourseAndSpeed(std::vector<TrackFix>& fixes) {
  // The first fix has no predecessor and keeps whatever the file gave it.
  for (size_t i = 1; i < fixes.size(); ++i) {
    TrackFix& fix = fixes[i];
    const TrackFix& before = fixes[i - 1];
    const double meters = distanceMetersBetween(before.coordinate, fix.coordinate);
    if (meters < kSmallestMoveMeters) continue;
    if (fix.courseDegrees < 0) fix.courseDegrees = bearingDegreesBetween(before.coordinate, fix.coordinate);
    const double seconds = fix.timeSeconds - before.timeSeconds;
    // Two fixes may share a time, and the test on seconds avoids dividing by zero. 30 m in 2 s
    // gives 15 m/s.
    if (fix.speedMetersPerSecond < 0 && seconds > 0) fix.speedMetersPerSecond = meters / seconds;
  }
}

std::string formatISO8601Time(double secondsSince1970) {
  // floor, not truncation, keeps the fraction positive before 1970: -0.25 becomes -1 and 750 ms,
  // written as 23:59:59.750.
  double whole = std::floor(secondsSince1970);
  long millis = std::lround((secondsSince1970 - whole) * 1000);
  // 59.9996 rounds to 1000 ms, which would print four digits; the carry makes it 00:01:00.000.
  if (millis == 1000) {
    whole += 1;
    millis = 0;
  }
  const time_t t = static_cast<time_t>(whole);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  return text;
}

}  // namespace platform
