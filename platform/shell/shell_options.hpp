#pragma once
// The launcher's command line:
//
//   vurnmap [--window | --headless] [--window-zoom ZOOM] [--sandbox DIR] [--settings FILE]
//           [--screen 320x480 | 320x568] [--script FILE] [--snapshot FILE] [--snapshot-at SECONDS]
//           [--duration SECONDS] [--real-clock] [--manual-clock] [--location FILE|lat,lon|gpsd]
//           [--frame-stats FILE] [--start-times FILE] [--help]
//           [URL]
//
// Without --window or --headless the window opens when a display is set (DISPLAY or
// WAYLAND_DISPLAY), and the headless runner runs otherwise. The headless runner uses a
// hand-driven clock unless --real-clock is given; it runs for --duration (default: the script's
// length and a second, or two seconds without a script) and writes --snapshot at --snapshot-at
// (default: the end). The window runs until it is closed, or for --duration when given, and
// writes --snapshot of what it shows at --snapshot-at (default: one second); --window-zoom scales
// the window (not the application's screen), by default to fit the display. A URL, the one
// argument that is no option, is what the application was started with: it is asked to open it
// once launched. --frame-stats writes each frame's time at the end (shell/frame_stats.hpp),
// --start-times the launch's moments (shell/start_times.hpp). Any thread.
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/error.hpp"
#include "platform/graphics/geometry.hpp"

namespace platform {

enum class ShellMode { Window, Headless };

struct ShellOptions {
  ShellMode mode = ShellMode::Headless;
  bool modeChosen = false;  // --window or --headless was given
  std::string sandboxRoot;   // empty: the environment's choice
  std::string settingsFile;  // empty: the defaults and the environment
  Size screenSize{320, 568};
  std::string scriptFile;
  std::string snapshotFile;
  std::string frameStatsFile;  // empty: no frame statistics
  std::string startTimesFile;  // empty: the launch's moments are not kept
  std::optional<double> snapshotAtSeconds;
  std::optional<double> durationSeconds;
  std::optional<double> windowZoom;  // none: fit the display
  bool manualClock = true;  // headless only
  std::string location;      // empty: the setting LocationSource (platform/location)
  bool helpRequested = false;
  std::string launchURL;     // empty: started without one
};

inline constexpr std::string_view kShellOptionsErrorDomain = "ShellOptions";

// `hasDisplay` decides the mode when neither --window nor --headless is given.
Result<ShellOptions> parseShellOptions(const std::vector<std::string>& arguments, bool hasDisplay);
bool environmentHasDisplay();
// The usage text: the synopsis, then one line for each option.
std::string shellUsage(std::string_view program);
// An option whose value does not serve, refused before anything starts: one line on the error
// output naming the option and why ("vurnmap: --sandbox: …"). Returns the exit status, 2.
int refuseOption(std::string_view program, std::string_view option, std::string_view why);

}  // namespace platform
