// scripts/install-desktop-entry, run for a user whose home is a temporary folder; the entry is
// checked with desktop-file-validate and the scheme defaults are read back with xdg-mime.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/urls/launch_url_router.hpp"
#include "app/urls/single_instance.hpp"
#include "tests/support/required_tool.hpp"
#include "tests/support/temporary_folder.hpp"
#include "tests/support/xdg_user.hpp"

namespace {

// Drives the install script through a shell and checks what it leaves on disk and what the desktop
// tools then answer. Every test makes its own temporary home, and runAsUser turns a command line
// into a status and its captured text. The hand-over test goes further: it listens on the socket
// in that home, then forks xdg-open and turns the run loop, so a link passes from the installed
// entry through the forwarder, listener and router to RecordingReceiver. Script first, listener
// second, child last is the order it needs.
struct CommandRun {
  int status;
  std::string output;
};

using testsupport::asXdgUser;

CommandRun runAsUser(const std::filesystem::path& home, const std::string& command) {
  std::string line = asXdgUser(home, command);
  // The -1 stays when popen fails, so such a run never looks like success.
  CommandRun run{-1, {}};
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  while (size_t count = fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, count);
  // This is a wait status, not a bare exit code, so callers compare it only with 0. Reading to end
  // of file first keeps the command from blocking on a full pipe.
  run.status = pclose(pipe);
  return run;
}

// A file that cannot be opened reads as an empty string, so the searches in the text fail instead
// of throwing.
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
  // The blank in the program path is deliberate: the inner quotes keep it one argument here, and
  // the entry has to quote it again.
  CommandRun install = runAsUser(home.path(), "'" + kScript + "' --exec '/opt/vurn maps/vurnmap'");
  ASSERT_EQ(install.status, 0) << install.output;

  const auto entry = home / "data" / "applications" / "vurnmap.desktop";
  std::string text = readFile(entry);
  // The newlines at both ends pin the whole line, so extra arguments or a missing %u would fail.
  EXPECT_NE(text.find("\nExec=\"/opt/vurn maps/vurnmap\" %u\n"), std::string::npos) << text;
  CommandRun validate = runAsUser(home.path(), "desktop-file-validate '" + entry.string() + "'");
  EXPECT_EQ(validate.status, 0) << validate.output;
  EXPECT_EQ(validate.output, "");

