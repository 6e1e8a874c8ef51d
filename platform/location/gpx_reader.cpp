// GPX 1.1 (and 1.0) tracks: every <trkpt> of every <trkseg>, in file order. A point takes its
// position from lat and lon, and <ele>, <time>, <hdop> from the standard; <course> and <speed>
// from GPX 1.0 or any extension that uses those names; <accuracy>, <heading>, <trueHeading> and
// <headingAccuracy> from our own extension (see gpx_track_recorder.hpp). Either every point has a
// time or none has; a track without times is replayed one point a second.
#include <cctype>
#include <charconv>
#include <ctime>

#include "platform/location/track.hpp"
#include "platform/location/track_number.hpp"
#include "platform/location/xml_reader.hpp"

namespace platform {
namespace {

// Counted before trimming, so surrounding white space uses it up too.
constexpr size_t kLongestFieldText = 256;
constexpr double kGpxMetersPerHDOP = 5;
constexpr double kFastestMetersPerSecond = 1000;

std::string_view gpxTrimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Reads exactly count digits. from_chars would take "-5" as a two-character number, so the first
// character must be a digit; it also stops early at a non-digit, which the end check catches.
bool digitsAt(std::string_view s, size_t at, size_t count, int& out) {
  if (at + count > s.size()) return false;
  auto [end, ec] = std::from_chars(s.data() + at, s.data() + at + count, out);
  return ec == std::errc() && end == s.data() + at + count && std::isdigit(static_cast<unsigned char>(s[at]));
}

}  // namespace

// "2014-05-13T08:00:00Z", with optional fractions of a second and a "+hh:mm" or "-hh:mm" zone
// instead of "Z" (no zone: UTC).
std::optional<double> parseISO8601Time(std::string_view s) {
  int year, month, day, hour, minute, second;
  // The length is checked before any fixed position is indexed; digitsAt checks its own range.
  if (!digitsAt(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digitsAt(s, 5, 2, month) || s[7] != '-' ||
      !digitsAt(s, 8, 2, day) || s[10] != 'T' || !digitsAt(s, 11, 2, hour) || s[13] != ':' ||
      !digitsAt(s, 14, 2, minute) || s[16] != ':' || !digitsAt(s, 17, 2, second)) {
    return std::nullopt;
  }
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  size_t at = 19;
  double fraction = 0;
  if (at < s.size() && s[at] == '.') {
    size_t end = at + 1;
    while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end]))) ++end;
    // The slice includes the dot, so ten characters allow nine digits at most; a dot with no
    // digits is refused.
    if (end == at + 1 || end - at > 10) return std::nullopt;
    auto value = parseStrictDecimal(s.substr(at, end - at), false);
    if (!value) return std::nullopt;
    fraction = *value;
    at = end;
  }
  double offsetSeconds = 0;
  if (at < s.size()) {
    if (s[at] == 'Z' && at + 1 == s.size()) {
      at = s.size();
    } else if ((s[at] == '+' || s[at] == '-') && s.size() == at + 6 && s[at + 3] == ':') {
      int oh, om;
      if (!digitsAt(s, at + 1, 2, oh) || !digitsAt(s, at + 4, 2, om) || oh > 14 || om > 59) return std::nullopt;
      // Positive when local time is ahead of UTC, so it is subtracted at the end: +08:00 gives
      // 28800, and 2014-05-13T08:00:00+08:00 becomes 00:00:00 UTC.
      offsetSeconds = (s[at] == '+' ? 1 : -1) * (oh * 3600.0 + om * 60.0);
    } else {
      return std::nullopt;
    }
  }
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // timegm reads the fields as UTC and normalises them in place, so day 30 of February comes back
  // as 1 or 2 March and the day no longer matches.
  const time_t t = timegm(&tm);
  if (tm.tm_mday != day) return std::nullopt;  // 30 February and the like
  return static_cast<double>(t) + fraction - offsetSeconds;
}

