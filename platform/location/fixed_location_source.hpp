#pragma once
// A position that never moves: one fix when started, stamped with the clock's time, with no
// course, no speed and no heading, as a receiver standing still reports it.
#include "platform/location/location_source.hpp"

namespace platform {

class FixedLocationSource final : public LocationSource {
 public:
  static constexpr double kAccuracyMeters = 10;

  explicit FixedLocationSource(LocationCoordinate coordinate) : coordinate_(coordinate) {}
  ~FixedLocationSource() override { stop(); }

  void start(RunLoop loop, LocationSourceSink sink) override;
  void stop() override;
  std::string description() const override;

 private:
  LocationCoordinate coordinate_;
  std::optional<RunLoop> loop_;
};

}  // namespace platform
