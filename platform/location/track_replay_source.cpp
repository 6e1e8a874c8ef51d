/*
 * Plays a list of fixes back in real time on a run loop. start() notes the monotonic time and
 * schedules the first fix; each delivery schedules the next one and then hands its location and
 * heading to the sink, until the fixes run out or stop() cancels the pending call.
 */
#include "platform/location/track_replay_source.hpp"

#include <algorithm>
#include <cmath>

#include "platform/foundation/clock.hpp"

namespace platform {

TrackReplaySource::TrackReplaySource(std::vector<TrackFix> fixes, std::string name, double rate)
    : fixes_(std::move(fixes)),
      name_(std::move(name)),
      rate_(std::isfinite(rate) && rate > 0 && rate <= kFastestRate ? rate : 1) {}

std::string TrackReplaySource::description() const { return "track " + name_; }

Location TrackReplaySource::locationOf(const TrackFix& fix, Date when) {
  const double accuracy = fix.horizontalAccuracyMeters >= 0 ? fix.horizontalAccuracyMeters : kDefaultAccuracyMeters;
  return Location(fix.coordinate, fix.altitudeMeters.value_or(0), accuracy,
                  fix.altitudeMeters ? kDefaultAccuracyMeters : -1, fix.courseDegrees, fix.speedMetersPerSecond, when);
}

std::optional<Heading> TrackReplaySource::headingOf(const TrackFix& fix, Date when) {
  if (fix.magneticHeadingDegrees) {
    return Heading{*fix.magneticHeadingDegrees, fix.trueHeadingDegrees.value_or(-1),
                   fix.headingAccuracyDegrees.value_or(kDefaultHeadingAccuracyDegrees), when};
  }
  // With no magnetic heading, a known course stands in for both headings.
  if (fix.courseDegrees >= 0) return Heading{fix.courseDegrees, fix.courseDegrees, kDefaultHeadingAccuracyDegrees, when};
  return std::nullopt;
}

void TrackReplaySource::start(RunLoop loop, LocationSourceSink sink) {
  // Cancels a replay still under way, so a second start does not deliver two sequences.
  stop();
  loop_ = loop;
  sink_ = std::move(sink);
  next_ = 0;
  startTime_ = Clock::current()->monotonicTime();
  scheduleNext();
}

void TrackReplaySource::stop() {
  if (loop_) loop_->cancelPerforms(this);
  loop_.reset();
  sink_ = {};
}

void TrackReplaySource::scheduleNext() {
  if (next_ >= fixes_.size()) return;
  // Due times count from the start, so delays in the loop never add up along the track.
  const double due = startTime_ + (fixes_[next_].timeSeconds - fixes_.front().timeSeconds) / rate_;
  const double delay = std::max(0.0, due - Clock::current()->monotonicTime());
  loop_->performAfterDelay(this, delay, [this] {
    const TrackFix& fix = fixes_[next_++];
    const Date now = Clock::current()->date();
    // Must come before the sink is called: if the sink stops this source, the call scheduled here
    // is cancelled. Scheduling afterwards would use a loop_ that stop() has emptied.
    scheduleNext();
    // A copy: the sink may stop this source, which lets go of sink_.
    const auto update = sink_.update;
    if (update) update(locationOf(fix, now), headingOf(fix, now));
  });
}

}  // namespace platform
