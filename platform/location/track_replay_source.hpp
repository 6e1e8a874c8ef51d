#pragma once
// Replays a recorded track on the run loop's clock: the first fix when started, each later one
// when as much clock time has passed, divided by the rate, as the track says passed between them
// (rate 2 plays twice as fast). Each fix is stamped with the clock's time as it is delivered. The
// heading is the file's when it has one, else the course; a track ends with its last fix.
#include <vector>

#include "platform/location/location_source.hpp"
#include "platform/location/track.hpp"

namespace platform {

class TrackReplaySource final : public LocationSource {
 public:
  static constexpr double kDefaultAccuracyMeters = 10;
  static constexpr double kDefaultHeadingAccuracyDegrees = 10;
  static constexpr double kFastestRate = 1000;

  // A rate outside (0, kFastestRate] or not finite plays at real speed.
  TrackReplaySource(std::vector<TrackFix> fixes, std::string name, double rate = 1);
  ~TrackReplaySource() override { stop(); }

  void start(RunLoop loop, LocationSourceSink sink) override;
  void stop() override;
  std::string description() const override;

  // The fix and heading that a track point becomes, stamped `when`.
  static Location locationOf(const TrackFix& fix, Date when);
  static std::optional<Heading> headingOf(const TrackFix& fix, Date when);

 private:
  void scheduleNext();

  std::vector<TrackFix> fixes_;
  std::string name_;
  double rate_;
  std::optional<RunLoop> loop_;
  LocationSourceSink sink_;
  size_t next_ = 0;
  double startTime_ = 0;  // monotonic
};

}  // namespace platform
