#include "platform/shell/headless_runner.hpp"

#include <algorithm>
#include <optional>
#include <chrono>
#include <thread>

#include "platform/foundation/display_link.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/messaging/phone_dialer.hpp"
#include "platform/foundation/work_in_flight.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/shell/screen_snapshot.hpp"
#include "platform/shell/script_player.hpp"
#include "platform/shell/stop_signals.hpp"
#include "platform/ui/application.hpp"

namespace platform {
namespace {
constexpr double kFrameSeconds = 1.0 / DisplayLink::kRefreshRate;
constexpr double kDefaultRunSeconds = 2.0;
// How long a frame on the hand-driven clock waits for the HTTP transfers in flight: long enough
// for a loaded machine's loopback service, short for a server that never answers (waited once).
constexpr auto kTransferWait = std::chrono::seconds(10);

// On the hand-driven clock a second of the session passes in a few milliseconds, so a server's
// answer would land at a different moment of the script on every run. Each frame therefore first
// lets the work in flight finish: URL loads, and the application's own work that says so (a
// speech answer, the map's tile textures); their results then reach the main loop in this frame.
// The work still running after a wait (a server that does not answer) counts as hanging: later
// frames wait only for what is beyond it.
class TransferSettling {
 public:
  static size_t inFlight() { return URLConnection::loadsInFlight() + WorkInFlight::count(); }
  void wait() {
    size_t active = inFlight();
    hanging_ = std::min(hanging_, active);
    if (active <= hanging_) return;
    const auto end = std::chrono::steady_clock::now() + kTransferWait;
    while (active > hanging_ && std::chrono::steady_clock::now() < end) {
      // The work may need the main thread on its way (a call that waits for it): what it posts
      // runs at this same moment of the clock, as it would at the start of the frame.
      if (RunLoop::main().runUntilIdle() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      active = inFlight();
    }
    hanging_ = active;
  }

 private:
  size_t hanging_ = 0;
};
}  // namespace

HeadlessRunner::HeadlessRunner(Settings settings) : settings_(std::move(settings)) {}

HeadlessRunner::~HeadlessRunner() {
  if (clock_ && Clock::current() == clock_) Clock::setCurrent(nullptr);
}

int HeadlessRunner::run() {
  if (settings_.manualClock) {
    clock_ = std::make_shared<ManualClock>(settings_.startWallTime.value_or(SystemClock().wallTime()), 1000.0);
    Clock::setCurrent(clock_);
  }
  // With no desktop in front of the user, a call placed by the application is only recorded.
  struct RecordCalls {
    bool before = PhoneDialer::recordOnly();
    RecordCalls() { PhoneDialer::setRecordOnly(true); }
    ~RecordCalls() { PhoneDialer::setRecordOnly(before); }
  } recordCalls;
  bool quit = false;
  ScriptPlayer player(settings_.script, settings_.snapshotFolder, {[&quit] { quit = true; }, nullptr});
  // Without a duration given, a script's run lasts at most its length, what stalls of the main loop
  // moved it by, and a second.
  const double scriptSeconds = player.lengthSeconds();
  auto duration = [&] {
    return settings_.durationSeconds.value_or(settings_.script.empty() ? kDefaultRunSeconds
                                                                       : scriptSeconds + player.delayedSeconds() + 1.0);
  };

  Application& app = Application::sharedApplication();
  if (!app.launch(settings_.launchOptions)) {
    failures_.push_back("the application did not finish launching");
    return 1;
  }
  if (settings_.launched) settings_.launched();
  player.start();
  bool snapshotTaken = !settings_.snapshotFile.has_value();
  auto takeSnapshot = [&] {
    snapshotTaken = true;
    if (Status written = writeScreenSnapshot(*settings_.snapshotFile); written.ok()) {
      written_.push_back(*settings_.snapshotFile);
    } else {
      failures_.push_back(settings_.snapshotFile->string() + ": " + written.error().description);
    }
  };

  // Frame by frame, so the display links and animations step as on a screen.
  RunLoop& loop = RunLoop::main();
  const double start = Clock::current()->monotonicTime();
  TransferSettling transfers;
  // Without a duration given, a script's run ends a second after its last action (its waits may
  // end sooner than their longest).
  const bool endWithScript = !settings_.durationSeconds && !settings_.script.empty();
  std::optional<double> scriptEndedAt;
  while (!quit) {
    if (const int signal = receivedStopSignal()) {
      log(LogLevel::Info, "shell", "stopped by signal " + std::to_string(signal) + "; quitting");
      snapshotTaken = true;  // the run did not reach its snapshot
      break;
    }
    elapsed_ = Clock::current()->monotonicTime() - start;
    const double limit = duration();
    // The picture comes at its time, or at the end of the run.
    const double snapshotAt = std::min(settings_.snapshotAtSeconds.value_or(limit), limit);
    if (!snapshotTaken && elapsed_ + 1e-9 >= snapshotAt) takeSnapshot();
    if (elapsed_ + 1e-9 >= limit) break;
    if (endWithScript && player.isFinished()) {
      if (!scriptEndedAt) scriptEndedAt = elapsed_;
      if (elapsed_ + 1e-9 >= *scriptEndedAt + 1.0) break;
    }
    const double step = std::min({kFrameSeconds, limit - elapsed_,
                                  snapshotTaken ? kFrameSeconds : std::max(snapshotAt - elapsed_, 1e-6)});
    if (settings_.manualClock) transfers.wait();
    loop.runFor(step);
  }
  if (!snapshotTaken) takeSnapshot();
  player.cancel();
  for (const auto& path : player.snapshotsWritten()) written_.push_back(path);
  for (const auto& failure : player.failures()) failures_.push_back(failure);
  app.terminate();
  loop.runUntilIdle();
  for (const auto& failure : failures_) log(LogLevel::Error, "shell", failure);
  return failures_.empty() ? 0 : 1;
}

}  // namespace platform
