#pragma once
// Runs the application with no display: launches it, plays a session script, drives the main
// run loop (timers, display links, animations) on a hand-driven clock that moves frame by frame,
// or on the real clock, and writes pictures of the screen when the script or the options ask.
// While it runs, a call the application places is recorded only (PhoneDialer::recordOnly).
// Main thread only; the caller has set up the screen, the sandbox and the delegate.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/value.hpp"
#include "platform/shell/session_script.hpp"

namespace platform {

class HeadlessRunner {
 public:
  struct Settings {
    std::vector<ScriptAction> script;
    std::filesystem::path snapshotFolder = ".";
    // A picture at a time (seconds from launch).
    std::optional<std::filesystem::path> snapshotFile;
    std::optional<double> snapshotAtSeconds;  // default: the end of the run
    std::optional<double> durationSeconds;    // default: the script's length and a second, or 2 s
    bool manualClock = true;
    // Where the hand-driven clock's wall time starts (seconds since 1970; default: now). A session
    // whose pictures show the time of day (a line's service hours) starts at a fixed one.
    std::optional<double> startWallTime;
    Value launchOptions;  // handed to the application's launch (e.g. the URL it was started with)
    // Called once the application has launched, on the run's clock (frame statistics start here).
    std::function<void()> launched;
  };

  explicit HeadlessRunner(Settings settings);
  ~HeadlessRunner();

  // Launches the application and runs until the duration is over or the script quits; the
  // application is then terminated. 0 when launching and every snapshot worked, else 1.
  int run();
  // Seconds of (clock) time the run took.
  double elapsedSeconds() const { return elapsed_; }
  const std::vector<std::filesystem::path>& snapshotsWritten() const { return written_; }
  const std::vector<std::string>& failures() const { return failures_; }

 private:
  Settings settings_;
  std::shared_ptr<ManualClock> clock_;
  double elapsed_ = 0;
  std::vector<std::filesystem::path> written_;
  std::vector<std::string> failures_;
};

}  // namespace platform
