#pragma once
// The desktop's handlers of URL schemes, found the way the XDG rules give them: the default
// application of the type "x-scheme-handler/<scheme>" in the mimeapps.list files of the user's and
// the system's configuration and data folders (Default Applications first, then Added
// Associations), else a desktop entry of the user's or the system's applications folders that
// lists the type. Starting a handler runs its entry's Exec line with the URL in place of its
// field code, directly (no shell sees the URL); the started program is reaped in the background.
//
// Any thread; the folders are read at each call, so a handler registered meanwhile is found.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct DesktopApplication {
  std::filesystem::path entry;      // the desktop entry file
  std::vector<std::string> command;  // its Exec line split into words, field codes kept
};

std::optional<DesktopApplication> desktopHandlerForScheme(std::string_view scheme);

// The command line for the URL: %u, %U, %f and %F become the URL, %% a percent sign, the other
// field codes go; without a URL field the URL is added at the end. Nothing for an empty command.
std::vector<std::string> desktopCommandForURL(const DesktopApplication& application, const std::string& url);

// Starts the handler with the URL; false when it could not be started.
bool launchDesktopApplication(const DesktopApplication& application, const std::string& url);

// The words of an Exec value (quoting and escapes as the desktop entry format gives them); nothing
// when the quoting is broken.
std::optional<std::vector<std::string>> splitDesktopExec(std::string_view exec);

}  // namespace platform
