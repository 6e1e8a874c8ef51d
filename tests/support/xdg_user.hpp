#pragma once
// For tests that run the desktop's xdg tools (xdg-mime, xdg-open) for a user of their own: the
// home, data, configuration and runtime folders inside a temporary `home`, and no desktop named,
// so the tools work on the plain XDG files. A display is named (xdg-open opens scheme handlers only
// with one) but never reached; no browser is ever started.
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// "NAME=value" entries of that user's environment (the runtime folder is `home`/run).
inline std::vector<std::string> xdgUserEnvironment(const std::filesystem::path& home) {
  return {"DISPLAY=:99",
          "BROWSER=false",
          "HOME=" + home.string(),
          "XDG_DATA_HOME=" + (home / "data").string(),
          "XDG_CONFIG_HOME=" + (home / "config").string(),
          "XDG_RUNTIME_DIR=" + (home / "run").string()};
}

// A shell command line running `command` as that user, its errors with its output.
inline std::string asXdgUser(const std::filesystem::path& home, const std::string& command) {
  std::string line =
      "env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID -u WAYLAND_DISPLAY";
  for (const auto& entry : xdgUserEnvironment(home)) {
    const size_t equals = entry.find('=');
    line += " " + entry.substr(0, equals + 1) + "'" + entry.substr(equals + 1) + "'";
  }
  return line + " " + command + " 2>&1";
}

}  // namespace testsupport
