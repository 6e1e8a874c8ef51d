/*
 * Delivers one fix at a set coordinate through the run loop; starting again or stopping cancels a
 * fix not yet delivered.
 */
#include "platform/location/fixed_location_source.hpp"

#include <cstdio>

#include "platform/foundation/clock.hpp"

namespace platform {

Error locationUnknownError(std::string description) {
  return Error{std::string(kLocationErrorDomain), LocationErrorLocationUnknown, std::move(description), Value()};
}

void FixedLocationSource::start(RunLoop loop, LocationSourceSink sink) {
  stop();
  loop_ = loop;
  // The sink hears on the loop, after start has returned, and the clock is read then. Vertical
  // accuracy and course are -1 for unknown; speed is 0.
  loop.performAfterDelay(this, 0, [coordinate = coordinate_, update = std::move(sink.update)] {
    const Location fix(coordinate, 0, kAccuracyMeters, -1, -1, 0, Clock::current()->date());
    if (update) update(fix, std::nullopt);
  });
}

void FixedLocationSource::stop() {
  if (loop_) loop_->cancelPerforms(this);
  loop_.reset();
}

std::string FixedLocationSource::description() const {
  char text[64];
  std::snprintf(text, sizeof text, "fixed %.6f,%.6f", coordinate_.latitude, coordinate_.longitude);
  return text;
}

}  // namespace platform