namespace {

// A <trkpt> being read.
struct Point {
  int line = 0;
  // Set by a problem in the point. Its other fields are still read, so their problems are reported
  // too, and finishPoint then drops it.
  bool bad = false;
  bool hasTime = false;
  // Kept apart from hdop because the two may come in either order; the choice waits until the
  // point ends.
  std::optional<double> accuracy;
  std::optional<double> hdop;
  TrackFix fix;
};

// Builds one fix at a time from XML events. The start of a trkpt opens point_, the text of a child
// element gathers in text_ and is stored when that element ends, and the point's own end checks
// the fix and appends it. An instance reads one text: its state is not reset, and the result is
// moved out.
class GPXReader {
 public:
  TrackReading read(std::string_view text) {
    XMLReader xml(text);
    bool first = true;
    while (true) {
      const auto event = xml.next();
      if (event == XMLReader::Event::Error) {
        // Broken XML ends the reading, but the fixes finished before it are still returned.
        reading_.problems.push_back({xml.line(), xml.errorMessage()});
        break;
      }
      if (event == XMLReader::Event::EndOfDocument) break;
      if (first && event == XMLReader::Event::StartElement) {
        first = false;
        // A wrong root or version gives a result with that one problem and no fixes.
        if (!readRoot(xml)) return std::move(reading_);
        continue;
      }
      // Text is appended because an element's text may come in several events. Once past the
      // limit, further text is dropped, which leaves text_ just long enough for readField to see
      // that it was too long.
      if (event == XMLReader::Event::StartElement) startElement(xml);
      else if (event == XMLReader::Event::Text && text_.size() <= kLongestFieldText) text_ += xml.text();
      else if (event == XMLReader::Event::EndElement) endElement(xml);
    }
    finish();
    return std::move(reading_);
  }

 private:
  void problem(int line, std::string message) { reading_.problems.push_back({line, std::move(message)}); }

  bool readRoot(const XMLReader& xml) {
    if (xml.localName() != "gpx") {
      problem(xml.line(), "the root element is <" + xml.name() + ">, not <gpx>");
      return false;
    }
    const std::string* version = xml.attribute("version");
    if (!version || (*version != "1.1" && *version != "1.0")) {
      problem(xml.line(), "the GPX version is \"" + (version ? *version : std::string()) + "\", not 1.1 or 1.0");
      return false;
    }
    return true;
  }

  void startElement(const XMLReader& xml) {
    text_.clear();
    if (xml.localName() == "trkpt") {
      // The outer point stays open but is marked bad, and its own attributes and depth are left
      // alone.
      if (point_) {
        problem(xml.line(), "a <trkpt> inside a <trkpt>");
        point_->bad = true;
        return;
      }
      point_.emplace();
      point_->line = xml.line();
      // Compared in endElement, so that the end of a nested trkpt does not close this point.
      pointDepth_ = xml.depth();
      readPosition(xml);
      return;
    }
    // Names the element opened last. With speed inside extensions, field_ goes from extensions to
    // speed and is cleared when speed ends, so the end of extensions stores nothing.
    if (point_) field_ = xml.localName();
  }

  void readPosition(const XMLReader& xml) {
    const std::string* lat = xml.attribute("lat");
    const std::string* lon = xml.attribute("lon");
    auto latitude = lat ? parseDecimalInRange(gpxTrimmed(*lat), -90, 90) : std::nullopt;
    auto longitude = lon ? parseDecimalInRange(gpxTrimmed(*lon), -180, 180) : std::nullopt;
    // Must come first: the messages below dereference both attributes.
    if (!lat || !lon) {
      pointProblem(xml.line(), "<trkpt> needs lat and lon");
    } else if (!latitude) {
      pointProblem(xml.line(), "lat \"" + *lat + "\" is not a number from -90 to 90");
    } else if (!longitude) {
      pointProblem(xml.line(), "lon \"" + *lon + "\" is not a number from -180 to 180");
    } else {
      point_->fix.coordinate = {*latitude, *longitude};
    }
  }

  void pointProblem(int line, std::string message) {
    problem(line, std::move(message));
    point_->bad = true;
  }

  void endElement(const XMLReader& xml) {
    if (!point_) return;
    // The depth has already dropped when an end is seen, so a point opened at depth 4 ends at 3.
    if (xml.localName() == "trkpt" && xml.depth() == pointDepth_ - 1) {
      finishPoint();
      return;
    }
    if (!field_.empty() && xml.localName() == field_) readField(xml.line());
    field_.clear();
    text_.clear();
  }

