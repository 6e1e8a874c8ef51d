#pragma once
// The application in a desktop window (SDL2): the screen at its size in points times its scale
// in pixels, redrawn once per display refresh from the view tree (GL views present into it). The
// window may show it zoomed (smaller on a small screen); snapshots keep the screen's own pixels.
// Only a real window counts: where SDL could only fall back to its off-screen driver, there is
// no window (SDL_VIDEODRIVER, when set, is the user's own choice and is taken as given).
//
// Input: the mouse is a finger (with Ctrl or Alt held, two fingers about the window's centre, for
// pinches and rotations); typed text and Backspace/Return go to the first responder; F1 shakes
// the device and F2 sends a memory warning. Losing and regaining the focus resign and restore
// the active state, minimising and restoring move the application to the background and back,
// and closing the window terminates it.
//
// Main thread only; the caller has set up the screen, the sandbox and the delegate.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.hpp"
#include "platform/shell/session_script.hpp"

namespace platform {

class DesktopWindow {
 public:
  struct Settings {
    std::vector<ScriptAction> script;
    std::filesystem::path snapshotFolder = ".";
    std::optional<std::filesystem::path> snapshotFile;
    double snapshotAtSeconds = 1.0;
    std::optional<double> durationSeconds;  // none: until the window is closed
    std::optional<double> zoom;             // window pixels per screen pixel; none: fit the screen
    std::string title = "vurnmap";
    Value launchOptions;  // handed to the application's launch (e.g. the URL it was started with)
    // Called once the application has launched, on the run's clock (frame statistics start here).
    std::function<void()> launched;
  };

  explicit DesktopWindow(Settings settings);
  ~DesktopWindow();
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  // Opens the window on the display (which the window then holds until it goes), or says why it
  // cannot. One connection from the first look to the window: a display that resets when its
  // last client leaves (xvfb-run's) turns away a connection that comes after a probe's.
  bool open(std::string* reason = nullptr);

  // Opens the window unless open already, launches the application and runs until the window
  // closes, the duration ends or the script quits. 0 on a clean run, 1 with the reason logged
  // otherwise.
  int run();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
