// NMEA 0183 logs: RMC (time, status, position, speed, course, date), GGA (time, position, fix
// quality, HDOP, altitude), HDT (true heading) and HDG (magnetic heading). Sentences of one time
// of day make one fix; other sentence types are checked and skipped; '#' lines are comments (log
// tools write them). Every sentence needs its checksum.
#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>

#include "platform/location/track.hpp"
#include "platform/location/track_number.hpp"

namespace platform {
namespace {

// NMEA says 82 characters; some receivers write longer proprietary sentences.
constexpr size_t kLongestSentence = 200;
// A nautical mile is 1852 m and an hour 3600 s, so 10 knots come to about 5.14 m/s.
constexpr double kKnotsToMetersPerSecond = 1852.0 / 3600.0;
// The error text in readRMC spells this limit out as 2000, so a new value has to be written there
// too.
constexpr double kFastestKnots = 2000;  // faster than any receiver reports on the ground or in the air
// A receiver's horizontal error is roughly this many metres per unit of HDOP.
constexpr double kMetersPerHDOP = 5;
constexpr double kSecondsPerDay = 86400;

// Empty fields are kept, so a field's index is its place in the sentence: "a,,b" gives three
// fields. An empty body still gives one empty field, which lets readLine look at fields[0] without
// a check. The views point into the caller's text.
std::vector<std::string_view> splitFields(std::string_view body) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  while (true) {
    const size_t comma = body.find(',', at);
    if (comma == std::string_view::npos) {
      fields.push_back(body.substr(at));
      return fields;
    }
    fields.push_back(body.substr(at, comma - at));
    at = comma + 1;
  }
}

// Both letter cases are taken. The -1 must be tested before the digit is used in arithmetic, as
// readLine does.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string hexByte(unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(value >> 4) & 15], kDigits[value & 15]};
}

// "hhmmss" or "hhmmss.sss" → seconds of the day.
std::optional<double> timeOfDay(std::string_view text) {
  if (text.size() < 6) return std::nullopt;
  // The hours and minutes below are computed straight from these characters, so each must be known
  // to be a digit first.
  for (size_t i = 0; i < 6; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  }
  const int hours = (text[0] - '0') * 10 + (text[1] - '0');
  const int minutes = (text[2] - '0') * 10 + (text[3] - '0');
  // Starts at the fifth character to keep the fraction; the bound above 60 lets a leap second
  // through. "120530.25" gives 43200 + 300 + 30.25 = 43530.25.
  auto seconds = parseDecimalInRange(text.substr(4), 0, 60.999, false);
  if (hours > 23 || minutes > 59 || !seconds) return std::nullopt;
  return hours * 3600.0 + minutes * 60.0 + *seconds;
}

// "ddmmyy" → seconds since 1970 of that midnight (years 80–99 are 1980–1999).
std::optional<double> dateMidnight(std::string_view text) {
  if (text.size() != 6) return std::nullopt;
  int n[3];
  for (int i = 0; i < 3; ++i) {
    auto [end, ec] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, n[i]);
    if (ec != std::errc() || end != text.data() + 2 * i + 2) return std::nullopt;
  }
  if (n[0] < 1 || n[0] > 31 || n[1] < 1 || n[1] > 12) return std::nullopt;
  std::tm tm{};
  tm.tm_mday = n[0];
  tm.tm_mon = n[1] - 1;
  // tm_year counts from 1900: 14 becomes 114 (2014) and 94 stays 94 (1994).
  tm.tm_year = (n[2] >= 80 ? 1900 + n[2] : 2000 + n[2]) - 1900;
  const time_t t = timegm(&tm);
  // timegm normalizes the fields it is given: 31 February 2014 comes back as 3 March, and the
  // changed day gives it away.
  if (tm.tm_mday != n[0]) return std::nullopt;  // 31 February and the like
  return static_cast<double>(t);
}