  // Stores the gathered text in the open point by element name; a name not listed below is
  // ignored.
  void readField(int line) {
    if (text_.size() > kLongestFieldText) return pointProblem(line, "<" + field_ + "> is too long");
    const std::string_view value = gpxTrimmed(text_);
    // Returns nothing for a value that does not parse or is out of range, after reporting it and
    // marking the point bad.
    auto number = [&](double low, double high, const char* what) -> std::optional<double> {
      auto n = parseDecimalInRange(value, low, high);
      if (!n) pointProblem(line, "<" + field_ + "> \"" + std::string(value) + "\" is not " + what);
      return n;
    };
    TrackFix& fix = point_->fix;
    if (field_ == "ele") {
      if (auto n = number(-12000, 100000, "an altitude from -12000 to 100000 m")) fix.altitudeMeters = n;
    } else if (field_ == "time") {
      auto t = parseISO8601Time(value);
      if (!t) return pointProblem(line, "<time> \"" + std::string(value) + "\" is not an ISO 8601 time after 1970");
      fix.timeSeconds = *t;
      point_->hasTime = true;
    } else if (field_ == "course") {
      // 360 is stored as 0, as for the two headings below, so a direction has one value.
      if (auto n = number(0, 360, "a course from 0 to 360 degrees")) fix.courseDegrees = *n == 360 ? 0 : *n;
    } else if (field_ == "speed") {
      if (auto n = number(0, kFastestMetersPerSecond, "a speed from 0 to 1000 m/s")) fix.speedMetersPerSecond = *n;
    } else if (field_ == "hdop") {
      point_->hdop = number(0, 100, "an HDOP from 0 to 100");
    } else if (field_ == "accuracy") {
      point_->accuracy = number(0, 100000, "an accuracy from 0 to 100000 m");
    } else if (field_ == "heading") {
      if (auto n = number(0, 360, "a heading from 0 to 360 degrees")) fix.magneticHeadingDegrees = *n == 360 ? 0 : *n;
    } else if (field_ == "trueHeading") {
      if (auto n = number(0, 360, "a heading from 0 to 360 degrees")) fix.trueHeadingDegrees = *n == 360 ? 0 : *n;
    } else if (field_ == "headingAccuracy") {
      if (auto n = number(0, 360, "an accuracy from 0 to 360 degrees")) fix.headingAccuracyDegrees = n;
    }
  }

  void finishPoint() {
    // Moved out and reset first, so that each early return below leaves no point open.
    Point point = std::move(*point_);
    point_.reset();
    field_.clear();
    if (point.bad) return;
    // A stated accuracy wins over HDOP, of which 2 gives 10 m. With neither, the fix keeps its
    // default.
    if (point.accuracy) point.fix.horizontalAccuracyMeters = *point.accuracy;
    else if (point.hdop) point.fix.horizontalAccuracyMeters = *point.hdop * kGpxMetersPerHDOP;
    // A point with only a true heading uses it as the magnetic one too; a magnetic heading alone
    // is not copied the other way.
    if (point.fix.trueHeadingDegrees && !point.fix.magneticHeadingDegrees) {
      point.fix.magneticHeadingDegrees = point.fix.trueHeadingDegrees;
    }
    (point.hasTime ? timed_ : untimed_) += 1;
    // The counts already include this point, but each check looks at the other kind, so a hit
    // means an earlier point differed.
    if (point.hasTime && untimed_ > 0) return problem(point.line, "<trkpt> has a <time> while points before it have none");
    if (!point.hasTime && timed_ > 0) return problem(point.line, "<trkpt> has no <time> while points before it have one");
    // Equal times pass; the comparison is with the last fix kept.
    if (point.hasTime && !reading_.fixes.empty() && point.fix.timeSeconds < reading_.fixes.back().timeSeconds) {
      return problem(point.line, "<time> goes back");
    }
    // Numbered by the fixes kept so far: 0, 1, 2. A dropped point leaves no gap.
    if (!point.hasTime) point.fix.timeSeconds = static_cast<double>(reading_.fixes.size());
    reading_.fixes.push_back(point.fix);
  }

  void finish() {
    // A point still open here was cut off by an XML error and is not complete.
    if (point_) point_.reset();
  }

  TrackReading reading_;
  std::optional<Point> point_;
  int pointDepth_ = 0;
  std::string field_;
  std::string text_;
  // These count points that were read without a problem, since bad ones return before the
  // counting.
  int timed_ = 0;
  int untimed_ = 0;
};

}  // namespace

TrackReading readGPXTrack(std::string_view text) { return GPXReader().read(text); }

}  // namespace platform
