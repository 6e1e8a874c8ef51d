#pragma once
// Fixes from gpsd, the GPS daemon, through libgps: the daemon's position reports (TPV) with a 2D
// or 3D fix become fixes with their course and speed, and the course becomes the heading. The daemon's socket is a source of the run loop the source was
// started on, so nothing blocks and no thread is needed.
//
// When the daemon cannot be reached, or its connection drops, the sink hears a failure once and
// the source tries again every kRetrySeconds until it is stopped. A fix is stamped with the
// clock's time when it arrives (a replayed log's own times may be years old).
#include <memory>
#include <string>

#include "platform/location/location_source.hpp"

namespace platform {

class GpsdLocationSource final : public LocationSource {
 public:
  static constexpr double kRetrySeconds = 5;
  static constexpr int kDefaultPort = 2947;

  GpsdLocationSource(std::string host, int port);
  ~GpsdLocationSource() override;

  // Connects now, so a caller can learn whether a daemon answers before choosing this source;
  // `start` connects by itself when needed.
  Status connect();
  bool isConnected() const;

  void start(RunLoop loop, LocationSourceSink sink) override;
  void stop() override;
  std::string description() const override;

 private:
  struct Connection;
  void attach();
  void disconnect();
  void readReports();
  void reportFailure(const std::string& why);
  void scheduleRetry();

  std::string host_;
  int port_;
  std::unique_ptr<Connection> connection_;
  std::optional<RunLoop> loop_;
  LocationSourceSink sink_;
  std::optional<FdSourceId> fdSource_;
  bool failureReported_ = false;
};

}  // namespace platform
