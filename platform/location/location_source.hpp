#pragma once
// Where fixes come from: a GPS daemon, a recorded track or a fixed position. A source is started
// on a run loop and calls its sink there, and only there, until it is stopped; it never calls the
// sink from inside start() or stop().
//
// Thread-safety: the thread of the loop it was started on.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/error.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/location/location.hpp"

namespace platform {

struct LocationSourceSink {
  // A fix, with the heading of that moment when the source knows one.
  std::function<void(const Location& location, const std::optional<Heading>& heading)> update;
  // The source cannot give fixes now (it may recover and give them later).
  std::function<void(const Error& error)> failure;
};

class LocationSource {
 public:
  virtual ~LocationSource() = default;
  virtual void start(RunLoop loop, LocationSourceSink sink) = 0;
  virtual void stop() = 0;
  // For logs and the user: "gpsd at 127.0.0.1:2947", "track route.gpx", "fixed 31.86,117.27".
  virtual std::string description() const = 0;
};

// The failure every source reports: a "location unknown" error saying why.
Error locationUnknownError(std::string description);

}  // namespace platform