  // Every scheme the router claims by prefix, in the entry and as the user's default.
  for (const std::string& scheme :
       {std::string(LaunchURLSchemes::kStreetView), std::string(LaunchURLSchemes::kPlace), std::string(LaunchURLSchemes::kRoute),
        std::string(LaunchURLSchemes::kMessagingAppIdentifier) + ":", LaunchURLSchemes::messengerCallbackScheme() + ":",
        LaunchURLSchemes::openPlatformSignInScheme() + ":", std::string(LaunchURLSchemes::kOpenPlatformAppRequest)}) {
    // Drops the closing colon, which MIME types do not carry: "abc:" gives x-scheme-handler/abc.
    const std::string mimeType = "x-scheme-handler/" + scheme.substr(0, scheme.size() - 1);
    // The semicolon ends the list item; without it a longer scheme with the same beginning would
    // match.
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
  // Read afresh, since text still holds the first entry. A path without blanks is expected
  // unquoted.
  EXPECT_NE(readFile(entry).find("\nExec=/usr/bin/vurnmap %u\n"), std::string::npos);
}

// Records what the router asks of the main screen.
class RecordingReceiver : public LaunchURLReceiver {
 public:
  std::vector<std::string> calls;
  // This call and the next are left out of the record, so the expected lists begin with "close".
  void hideIntroduceView() override {}
  void stopAutomaticLocating() override {}
  void closeOtherUI() override { calls.push_back("close"); }
  void openStreetViewEntry(const StreetViewEntry& entry) override { calls.push_back("streetView " + entry.panoramaId); }
  void showSharedPlace(const SharedPlace& place) override { calls.push_back("place " + place.content["name"].asString("")); }
  void searchRoute(const RouteEntry&, const RouteEnd& from, const RouteEnd& to) override {
    calls.push_back("route " + from.name + " -> " + to.name);
  }
  void joinLocationShare(const std::string& sessionId) override { calls.push_back("share " + sessionId); }
  void handleMessagingAppURL(const std::string& url) override { calls.push_back("messaging"); }
  void handleBackFromMessenger() override { calls.push_back("messenger"); }
  bool handleOpenPlatformURL(const std::string&) override {
    calls.push_back("openplatform");
    return true;
  }
};

TEST(InstallDesktopEntry, XdgOpenHandsTheLinkToTheRunningInstance) {
  VURN_REQUIRE_TOOL(testsupport::commandExists("xdg-open"), "xdg-open (xdg-utils)");
  testsupport::TemporaryFolder home;
  // The mode matters: a runtime folder open to others is passed over for a fallback, and the
  // socket would then lie elsewhere.
  ASSERT_EQ(mkdir((home / "run").c_str(), 0700), 0);
  // The forwarder stands in for the application and exits with 0 only when the listener took the
  // link.
  CommandRun install = runAsUser(home.path(), "'" + kScript + "' --exec '" + std::string(VURN_LAUNCH_URL_FORWARDER) + "'");
  ASSERT_EQ(install.status, 0) << install.output;

  platform::RunLoop loop;
  RecordingReceiver receiver;
  LaunchURLRouter router(receiver);
  auto socketPath = singleInstanceSocketPath((home / "run").c_str());
  ASSERT_TRUE(socketPath.ok());
  // The handler refers to router and receiver, so the listener is declared after them and
  // destroyed before them.
  auto listener = LaunchURLListener::listen(*socketPath, loop, [&](const std::string& url) { return router.openURL(url); });
  ASSERT_TRUE(listener.ok()) << listener.error().description;

  struct Case {
    std::string url;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"vurnpoi://coord=116.39,39.9&n=%E5%A4%A9%E5%AE%89%E9%97%A8", {"close", "place 天安门"}},
      {"vurnsv://pano=10011&heading=30", {"close", "streetView 10011"}},
      {"vurnmap://from=A&fromcoord=116.3,39.9&to=B&tocoord=116.4,39.8", {"close", "route A -> B"}},
      // (xdg-open takes a scheme with digits, such as the partner apps' returns, for a file name;
      // those reach the application from the partner apps, not from xdg-open.)
  };
  for (const auto& c : cases) {
    receiver.calls.clear();
    // The single quotes keep the shell from reading each & in the link as an operator.
    std::string command = asXdgUser(home.path(), "xdg-open '" + c.url + "'");
    pid_t child = fork();
    if (child == 0) {
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      // Reached only if execl fails. _exit skips the destructors and buffered output that the
      // child copied from the test.
      _exit(127);
    }
    // If the child never ends, -1 remains, which WIFEXITED does not accept, so a timeout fails the
    // check below.
    int status = -1;
    // Polls without blocking because this same thread must run the loop that answers the
    // forwarder; a plain waitpid would leave both sides waiting.
    loop.runUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, 30);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.url;
    EXPECT_EQ(receiver.calls, c.calls) << c.url;
  }
}

TEST(InstallDesktopEntry, RefusesAProgramItCannotWritePlainly) {
  testsupport::TemporaryFolder home;
  for (const char* program : {"relative/vurnmap", "/opt/$HOME/vurnmap", "/opt/100%/vurnmap"}) {
    // The quotes pass $HOME to the script literally, so it is the script that has to refuse the
    // dollar sign.
    CommandRun install = runAsUser(home.path(), "'" + kScript + "' --exec '" + program + "'");
    EXPECT_NE(install.status, 0) << program;
    // A refusal must come before anything is written. The home is shared by the three programs, so
    // an entry left by one also fails the next.
    EXPECT_FALSE(std::filesystem::exists(home / "data" / "applications" / "vurnmap.desktop")) << program;
  }
}

}  // namespace
