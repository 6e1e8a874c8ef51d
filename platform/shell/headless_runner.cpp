#include "platform/shell/headless_runner.hpp"

#include <algorithm>

#include "platform/foundation/display_link.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/shell/screen_snapshot.hpp"
#include "platform/shell/script_player.hpp"
#include "platform/shell/stop_signals.hpp"
#include "platform/ui/application.hpp"

namespace platform {
namespace {
constexpr double kFrameSeconds = 1.0 / DisplayLink::kRefreshRate;
constexpr double kDefaultRunSeconds = 2.0;
}  // namespace

HeadlessRunner::HeadlessRunner(Settings settings) : settings_(std::move(settings)) {}

HeadlessRunner::~HeadlessRunner() {
  if (clock_ && Clock::current() == clock_) Clock::setCurrent(nullptr);
}

int HeadlessRunner::run() {
  if (settings_.manualClock) {
    clock_ = std::make_shared<ManualClock>(SystemClock().wallTime(), 1000.0);
    Clock::setCurrent(clock_);
  }
  bool quit = false;
  ScriptPlayer player(settings_.script, settings_.snapshotFolder, {[&quit] { quit = true; }, nullptr});
  const double duration =
      settings_.durationSeconds.value_or(settings_.script.empty() ? kDefaultRunSeconds : player.lengthSeconds() + 1.0);
  const double snapshotAt = std::min(settings_.snapshotAtSeconds.value_or(duration), duration);

  Application& app = Application::sharedApplication();
  if (!app.launch(settings_.launchOptions)) {
    failures_.push_back("the application did not finish launching");
    return 1;
  }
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
  while (!quit) {
    if (const int signal = receivedStopSignal()) {
      log(LogLevel::Info, "shell", "stopped by signal " + std::to_string(signal) + "; quitting");
      snapshotTaken = true;  // the run did not reach its snapshot
      break;
    }
    elapsed_ = Clock::current()->monotonicTime() - start;
    if (!snapshotTaken && elapsed_ + 1e-9 >= snapshotAt) takeSnapshot();
    if (elapsed_ + 1e-9 >= duration) break;
    const double step = std::min({kFrameSeconds, duration - elapsed_,
                                  snapshotTaken ? kFrameSeconds : std::max(snapshotAt - elapsed_, 1e-6)});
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
