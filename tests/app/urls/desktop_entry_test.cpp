// scripts/install-desktop-entry, run for a user whose home is a temporary folder; the entry is
// checked with desktop-file-validate and the scheme defaults are read back with xdg-mime.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/urls/launch_url_router.hpp"
#include "tests/support/required_tool.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

struct CommandRun {
  int status;
  std::string output;
};

// Runs `command` with the home, data and configuration folders inside `home` and no desktop named,
// so xdg-mime works on the plain XDG files.
CommandRun runAsUser(const std::filesystem::path& home, const std::string& command) {
  std::string line = "env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID HOME='" +
                     home.string() + "' XDG_DATA_HOME='" + (home / "data").string() + "' XDG_CONFIG_HOME='" +
                     (home / "config").string() + "' " + command + " 2>&1";
  CommandRun run{-1, {}};
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  while (size_t count = fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, count);
  run.status = pclose(pipe);
  return run;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

const std::string kScript = std::string(VURN_SOURCE_DIR) + "/scripts/install-desktop-entry";

TEST(InstallDesktopEntry, RegistersEverySchemeForTheUser) {
  VURN_REQUIRE_TOOL(testsupport::commandExists("xdg-mime"), "xdg-mime (xdg-utils)");
  VURN_REQUIRE_TOOL(testsupport::commandExists("desktop-file-validate"), "desktop-file-validate (desktop-file-utils)");
  testsupport::TemporaryFolder home;
  CommandRun install = runAsUser(home.path(), "'" + kScript + "' --exec '/opt/vurn maps/vurnmap'");
  ASSERT_EQ(install.status, 0) << install.output;

  const auto entry = home / "data" / "applications" / "vurnmap.desktop";
  std::string text = readFile(entry);
  EXPECT_NE(text.find("\nExec=\"/opt/vurn maps/vurnmap\" %u\n"), std::string::npos) << text;
  CommandRun validate = runAsUser(home.path(), "desktop-file-validate '" + entry.string() + "'");
  EXPECT_EQ(validate.status, 0) << validate.output;
  EXPECT_EQ(validate.output, "");

  // Every scheme the router claims by prefix, in the entry and as the user's default.
  for (const std::string& scheme :
       {std::string(LaunchURLSchemes::kStreetView), std::string(LaunchURLSchemes::kPlace), std::string(LaunchURLSchemes::kRoute),
        std::string(LaunchURLSchemes::kMessagingAppIdentifier) + ":", LaunchURLSchemes::messengerCallbackScheme() + ":"}) {
    const std::string mimeType = "x-scheme-handler/" + scheme.substr(0, scheme.size() - 1);
    EXPECT_NE(text.find(mimeType + ";"), std::string::npos) << mimeType;
    CommandRun query = runAsUser(home.path(), "xdg-mime query default " + mimeType);
    EXPECT_EQ(query.output, "vurnmap.desktop\n") << mimeType;
  }
  // Nothing is left beside the entry, and nothing outside the user's folders.
  for (const auto& file : std::filesystem::directory_iterator(home / "data" / "applications")) {
    EXPECT_NE(file.path().filename().string().front(), '.') << file.path();
  }

  // Installing again replaces the entry in place.
  install = runAsUser(home.path(), "'" + kScript + "' --exec /usr/bin/vurnmap");
  ASSERT_EQ(install.status, 0) << install.output;
  EXPECT_NE(readFile(entry).find("\nExec=\"/usr/bin/vurnmap\" %u\n"), std::string::npos);
}

TEST(InstallDesktopEntry, RefusesAProgramItCannotWritePlainly) {
  testsupport::TemporaryFolder home;
  for (const char* program : {"relative/vurnmap", "/opt/$HOME/vurnmap", "/opt/100%/vurnmap"}) {
    CommandRun install = runAsUser(home.path(), "'" + kScript + "' --exec '" + program + "'");
    EXPECT_NE(install.status, 0) << program;
    EXPECT_FALSE(std::filesystem::exists(home / "data" / "applications" / "vurnmap.desktop")) << program;
  }
}

}  // namespace
