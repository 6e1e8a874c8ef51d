/*
 * Keeps one libgps connection and turns its position reports into locations for a sink, on the run
 * loop given at start. Starting connects and registers the socket with the loop; from then on
 * reports are read whenever the socket is readable. When the connection is lost the order is the
 * same each time: disconnect, report, schedule a retry, which connects and attaches again. Sink
 * calls may stop the source, so callbacks are copied before they are called and the loop is
 * checked again before a retry is scheduled.
 */
#include "platform/location/gpsd_location_source.hpp"

#include <gps.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/log.hpp"

namespace platform {
namespace {

// What a fix reports when the daemon gives no error estimate at all.
constexpr double kUnknownAccuracyMeters = 30;
// Turns the unitless HDOP into metres: 1.5 gives 7.5 m.
constexpr double kMetersPerHDOP = 5;
constexpr double kCourseHeadingAccuracyDegrees = 10;

// libgps marks a value it does not have as NaN.
bool known(double value) { return std::isfinite(value); }

// Takes the best estimate present: the horizontal error, then the two axis errors combined (3 and
// 4 give 5), then HDOP, then the fixed fallback.
double horizontalAccuracy(const gps_data_t& data) {
  if (known(data.fix.eph) && data.fix.eph >= 0) return data.fix.eph;
  if (known(data.fix.epx) && known(data.fix.epy)) return std::hypot(data.fix.epx, data.fix.epy);
  if (known(data.dop.hdop) && data.dop.hdop > 0) return data.dop.hdop * kMetersPerHDOP;
  return kUnknownAccuracyMeters;
}

}  // namespace

// Closes only what was opened, so a connection whose gps_open failed can be destroyed too.
struct GpsdLocationSource::Connection {
  gps_data_t data{};
  bool opened = false;
  ~Connection() {
    if (opened) gps_close(&data);
  }
};

GpsdLocationSource::GpsdLocationSource(std::string host, int port) : host_(std::move(host)), port_(port) {}

GpsdLocationSource::~GpsdLocationSource() { stop(); }

std::string GpsdLocationSource::description() const { return "gpsd at " + host_ + ":" + std::to_string(port_); }

bool GpsdLocationSource::isConnected() const { return connection_ != nullptr; }

Status GpsdLocationSource::connect() {
  if (connection_) return {};
  auto connection = std::make_unique<Connection>();
  // Keeps an error left by some earlier call out of the message below.
  errno = 0;
  if (gps_open(host_.c_str(), std::to_string(port_).c_str(), &connection->data) != 0) {
    // libgps leaves its own (possibly negative) error code in errno.
    return locationUnknownError(description() + ": " + gps_errstr(errno));
  }
  connection->opened = true;
  if (gps_stream(&connection->data, WATCH_ENABLE | WATCH_JSON, nullptr) != 0) {
    // Returning here destroys the local connection, which closes it; connection_ is set only once
    // streaming is on.
    return locationUnknownError(description() + ": the daemon refused to stream reports");
  }
  connection_ = std::move(connection);
  return {};
}

void GpsdLocationSource::start(RunLoop loop, LocationSourceSink sink) {
  // Cancels a pending retry or failure report of an earlier start, so that two never run side by
  // side.
  stop();
  loop_ = loop;
  sink_ = std::move(sink);
  failureReported_ = false;
  if (Status connected = connect(); !connected.ok()) {
    // Told on the loop, never from inside start().
    loop.performAfterDelay(this, 0, [this, why = connected.error().description] { reportFailure(why); });
    scheduleRetry();
    return;
  }
  attach();
}

void GpsdLocationSource::attach() {
  fdSource_ = loop_->addFdSource(connection_->data.gps_fd, FdReadable,
                                 [this](int, unsigned ready) {
                                   // A hang-up with data still to read goes to readReports first,
                                   // so the last reports are not lost; the read that then fails
                                   // reports the loss.
                                   if (ready & (FdError | FdHangUp) && !(ready & FdReadable)) {
                                     disconnect();
                                     reportFailure(description() + ": the daemon closed the connection");
                                     scheduleRetry();
                                     return;
                                   }
                                   readReports();
                                 });
}

void GpsdLocationSource::stop() {
  if (loop_) loop_->cancelPerforms(this);
  disconnect();
  loop_.reset();
  sink_ = {};
}

void GpsdLocationSource::disconnect() {
  // Must come before the connection is closed, or the loop would go on watching a closed
  // descriptor.
  if (fdSource_ && loop_) loop_->removeFdSource(*fdSource_);
  fdSource_.reset();
  connection_.reset();
}

void GpsdLocationSource::reportFailure(const std::string& why) {
  // One report for each outage; a successful retry clears the flag, so the next outage is heard
  // again.
  if (failureReported_) return;
  failureReported_ = true;
  log(LogLevel::Warning, "location", why);
  // Copied because the callee may stop the source, which empties sink_.
  const auto failure = sink_.failure;
  if (failure) failure(locationUnknownError(why));
}

void GpsdLocationSource::scheduleRetry() {
  if (!loop_) return;  // the sink stopped this source while hearing of the failure
  loop_->performAfterDelay(this, kRetrySeconds, [this] {
    if (Status connected = connect(); !connected.ok()) {
      // A retry that fails is not reported, only followed by another.
      scheduleRetry();
      return;
    }
    failureReported_ = false;
    attach();
  });
}

void GpsdLocationSource::readReports() {
  // libgps reads a line at a time; drain what it has buffered so no report waits a pass.
  do {
    gps_data_t& data = connection_->data;
    if (gps_read(&data, nullptr, 0) < 0) {
      disconnect();
      reportFailure(description() + ": the connection to the daemon was lost");
      scheduleRetry();
      return;
    }
    if (data.set & ERROR_SET) {
      std::string why(data.error, strnlen(data.error, sizeof data.error));
      log(LogLevel::Warning, "location", description() + ": " + why);
      // In a do-while this goes on to the condition below, so the next waiting report is still
      // read.
      continue;
    }
    const Date now = Clock::current()->date();
    std::optional<Heading> heading;
    if (!(data.set & LATLON_SET) || data.fix.mode < MODE_2D) continue;
    const LocationCoordinate coordinate{data.fix.latitude, data.fix.longitude};
    if (!isValidCoordinate(coordinate)) continue;
    const bool hasAltitude = data.fix.mode >= MODE_3D && known(data.fix.altMSL);
    const double course = (data.set & TRACK_SET) && known(data.fix.track) ? data.fix.track : -1;
    const double speed = (data.set & SPEED_SET) && known(data.fix.speed) ? data.fix.speed : -1;
    // Without a 3D fix the altitude is passed as 0, and -1 here marks it as unknown.
    const double verticalAccuracy = hasAltitude ? (known(data.fix.epv) ? data.fix.epv : kUnknownAccuracyMeters) : -1;
    const Location location(coordinate, hasAltitude ? data.fix.altMSL : 0, horizontalAccuracy(data), verticalAccuracy,
                            course, speed, now);
    // The course stands in for both heading values; without a course no heading is sent.
    if (course >= 0) heading = Heading{course, course, kCourseHeadingAccuracyDegrees, now};
    // A copy: the sink may stop this source, which lets go of sink_ and the connection.
    const auto update = sink_.update;
    if (update) update(location, heading);
  } while (connection_ && gps_waiting(&connection_->data, 0));
}

}  // namespace platform
