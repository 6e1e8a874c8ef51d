#pragma once
// The program's own frame times (--frame-stats FILE): at each screen refresh, the wall time the
// main loop spent running callbacks since the previous refresh (drawing, layout, input, timers;
// not its waits), in milliseconds. A refresh in which a GL view (the map, street view) presented
// a new frame is marked "gl": those are the frames a gesture costs, the others mostly find
// nothing to draw. At the end of the run the file holds one refresh a line and a closing summary
// of both, written atomically:
//
//   # vurnmap frame times: milliseconds of main-loop work per screen refresh
//   0.013
//   6.481 gl
//   ...
//   # frames 1200 p50 0.611 p99 9.402 max 31.090 gl 310 p50 5.210 p99 10.102 max 31.090
//
// Refreshes while the application is in the background draw nothing and are left out. Main
// thread only.
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/foundation/display_link.hpp"
#include "platform/foundation/error.hpp"

namespace platform {

class FrameStats {
 public:
  explicit FrameStats(std::filesystem::path file);
  ~FrameStats();
  FrameStats(const FrameStats&) = delete;
  FrameStats& operator=(const FrameStats&) = delete;

  // Samples every refresh of the main loop from now on.
  void start();
  void stop();
  // Adds one refresh's work, in seconds, and whether a GL frame was presented in it (the refresh
  // callback's own measure; tests call it).
  void addFrame(double seconds, bool gl = false);

  size_t frames() const { return milliseconds_.size(); }
  size_t glFrames() const { return glMilliseconds_.size(); }
  // Nearest-rank percentile in milliseconds of every refresh, or of the GL ones (0 without any).
  double percentile(double p) const { return percentileOf(milliseconds_, p); }
  double glPercentile(double p) const { return percentileOf(glMilliseconds_, p); }
  // The file as described above.
  Status write() const;
  // "frames N p50 X p99 Y max Z gl M p50 … p99 … max …" (milliseconds).
  std::string summary() const;

 private:
  static double percentileOf(const std::vector<double>& values, double p);

  std::filesystem::path file_;
  std::shared_ptr<DisplayLink> link_;
  std::vector<double> milliseconds_;
  std::vector<bool> gl_;
  std::vector<double> glMilliseconds_;
  double lastBusy_ = -1;
  uint64_t lastPresented_ = 0;
};

}  // namespace platform
