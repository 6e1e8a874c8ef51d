// The navigation's own track files: one fix a line, "lon, lat, accuracy, course, speed, time"
// (time in seconds since 1970), as the route navigation writes them while "RecordGPSTrack" is on.
#include "platform/location/track.hpp"
#include <vector>

#include "platform/location/track_number.hpp"

namespace platform {
namespace {

// Compared after trimming; a longer line is reported and skipped before it is split.
constexpr size_t kLongestLine = 256;

// Also drops the '\r' of a CRLF line end, which the split at '\n' leaves on the line.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

// A bad line adds one problem and is skipped, so the good fixes around it are kept. Blank lines
// are passed over in silence but still count in the line numbers.
TrackReading readFixLinesTrack(std::string_view text) {
  TrackReading reading;
  size_t at = 0;
  int lineNumber = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trimmed(text.substr(at, end - at));
    // One past the newline, or past the end of the text when the last line has none, which ends
    // the loop.
    at = end + 1;
    ++lineNumber;
    if (line.empty()) continue;
    auto problem = [&](std::string message) { reading.problems.push_back({lineNumber, std::move(message)}); };
    if (line.size() > kLongestLine) {
      problem("the line is longer than " + std::to_string(kLongestLine) + " characters");
      continue;
    }
    std::vector<std::string_view> fields;
    // Empty fields are kept: "1,,2" gives three, so a missing value cannot shift the ones after
    // it.
    for (size_t from = 0;;) {
      const size_t comma = line.find(',', from);
      fields.push_back(trimmed(line.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from)));
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
    if (fields.size() != 6) {
      problem("a fix is six numbers: longitude, latitude, accuracy, course, speed, time");
      continue;
    }
    const auto longitude = parseDecimalInRange(fields[0], -180, 180);
    const auto latitude = parseDecimalInRange(fields[1], -90, 90);
    // Accuracy, course and speed may be as low as -1, and such a value goes into the fix as it is.
    const auto accuracy = parseDecimalInRange(fields[2], -1, 1e6);
    const auto course = parseDecimalInRange(fields[3], -1, 360);
    const auto speed = parseDecimalInRange(fields[4], -1, 1000);
    const auto time = parseDecimalInRange(fields[5], 0, 1e11);
    // Only the first failing check is reported, so a line gives at most one problem.
    if (!longitude || !latitude) {
      problem("the position \"" + std::string(fields[0]) + ", " + std::string(fields[1]) + "\" is not longitude, latitude");
    } else if (!accuracy || !course || !speed) {
      problem("accuracy, course or speed is out of range");
    } else if (!time) {
      problem("the time \"" + std::string(fields[5]) + "\" is not seconds since 1970");
    } else if (!reading.fixes.empty() && *time < reading.fixes.back().timeSeconds) {
      // Measured against the last accepted fix, not the last line; equal times pass.
      problem("the time goes back");
    } else {
      TrackFix fix;
      fix.coordinate = {*latitude, *longitude};
      fix.horizontalAccuracyMeters = *accuracy;
      // 360 and 0 are the same direction; the fix holds 0.
      fix.courseDegrees = *course >= 360 ? 0 : *course;
      fix.speedMetersPerSecond = *speed;
      fix.timeSeconds = *time;
      reading.fixes.push_back(fix);
    }
  }
  return reading;
}

}  // namespace platform
