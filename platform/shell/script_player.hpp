#pragma once
// Replays a session script against the shared application: each action is a delayed perform on
// the main run loop, timed from start(), so the same script plays on the real clock (a window a
// person watches) and on a hand-driven one (a headless run, a test). A wait-for polls the screen
// every frame; the actions after it are scheduled once it ends, shifted by the time it waited.
// A perform that runs late (the main loop stalled) shifts everything after it by as much, so a
// stall never squeezes a press or a drag into one pass of the loop, nor reorders two gestures.
// Snapshots go to the given folder unless their path is absolute. An expectation that does not hold
// is a failure naming its line, what it expected and what was there; the rest plays on. Made before
// the application launches, the player hears the whole log for the script's log expectations.
// Main thread only.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.hpp"
#include "platform/shell/script_expectations.hpp"
#include "platform/shell/session_script.hpp"
#include "platform/ui/touch_dispatcher.hpp"

namespace platform {

class ScriptPlayer {
 public:
  struct Hooks {
    // The quit action; the front end ends its loop.
    std::function<void()> quit;
    // Touches go here (the application by default).
    std::function<void(const std::vector<TouchInput>&)> sendTouches;
  };

  ScriptPlayer(std::vector<ScriptAction> actions, std::filesystem::path snapshotFolder, Hooks hooks);
  ~ScriptPlayer();
  ScriptPlayer(const ScriptPlayer&) = delete;
  ScriptPlayer& operator=(const ScriptPlayer&) = delete;

  void start();
  // Cancels everything not yet played.
  void cancel();
  // How many times its written limit a wait may last in this build: the checked builds run the
  // program several times slower.
  static double waitStretch();
  // Seconds from start to the last touch of the last action, every wait-for taken as its longest.
  double lengthSeconds() const;
  // Seconds the script's steps have been moved later so far because the main loop stalled, the
  // stall that holds a step right now included: the script ends by lengthSeconds() and this.
  double delayedSeconds() const;
  // Whether every action has played (a wait-for ended, whether its text showed or not).
  bool isFinished() const { return next_ == actions_.size() && pending_.empty(); }
  // Snapshots written so far, and failures (a line each).
  const std::vector<std::filesystem::path>& snapshotsWritten() const { return written_; }
  const std::vector<std::string>& failures() const { return failures_; }

 private:
  // Something scheduled and not yet run: `due` is the monotonic time it should run at.
  struct Pending {
    uint64_t id;
    double due;
    std::function<void()> fn;
    bool poll = false;  // a wait's look at the screen, not a step of the script
  };

  void play(const ScriptAction& action);
  void schedule(double delaySeconds, std::function<void()> fn, bool poll = false);
  void arm(const Pending& pending, double delaySeconds);
  void fire(uint64_t id);
  // Schedules the actions from next_ up to and including the next wait-for, `offset` seconds
  // being the script time of now.
  void scheduleSegment(double offset);
  void pollWait(const ScriptAction& wait, double deadline);
  void fail(const ScriptAction& action, const std::string& what);

  std::vector<ScriptAction> actions_;
  std::filesystem::path snapshotFolder_;
  Hooks hooks_;
  uint64_t nextTouchIdentifier_ = 1000;
  size_t next_ = 0;  // the first action not yet scheduled
  uint64_t nextPendingId_ = 0;
  std::vector<Pending> pending_;  // in the order they were scheduled
  double delayed_ = 0;
  std::vector<std::filesystem::path> written_;
  std::vector<std::string> failures_;
  // Only while the script has a log expectation.
  std::unique_ptr<LogLines> log_;
};

}  // namespace platform
