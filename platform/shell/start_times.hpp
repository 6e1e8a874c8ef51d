#pragma once
// The launch as the user sees it (--start-times FILE): how long after the process started the
// first picture came (the first screen refresh after the launch), the first picture in which a
// map in sight drew its tiles, and the last frame before its tiles and labels settled (labels
// drawn, and then no new GL frame for half a second). Two moments on the way say where the time
// went: "main" (the libraries loaded and their initialisers run) and "launched" (the
// application's launch returned). Meant for the real clock.
//
// The process's start is VURN_STARTED_AT when set: the wall-clock time, in seconds since the
// epoch, at which whoever started the program did so (scripts/run sets it from bash's
// EPOCHREALTIME just before it starts the program); else the kernel's start time of the process,
// which it keeps in steps of 10 ms. At the end of the run the file holds each moment reached, in
// milliseconds from that start, written atomically:
//
//   # vurnmap start times: milliseconds from the process's start
//   main 81.2
//   launched 190.0
//   picture 201.3
//   tiles 240.3
//   settled 1402.7
//
// Main thread only.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/display_link.hpp"
#include "platform/foundation/error.hpp"

namespace platform {

class StartTimes {
 public:
  // No GL frame for this long after the labels were drawn counts as settled.
  static constexpr double kSettledQuietSeconds = 0.5;

  explicit StartTimes(std::filesystem::path file);
  ~StartTimes();
  StartTimes(const StartTimes&) = delete;
  StartTimes& operator=(const StartTimes&) = delete;

  // The process's start, in wall-clock seconds since the epoch (above); none when unknown.
  static std::optional<double> processStart();
  // Wall-clock seconds since the epoch.
  static double now();

  // main() runs.
  void markMain() { main_ = now(); }
  // The launch returned: samples every refresh of the main loop from now on.
  void launched();
  void stop();
  // One refresh at wall-clock time `at`: what the GL views in sight drew in their last frames
  // and how many GL frames the process has presented (the refresh callback's own measure;
  // tests call it).
  void addRefresh(double at, int tiles, int labels, uint64_t presented);

  // "main 81.2 launched 190.0 picture 201.3 tiles 240.3 settled 1402.7" (milliseconds; the moments reached).
  std::string summary() const;
  Status write() const;

 private:
  // The moments reached, in seconds from the process's start.
  std::vector<std::pair<std::string, double>> reached() const;

  std::filesystem::path file_;
  std::optional<double> start_;
  std::shared_ptr<DisplayLink> link_;
  std::optional<double> main_, launched_, picture_, tiles_, settled_;
  // The last GL frame presented and when it came.
  uint64_t lastPresented_ = 0;
  double lastPresentAt_ = 0;
  bool labelsDrawn_ = false;
};

}  // namespace platform
