#include "platform/location/gpx_track_recorder.hpp"

#include <charconv>
#include <cmath>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/location/track.hpp"

namespace platform {
namespace {

std::string number(double value) {
  char text[64];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return ec == std::errc() ? std::string(text, end) : std::string("0");
}

std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Control characters have no place in XML 1.0.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n') out += c;
    }
  }
  return out;
}

std::string element(std::string_view name, double value) {
  return "<" + std::string(name) + ">" + number(value) + "</" + std::string(name) + ">";
}

Error recorderError(std::string description) {
  return Error{std::string(kTrackFileErrorDomain), 0, std::move(description), Value()};
}

}  // namespace

GPXTrackRecorder::GPXTrackRecorder(std::filesystem::path path, std::string trackName, double flushIntervalSeconds)
    : path_(std::move(path)), trackName_(std::move(trackName)), flushIntervalSeconds_(flushIntervalSeconds) {}

GPXTrackRecorder::~GPXTrackRecorder() { (void)flush(); }

Status GPXTrackRecorder::addLocation(const Location& location, const std::optional<Heading>& heading) {
  const double accuracy = location.horizontalAccuracy();
  if (!isValidCoordinate(location.coordinate()) || !std::isfinite(accuracy) || accuracy < 0) {
    return recorderError("a fix without a valid position is not recorded");
  }
  const double time = location.timestamp().timeIntervalSince1970();
  if (!std::isfinite(time) || time < 0) return recorderError("a fix without a valid time is not recorded");
  std::string point = "<trkpt lat=\"" + number(location.coordinate().latitude) + "\" lon=\"" +
                      number(location.coordinate().longitude) + "\">";
  if (location.verticalAccuracy() >= 0 && std::isfinite(location.altitude())) point += element("ele", location.altitude());
  point += "<time>" + formatISO8601Time(time) + "</time><extensions>" + element("vurn:accuracy", accuracy);
  if (location.course() >= 0 && location.course() <= 360) point += element("vurn:course", location.course());
  if (location.speed() >= 0 && std::isfinite(location.speed())) point += element("vurn:speed", location.speed());
  if (heading && heading->magneticHeading >= 0 && heading->magneticHeading <= 360) {
    point += element("vurn:heading", heading->magneticHeading);
    if (heading->trueHeading >= 0 && heading->trueHeading <= 360) point += element("vurn:trueHeading", heading->trueHeading);
    if (heading->headingAccuracy >= 0 && heading->headingAccuracy <= 360) {
      point += element("vurn:headingAccuracy", heading->headingAccuracy);
    }
  }
  point += "</extensions></trkpt>";
  points_.push_back(std::move(point));
  const double now = Clock::current()->monotonicTime();
  if (lastWriteTime_ && now - *lastWriteTime_ < flushIntervalSeconds_) return {};
  return flush();
}

Status GPXTrackRecorder::flush() {
  if (writtenCount_ == points_.size()) return {};
  Status written = writeFileAtomically(path_, document());
  if (!written.ok()) return written;
  writtenCount_ = points_.size();
  lastWriteTime_ = Clock::current()->monotonicTime();
  return {};
}

std::string GPXTrackRecorder::document() const {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<gpx version=\"1.1\" creator=\"vurnmap\" xmlns=\"http://www.topografix.com/GPX/1/1\" xmlns:vurn=\"" +
      std::string(kGPXRecorderNamespace) + "\">\n<trk>";
  if (!trackName_.empty()) text += "<name>" + escaped(trackName_) + "</name>";
  text += "<trkseg>\n";
  for (const auto& point : points_) text += point + "\n";
  text += "</trkseg></trk>\n</gpx>\n";
  return text;
}

}  // namespace platform
