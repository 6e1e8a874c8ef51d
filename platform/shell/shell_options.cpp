/*
 * Turns the launcher's arguments into a ShellOptions, or into an Error that says what was wrong
 * with them. parseShellOptions walks the list once from left to right, lets an option that needs a
 * value take the next argument, and returns at the first argument it can't accept. Numbers pass
 * through one strict parser with a range, so text with anything left over is refused. The display
 * is looked up by environmentHasDisplay and handed to the parser as a flag, which keeps the parser
 * free of the environment. The usage text and the refusal line for a launcher sit beside it.
 */
#include "platform/shell/shell_options.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/location/location_source_choice.hpp"
#include "platform/shell/window_placement.hpp"

namespace platform {
namespace {

// 604800 seconds; the upper limit of both --duration and --snapshot-at, itself still accepted.
constexpr double kLongestRunSeconds = 7 * 24 * 3600;

// The domain and the code 1 are the same for every refusal here, so only the description tells one
// from another.
Error optionError(std::string what) { return Error{std::string(kShellOptionsErrorDomain), 1, std::move(what), Value()}; }

// A whole decimal number from low to high.
bool number(const std::string& text, double low, double high, double& out) {
  // from_chars doesn't depend on the locale and skips no leading space. It stops at the first
  // character that is no part of a number, so "2s" parses as 2 but leaves ptr before the end and
  // is refused. It also reads "inf" and "nan", hence the isfinite test. `out` may already hold the
  // parsed value when the range test fails, so callers use it only on true.
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size() && std::isfinite(out) && out >= low && out <= high;
}

bool seconds(const std::string& text, double& out) { return number(text, 0, kLongestRunSeconds, out); }

}  // namespace

bool environmentHasDisplay() {
  // A variable that is set but empty counts as no display; one of the two with text is enough.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

std::string shellUsage(std::string_view program) {
  // The literals join into one string. Nothing ties them to parseShellOptions, so a new option
  // needs a line here as well as a branch there.
  return "usage: " + std::string(program) +
         " [OPTION]... [URL]\n"
         "  --window              open a window (default where a display is set); fail if none opens\n"
         "  --headless            run without a display and write snapshots\n"
         "  --window-zoom ZOOM    show the window zoomed, e.g. 0.5 (default: fit the display)\n"
         "  --sandbox DIR         keep the application's files under DIR\n"
         "  --settings FILE       read the settings (server addresses, keys) from FILE\n"
         "  --screen SIZE         the screen in points: 320x568 (default) or 320x480\n"
         "  --script FILE         play a session script (taps, drags, typed text, snapshots)\n"
         "  --snapshot FILE       write a PNG of the screen to FILE\n"
         "  --snapshot-at SECONDS when to write --snapshot (default: the end headless, 1 s in a window)\n"
         "  --duration SECONDS    how long to run (default: the script and a second, or 2 s headless)\n"
         "  --real-clock          headless on the real clock\n"
         "  --manual-clock        headless on a hand-driven clock (the default)\n"
         "  --frame-stats FILE    write each frame's main-loop time and the p50/p99 to FILE at the end\n"
         "  --start-times FILE    write when the first picture, the map's tiles and its settled labels came to FILE\n"
         "  --location SOURCE     the position: a GPX or NMEA track FILE, lat,lon, or gpsd (default: the setting)\n"
         "  --help                show this help\n"
         "  URL                   a link for the application to open once launched\n";
}

int refuseOption(std::string_view program, std::string_view option, std::string_view why) {
  // A string_view need not end in a null character, so its length is passed as the precision,
  // which printf wants as an int.
  std::fprintf(stderr, "%.*s: %.*s: %.*s\n", static_cast<int>(program.size()), program.data(),
               static_cast<int>(option.size()), option.data(), static_cast<int>(why.size()), why.data());
  return 2;
}

Result<ShellOptions> parseShellOptions(const std::vector<std::string>& arguments, bool hasDisplay) {
  ShellOptions options;
  // Kept apart from options.mode so that "not given" stays distinct from Headless, the default
  // there. When both options appear, the later one wins.
  std::optional<ShellMode> mode;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // Takes the argument after the option and moves i onto it, so the loop doesn't read it again
    // as an option. It is taken as it stands, even with a leading dash, which lets a southern
    // position such as "-33.9,151.2" follow --location. False when nothing follows or the value is
    // empty.
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= arguments.size()) return false;
      out = arguments[++i];
      return !out.empty();
    };
    std::string v;
    if (a == "--window") {
      mode = ShellMode::Window;
    } else if (a == "--headless") {
      mode = ShellMode::Headless;
    } else if (a == "--help" || a == "-h") {
      // Parsing goes on, so a bad argument after --help still gives an error.
      options.helpRequested = true;
    } else if (a == "--real-clock") {
      options.manualClock = false;
    } else if (a == "--manual-clock") {
      options.manualClock = true;
    } else if (a == "--sandbox") {
      if (!value(options.sandboxRoot)) return optionError("--sandbox needs a folder");
    } else if (a == "--settings") {
      if (!value(options.settingsFile)) return optionError("--settings needs a file");
    } else if (a == "--script") {
      if (!value(options.scriptFile)) return optionError("--script needs a file");
    } else if (a == "--frame-stats") {
      if (!value(options.frameStatsFile)) return optionError("--frame-stats needs a file");
    } else if (a == "--start-times") {
      if (!value(options.startTimesFile)) return optionError("--start-times needs a file");
    } else if (a == "--snapshot") {
      if (!value(options.snapshotFile)) return optionError("--snapshot needs a file");
    } else if (a == "--snapshot-at" || a == "--duration") {
      double s = 0;
      // The order matters: v is filled by value() before seconds() reads it. The optional is set
      // only after both succeed, so an unset one still means that the option wasn't given.
      if (!value(v) || !seconds(v, s)) return optionError(a + " needs seconds (0 to a week)");
      (a == "--duration" ? options.durationSeconds : options.snapshotAtSeconds) = s;
    } else if (a == "--window-zoom") {
      double zoom = 0;
      // The limits come from the window placement code, but the message spells them out, so both
      // have to change together.
      if (!value(v) || !number(v, kSmallestWindowZoom, kLargestWindowZoom, zoom)) {
        return optionError("--window-zoom needs a zoom from 0.1 to 4");
      }
      options.windowZoom = zoom;
    } else if (a == "--location") {
      if (!value(options.location)) return optionError("--location needs a track file, lat,lon or gpsd");
      // Parsed only to refuse a bad source here; the result is dropped and options.location keeps
      // the text as typed.
      if (auto choice = parseLocationSourceChoice(options.location); !choice.ok()) {
        return optionError("--location: " + choice.error().description);
      }
    } else if (a == "--screen") {
      if (!value(v)) return optionError("--screen needs a size");
      if (v == "320x480") options.screenSize = {320, 480};
      else if (v == "320x568") options.screenSize = {320, 568};
      else return optionError("--screen is 320x480 or 320x568");
    } else if (!a.empty() && a.front() != '-') {
      // An empty argument never reaches this branch, so a launchURL that isn't empty means that a
      // URL came before.
      if (!options.launchURL.empty()) return optionError("one URL at most");
      options.launchURL = a;
    } else {
      // Also where an empty argument and a lone "-" end up.
      return optionError("unknown option \"" + a + "\"");
    }
  }
  options.modeChosen = mode.has_value();
  // An explicit choice beats the display: --headless on a desktop stays headless, and --window
  // without a display stays Window.
  options.mode = mode.value_or(hasDisplay ? ShellMode::Window : ShellMode::Headless);
  return options;
}

}  // namespace platform
