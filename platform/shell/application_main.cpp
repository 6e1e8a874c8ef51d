#include "platform/shell/application_main.hpp"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/log.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/settings_file.hpp"
#include "platform/gl/gl_display_start.hpp"
#include "platform/gl/rasteriser_threads.hpp"
#include "platform/graphics/text_engine_start.hpp"
#include "platform/location/location_manager.hpp"
#include "platform/location/track.hpp"
#include "platform/shell/desktop_window.hpp"
#include "platform/shell/frame_stats.hpp"
#include "platform/shell/headless_runner.hpp"
#include "platform/shell/instance_lock.hpp"
#include "platform/shell/session_script.hpp"
#include "platform/shell/shell_options.hpp"
#include "platform/shell/start_times.hpp"
#include "platform/shell/stop_signals.hpp"
#include "platform/ui/screen.hpp"

namespace platform {
namespace {

constexpr double kScreenScale = 2;

// The folder, made when missing, or why it cannot hold the application's files.
std::string makeWritableFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return "cannot make the folder " + folder.string() + ": " + error.message();
  if (!std::filesystem::is_directory(folder, error)) return folder.string() + " is not a folder";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return "cannot write in " + folder.string() + ": " + std::strerror(errno);
  return {};
}

std::filesystem::path folderOf(const std::string& file) {
  const std::filesystem::path path(file);
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

}  // namespace

int applicationMain(int argc, char** argv, const ApplicationDelegateFactory& makeDelegate, GLStartUpWork glStartUp) {
  // The environment is written before any thread starts that could read it (the font library's,
  // the GL start-up's).
  fitRasteriserThreadsToCores();
  const std::string program = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "vurnmap";
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto parsed = parseShellOptions(arguments, environmentHasDisplay());
  if (!parsed.ok()) {
    std::fprintf(stderr, "%s: %s\n%s", program.c_str(), parsed.error().description.c_str(),
                 shellUsage(program).c_str());
    return 2;
  }
  const ShellOptions& options = *parsed;
  if (options.helpRequested) {
    std::fputs(shellUsage(program).c_str(), stdout);
    return 0;
  }
  std::unique_ptr<StartTimes> startTimes;
  if (!options.startTimesFile.empty()) {
    startTimes = std::make_unique<StartTimes>(options.startTimesFile);
    startTimes->markMain();
  }

  auto refuse = [&program](std::string_view option, std::string_view why) { return refuseOption(program, option, why); };
  if (!options.settingsFile.empty()) {
    if (auto settings = readSettingsFile(options.settingsFile); !settings.ok()) {
      return refuse("--settings", settings.error().description);
    }
    ::setenv("VURN_SETTINGS", options.settingsFile.c_str(), 1);
    Settings::shared().reload();
  }
  if (!options.sandboxRoot.empty()) {
    if (std::string why = makeWritableFolder(options.sandboxRoot); !why.empty()) return refuse("--sandbox", why);
    Sandbox::setRoot(options.sandboxRoot);
  }
  if (!options.location.empty()) {
    const LocationSourceChoice choice = *parseLocationSourceChoice(options.location);
    // A track that will not play is refused now, with its lines, rather than at the first fix.
    if (choice.kind == LocationSourceChoice::Kind::Track) {
      if (auto track = readTrackFile(choice.trackPath); !track.ok()) return refuse("--location", track.error().description);
    }
    LocationManager::setSourceOverride(choice);
  }

  std::vector<ScriptAction> script;
  if (!options.scriptFile.empty()) {
    auto read = readSessionScript(options.scriptFile);
    if (!read.ok()) {
      std::fprintf(stderr, "%s: %s: %s\n", program.c_str(), options.scriptFile.c_str(), read.error().description.c_str());
      return 2;
    }
    script = std::move(*read);
  }

  // One instance a sandbox: a later start leaves the running one its files.
  auto instanceLock = InstanceLock::take(Sandbox::root());
  if (!instanceLock.ok()) {
    if (instanceLock.error().code == kInstanceLockHeld) {
      std::fprintf(stderr, "%s: an instance already runs on the sandbox %s; this one exits\n", program.c_str(),
                   Sandbox::root().c_str());
      return 1;
    }
    log(LogLevel::Warning, "shell", instanceLock.error().description + "; not guarding the sandbox against a second instance");
  }

  // The text engine first: the font library starts a thread of its own, which could not start
  // while the GL driver below loads (text_engine_start.hpp).
  prepareTextEngine();
  Screen::mainScreen().setBounds(Rect(Point{}, options.screenSize));
  Screen::mainScreen().setScale(kScreenScale);
  // The GL driver loads (well over a hundred milliseconds with the software rasteriser) while the
  // application is made and launched; the map's first context waits for it. A view that fills
  // the application's part of the screen takes the framebuffers made with it.
  const Rect applicationFrame = Screen::mainScreen().applicationFrame();
  glStartUp.framebufferWidth = static_cast<int>(std::ceil(applicationFrame.width() * kScreenScale));
  glStartUp.framebufferHeight = static_cast<int>(std::ceil(applicationFrame.height() * kScreenScale));
  // The main thread would stand still while it waits for the map's context: the first screen's
  // fonts are loaded meanwhile.
  glStartUp.whileAwaited = warmSystemFonts;
  startGLDisplayInBackground(std::move(glStartUp));

  // From here on a stop signal terminates the application as a quit does, and then the process.
  installStopSignalHandlers();
  // A run stopped by a signal dies of it, as a shell expects; one whose script failed before the
  // signal (an expectation, a wait) says so by its status instead.
  auto endOfRun = [](int status) {
    if (const int signal = receivedStopSignal(); signal && status == 0) dieOfStopSignal(signal);
    return status;
  };

  Application::sharedApplication().setDelegate(makeDelegate());

  Value launchOptions;
  if (!options.launchURL.empty()) launchOptions = Value::dictionary({{std::string(ApplicationLaunchOptionsURLKey), Value(options.launchURL)}});

  const std::filesystem::path snapshotFolder =
      options.snapshotFile.empty() ? std::filesystem::path(".") : folderOf(options.snapshotFile);
  // Sampled from the first refresh after the launch, in either front end; written when the run
  // ends.
  std::unique_ptr<FrameStats> frameStats;
  if (!options.frameStatsFile.empty()) frameStats = std::make_unique<FrameStats>(options.frameStatsFile);
  std::function<void()> launched = [&frameStats, &startTimes] {
    if (frameStats) frameStats->start();
    if (startTimes) startTimes->launched();
  };
  auto writeRunStats = [&frameStats, &startTimes, &program](int status) {
    if (startTimes) {
      startTimes->stop();
      if (Status written = startTimes->write(); !written.ok()) {
        std::fprintf(stderr, "%s: --start-times: %s\n", program.c_str(), written.error().description.c_str());
        status = status == 0 ? 1 : status;
      } else {
        std::printf("start times: %s ms\n", startTimes->summary().c_str());
      }
    }
    if (!frameStats) return status;
    frameStats->stop();
    if (Status written = frameStats->write(); !written.ok()) {
      std::fprintf(stderr, "%s: --frame-stats: %s\n", program.c_str(), written.error().description.c_str());
      return status == 0 ? 1 : status;
    }
    std::printf("frame times: %s ms\n", frameStats->summary().c_str());
    return status;
  };
  ShellMode mode = options.mode;
  // The window is opened before anything runs in it, so that a display that does not answer (or
  // goes away between a look and the window) still leaves the headless run to fall back on.
  std::unique_ptr<DesktopWindow> window;
  if (mode == ShellMode::Window) {
    DesktopWindow::Settings settings;
    settings.script = script;
    settings.snapshotFolder = snapshotFolder;
    if (!options.snapshotFile.empty()) settings.snapshotFile = options.snapshotFile;
    if (options.snapshotAtSeconds) settings.snapshotAtSeconds = *options.snapshotAtSeconds;
    settings.durationSeconds = options.durationSeconds;
    settings.zoom = options.windowZoom;
    settings.launchOptions = launchOptions;
    settings.launched = launched;
    window = std::make_unique<DesktopWindow>(std::move(settings));
    if (std::string reason; !window->open(&reason)) {
      // The GL start-up thread may still be drawing ahead: the window's teardown, or the exit
      // that follows, must not pull the driver from under it.
      waitForGLDisplayStart();
      window.reset();
      if (options.modeChosen) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", program.c_str(), reason.c_str());
        return 1;
      }
      log(LogLevel::Warning, "shell", "no window (" + reason + "); running headless");
      mode = ShellMode::Headless;
    }
  }
  if (window) return endOfRun(writeRunStats(window->run()));
  HeadlessRunner::Settings settings;
  settings.script = std::move(script);
  settings.snapshotFolder = snapshotFolder;
  if (!options.snapshotFile.empty()) settings.snapshotFile = options.snapshotFile;
  settings.snapshotAtSeconds = options.snapshotAtSeconds;
  settings.durationSeconds = options.durationSeconds;
  settings.manualClock = options.manualClock;
  settings.launchOptions = launchOptions;
  settings.launched = launched;
  HeadlessRunner runner(std::move(settings));
  const int status = writeRunStats(runner.run());
  for (const auto& path : runner.snapshotsWritten()) std::printf("snapshot: %s\n", path.c_str());
  return endOfRun(status);
}

}  // namespace platform