// "ddmm.mmmm" (latitude) or "dddmm.mmmm" (longitude) with its hemisphere letter.
std::optional<double> angle(std::string_view value, std::string_view hemisphere, bool latitude) {
  const double limit = latitude ? 90 : 180;
  // The bound is on the ddmm scale, 9000 for latitude and 18000 for longitude. No sign is taken,
  // because the hemisphere letter carries it.
  auto raw = parseDecimalInRange(value, 0, limit * 100, false);
  if (!raw) return std::nullopt;
  // "3151.6" splits into 31 degrees and 51.6 minutes, which makes 31 + 51.6 / 60 = 31.86.
  const double degrees = std::floor(*raw / 100);
  const double minutes = *raw - degrees * 100;
  // Without this, "3175.0" would pass as 32.25 degrees.
  if (minutes >= 60) return std::nullopt;
  double result = degrees + minutes / 60;
  if (result > limit) return std::nullopt;
  if (hemisphere == (latitude ? "S" : "W")) {
    result = -result;
  } else if (hemisphere != (latitude ? "N" : "E")) {
    return std::nullopt;
  }
  return result;
}

// Gathers sentences into epoch_ until one with another time arrives; enterEpoch then has flush()
// append the finished fix to reading_. The day count, the last time and the date offset carry over
// from fix to fix, so one reader serves one log, from its first line to its last.
class NMEAReader {
 public:
  TrackReading read(std::string_view text) {
    size_t at = 0;
    int lineNumber = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(at, end - at);
      at = end + 1;
      ++lineNumber;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      readLine(line, lineNumber);
    }
    // No later sentence closes the last epoch, so it is finished here.
    flush();
    return std::move(reading_);
  }

 private:
  // The fix being put together. It becomes a track fix only once a sentence has set hasPosition; a
  // heading alone does not make one.
  struct Epoch {
    std::optional<double> timeOfDay;
    std::optional<double> midnight;
    bool hasPosition = false;
    TrackFix fix;
  };

  // Reading goes on after a refusal, so a single pass gathers the refused lines for the error
  // text.
  void problem(std::string message) { reading_.problems.push_back({line_, std::move(message)}); }

  void readLine(std::string_view line, int lineNumber) {
    line_ = lineNumber;
    size_t first = 0;
    while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) ++first;
    // Blank lines and comments may be indented, but a sentence may not: the '$' test below looks
    // at the line's very first character.
    if (first == line.size() || line[first] == '#') return;
    if (line.size() > kLongestSentence) return problem("the line is longer than " + std::to_string(kLongestSentence) + " characters");
    if (line[0] != '$') return problem("a sentence starts with '$'");
    for (char c : line) {
      // Where char is signed, bytes from 0x80 up are negative and fail the first comparison; where
      // it is unsigned, they fail the second.
      if (c < 0x20 || c > 0x7e) return problem("the sentence holds a character that is not printable ASCII");
    }
    const size_t star = line.rfind('*');
    // The '*' must be third from the end, which also guarantees that both digits read below exist.
    if (star == std::string_view::npos || star + 3 != line.size()) return problem("the sentence ends without a checksum (\"*hh\")");
    const int high = hexDigit(line[star + 1]);
    const int low = hexDigit(line[star + 2]);
    if (high < 0 || low < 0) return problem("the checksum is not two hexadecimal digits");
    unsigned sum = 0;
    // The checksum is the XOR of the characters between '$' and '*', with neither of those two
    // included.
    for (size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(line[i]);
    if (sum != static_cast<unsigned>(high * 16 + low)) {
      return problem("bad checksum (*" + std::string(line.substr(star + 1, 2)) + ", the sentence sums to *" + hexByte(sum) + ")");
    }
    const auto fields = splitFields(line.substr(1, star - 1));
    const std::string_view address = fields[0];
    if (address.size() < 2) return problem("the sentence has no address");
    // Comes after the checksum test, so a damaged proprietary sentence is still reported.
    if (address[0] == 'P') return;  // proprietary
    if (address.size() != 5) return problem("the address \"" + std::string(address) + "\" is not a talker and a type");
    // Drops the two talker characters, so "GPRMC" and "GNRMC" are both read as RMC.
    const std::string_view type = address.substr(2);
    if (type == "RMC") return readRMC(fields);
    if (type == "GGA") return readGGA(fields);
    if (type == "HDT") return readHeading(fields, true);
    if (type == "HDG") return readHeading(fields, false);
  }

  bool enoughFields(const std::vector<std::string_view>& fields, size_t needed) {
    // Both counts include the address at index 0, so a need of 10 makes f[9] the last index that
    // may be read. The message subtracts one to speak of data fields only.
    if (fields.size() >= needed) return true;
    problem(std::string(fields[0].substr(2)) + " has " + std::to_string(fields.size() - 1) + " fields; it needs " +
            std::to_string(needed - 1));
    return false;
  }

  // Moves to the epoch of `time`, finishing the one before; false when time went back.
  bool enterEpoch(double time) {
    // RMC and GGA of the same time fill one fix, whichever comes first.
    if (epoch_.timeOfDay && *epoch_.timeOfDay == time) return true;
    flush();
    epoch_ = Epoch{};
    epoch_.timeOfDay = time;
    if (lastTimeOfDay_) {
      // 235959 followed by 000001 gives -86398, taken as midnight: days_ goes up by one and the
      // step becomes 2. 120005 followed by 120004 gives -1 and is refused.
      double step = time - *lastTimeOfDay_;
      // A clock that went back by more than half a day passed midnight.
      if (step < -kSecondsPerDay / 2) {
        ++days_;
        step += kSecondsPerDay;
      }
      if (step < 0) {
        problem("the time goes back");
        // Forgets the refused time; otherwise the next sentence with that time would match the
        // test at the top and be accepted. lastTimeOfDay_ still holds the last good time.
        epoch_.timeOfDay.reset();
        return false;
      }
    }
    lastTimeOfDay_ = time;
    epoch_.fix.timeSeconds = days_ * kSecondsPerDay + time;
    return true;
  }

  bool readPosition(std::string_view lat, std::string_view ns, std::string_view lon, std::string_view ew,
                    LocationCoordinate& out) {
    auto latitude = angle(lat, ns, true);
    if (!latitude) {
      problem("latitude \"" + std::string(lat) + "," + std::string(ns) + "\" is not ddmm.mmmm,N|S within 90°");
      return false;
    }
    auto longitude = angle(lon, ew, false);
    if (!longitude) {
      problem("longitude \"" + std::string(lon) + "," + std::string(ew) + "\" is not dddmm.mmmm,E|W within 180°");
      return false;
    }
    out = {*latitude, *longitude};
    return true;
  }

  // Each field is checked before enterEpoch, so a refused sentence neither closes the fix under
  // way nor leaves half its values in it.
  void readRMC(const std::vector<std::string_view>& f) {
    if (!enoughFields(f, 10)) return;
    if (f[2] != "A" && f[2] != "V") return problem("RMC status \"" + std::string(f[2]) + "\" is not A or V");
    auto time = timeOfDay(f[1]);
    if (!time) return problem("RMC time \"" + std::string(f[1]) + "\" is not hhmmss");
    std::optional<double> midnight;
    if (!f[9].empty()) {
      midnight = dateMidnight(f[9]);
      if (!midnight) return problem("RMC date \"" + std::string(f[9]) + "\" is not ddmmyy");
    }
    // Comes after the status, time and date checks, so a sentence without a fix is still refused
    // when one of those is malformed.
    if (f[2] == "V") return;  // the receiver has no fix: nothing to replay
    LocationCoordinate position;
    if (!readPosition(f[3], f[4], f[5], f[6], position)) return;
    auto knots = parseDecimalInRange(f[7], 0, kFastestKnots, false);
    // The parser gives nullopt for an empty field as well as a bad one. Empty is allowed and
    // leaves the speed unknown; only text that fails to parse is an error.
    if (!f[7].empty() && !knots) return problem("RMC speed \"" + std::string(f[7]) + "\" is not 0 to 2000 knots");
    auto course = parseDecimalInRange(f[8], 0, 360, false);
    if (!f[8].empty() && !course) return problem("RMC course \"" + std::string(f[8]) + "\" is not 0 to 360 degrees");
    if (!enterEpoch(*time)) return;
    if (midnight) epoch_.midnight = midnight;
    epoch_.hasPosition = true;
    epoch_.fix.coordinate = position;
    if (knots) epoch_.fix.speedMetersPerSecond = *knots * kKnotsToMetersPerSecond;
    // 360 and 0 are the same direction, so courses are stored from 0 up to but not including 360.
    if (course) epoch_.fix.courseDegrees = *course == 360 ? 0 : *course;
  }

  void readGGA(const std::vector<std::string_view>& f) {
    if (!enoughFields(f, 10)) return;
    auto time = timeOfDay(f[1]);
    if (!time) return problem("GGA time \"" + std::string(f[1]) + "\" is not hhmmss");
    if (f[6].size() != 1 || !std::isdigit(static_cast<unsigned char>(f[6][0]))) {
      return problem("GGA fix quality \"" + std::string(f[6]) + "\" is not a digit");
    }
    // Quality 0 leaves the epoch alone, so this time gets a fix only if another sentence brings a
    // position.
    if (f[6] == "0") return;  // no fix
    LocationCoordinate position;
    if (!readPosition(f[2], f[3], f[4], f[5], position)) return;
    auto hdop = parseDecimalInRange(f[8], 0, 100, false);
    if (!f[8].empty() && !hdop) return problem("GGA HDOP \"" + std::string(f[8]) + "\" is not 0 to 100");
    auto altitude = parseDecimalInRange(f[9], -12000, 100000);
    if (!f[9].empty() && !altitude) return problem("GGA altitude \"" + std::string(f[9]) + "\" is not -12000 to 100000 m");
    if (!enterEpoch(*time)) return;
    epoch_.hasPosition = true;
    epoch_.fix.coordinate = position;
    // An HDOP of 0.9 becomes 4.5 m. When the field is empty, the accuracy stays negative, meaning
    // not given.
    if (hdop) epoch_.fix.horizontalAccuracyMeters = *hdop * kMetersPerHDOP;
    if (altitude) epoch_.fix.altitudeMeters = altitude;
  }

  // Headings carry no time: they belong to the fix under way.
  void readHeading(const std::vector<std::string_view>& f, bool isTrue) {
    if (!enoughFields(f, 2)) return;
    if (f[1].empty()) return;  // no heading this time
    auto heading = parseDecimalInRange(f[1], 0, 360, false);
    if (!heading) return problem(std::string(isTrue ? "HDT" : "HDG") + " heading \"" + std::string(f[1]) + "\" is not 0 to 360 degrees");
    const double value = *heading == 360 ? 0 : *heading;
    (isTrue ? epoch_.fix.trueHeadingDegrees : epoch_.fix.magneticHeadingDegrees) = value;
  }

  // Appends the epoch's fix if it has a position and clears that flag, so a second call adds
  // nothing.
  void flush() {
    if (!epoch_.hasPosition) return;
    TrackFix fix = epoch_.fix;
    // TrackReplaySource::headingOf looks at the magnetic heading first, so a true heading without
    // one would not be replayed as a heading.
    if (fix.trueHeadingDegrees && !fix.magneticHeadingDegrees) fix.magneticHeadingDegrees = fix.trueHeadingDegrees;
    // A dated log keeps its dates, so that two logs of one trip line up.
    if (epoch_.midnight && epoch_.timeOfDay) {
      // Set once, from the first dated fix. This comes to its midnight less the days already
      // counted, so a log first dated after one midnight still gets its first day's offset.
      if (!dateOffset_) dateOffset_ = *epoch_.midnight + *epoch_.timeOfDay - fix.timeSeconds;
    }
    reading_.fixes.push_back(fix);
    epoch_.hasPosition = false;
    if (dateOffset_ && !dated_) {
      dated_ = true;
      // Shifts the fixes gathered so far, including the one just added, from the log's own scale
      // to 1970. Later fixes are shifted one by one in the branch below.
      for (auto& earlier : reading_.fixes) earlier.timeSeconds += *dateOffset_;
    } else if (dated_) {
      reading_.fixes.back().timeSeconds += *dateOffset_;
    }
  }

  TrackReading reading_;
  Epoch epoch_;
  // Time of the last accepted epoch; it outlives epoch_, which is replaced at each new time.
  std::optional<double> lastTimeOfDay_;
  std::optional<double> dateOffset_;
  bool dated_ = false;
  // Midnights passed since the log began.
  double days_ = 0;
  int line_ = 0;
};

}  // namespace

// A fresh reader for each call, since its state belongs to one log and read() moves the result
// out.
TrackReading readNMEATrack(std::string_view text) { return NMEAReader().read(text); }

}  // namespace platform
