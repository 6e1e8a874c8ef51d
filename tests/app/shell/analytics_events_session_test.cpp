// The analytics events of a user's session reach the real vurnmap-service: the program runs
// headless over a sandbox, its session script taps three tabs and sends it to the background;
// the next launch uploads what the first stored, and the service's list of received events holds
// the launch, the three actions and the exit with their fields, each once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/foundation/json.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/net/url_connection.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/required_tool.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::ChildOptions;
using testsupport::ChildProcess;

class Service {
 public:
  Service()
      : process_({VURN_SERVICE_PROGRAM, "--port", "0", "--speech-port", "0", "--settings-env",
                  (folder_.path() / "settings.env").string()}) {
    const std::string first = process_.readNextLine();
    EXPECT_EQ(first.rfind("listening on 127.0.0.1:", 0), 0u) << first;
    port_ = testsupport::portAtEnd(first);
  }
  ~Service() {
    platform::URLConnection::closeIdleConnections();
    process_.stop();
  }
  // The "VURN_SETTING_<key>=<address>" lines that point the program here.
  std::vector<std::string> settings() const {
    std::vector<std::string> lines;
    std::ifstream file(folder_.path() / "settings.env");
    for (std::string line; std::getline(file, line);) {
      if (line.rfind("VURN_SETTING_", 0) == 0) lines.push_back(line);
    }
    return lines;
  }
  platform::Value receivedEvents() const {
    platform::URLRequest request("http://127.0.0.1:" + std::to_string(port_) + "/analytics/events");
    const auto result = platform::URLConnection::sendSynchronousRequest(request);
    if (!result.ok()) return platform::Value();
    const auto json = platform::parseJSON(std::string(result->data.begin(), result->data.end()));
    return json.ok() ? json.value()["events"] : platform::Value();
  }

 private:
  testsupport::TemporaryFolder folder_;
  ChildProcess process_;
  int port_ = 0;
};

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// Runs the program headless over `sandbox` once per option list, one run after the other, inside
// one private session with a Secret Service: the analytics records are sealed with a key the
// secret store keeps, so a later run reads what an earlier one stored only where one answers.
int runPrograms(const Service& service, const fs::path& folder, const fs::path& sandbox,
                const std::vector<std::vector<std::string>>& runs) {
  std::ofstream script(folder / "runs.sh");
  for (const auto& options : runs) {
    script << quoted(VURNMAP_PROGRAM) << " --headless --sandbox " << quoted(sandbox.string());
    for (const auto& option : options) script << " " << quoted(option);
    script << " || exit $?\n";
  }
  script.close();
  std::vector<std::string> environment = service.settings();
  environment.insert(environment.end(), {"DISPLAY=", "WAYLAND_DISPLAY=", "VURN_LOG_LEVEL=1"});
  // Sanitizer builds: the program's leak check skips fontconfig's and D-Bus's tables, as the tests' own does.
  environment.push_back("LSAN_OPTIONS=suppressions=" + std::string(VURN_SOURCE_DIR) + "/tests/platform/shell/lsan.supp");
  ChildProcess programs({"/bin/sh", std::string(VURN_SOURCE_DIR) + "/tests/support/with_secret_service", "/bin/sh",
                         (folder / "runs.sh").string()},
                        ChildOptions{environment, true});
  return programs.waitForExit(180).value_or(-1);
}

TEST(AnalyticsEventsSession, TheLaunchTheActionsAndTheExitReachTheService) {
  std::string reason;
  if (!platform::GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  VURN_REQUIRE_TOOL(std::system("command -v dbus-run-session gnome-keyring-daemon >/dev/null 2>&1") == 0,
                    "dbus-run-session and gnome-keyring-daemon");
  testsupport::TemporaryFolder folder;
  Service service;
  ASSERT_FALSE(service.settings().empty());
  const fs::path sandbox = folder.path() / "sandbox";
  const auto before = static_cast<int64_t>(std::time(nullptr)) * 1000 - 1000;

  const std::string script = std::string(VURN_SOURCE_DIR) + "/docs/sessions/analytics-events.txt";
  // The session, then the next launch, which sends what the first one stored.
  ASSERT_EQ(runPrograms(service, folder.path(), sandbox,
                        {{"--script", script, "--snapshot", (folder.path() / "shot.png").string()}, {"--duration", "4"}}),
            0);
  EXPECT_TRUE(fs::exists(folder.path() / "analytics-events-3-me.png"));

  const platform::Value events = service.receivedEvents();
  ASSERT_TRUE(events.isArray());
  std::map<std::string, std::vector<platform::Value>> byName;
  for (const auto& event : events.asArray()) byName[event["eventName"].asString()].push_back(event);
  for (const char* name : {"hmw_applaunched", "I_M_R_BAR", "I_M_D_BAR", "I_M_ME_BAR", "hmw_appexited"}) {
    ASSERT_EQ(byName[name].size(), 1u) << name << " in " << platform::writeJSON(events).valueOr("");
    const platform::Value& event = byName[name].front();
    EXPECT_TRUE(event["isSuccess"].asBool(false)) << name;
    EXPECT_EQ(event["elapse"].asInt(-1), 0) << name;
    EXPECT_EQ(event["packageSize"].asInt(-1), 0) << name;
    EXPECT_EQ(event["eventType"].asInt(-1), 0) << name;
    EXPECT_GE(event["eventTime"].asInt(), before) << name;
    EXPECT_FALSE(event["apn"].asString().empty()) << name;
    const std::string text = event["eventValue"].asString();
    EXPECT_NE(text.find("prod_ver="), std::string::npos) << name << ": " << text;
    EXPECT_NE(text.find("A8="), std::string::npos) << name << ": " << text;
  }
  const std::string launch = byName["hmw_applaunched"].front()["eventValue"].asString();
  for (const char* item : {"A21=Y&", "A45=Y&", "A14="}) EXPECT_NE(launch.find(item), std::string::npos) << launch;
  const std::string exit = byName["hmw_appexited"].front()["eventValue"].asString();
  EXPECT_EQ(exit.find("A21="), std::string::npos) << "the exit carries no parameters: " << exit;
  // In the order they happened.
  std::vector<std::string> order;
  for (const auto& event : events.asArray()) order.push_back(event["eventName"].asString());
  const auto at = [&](const std::string& name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
  EXPECT_LT(at("I_M_R_BAR"), at("I_M_D_BAR"));
  EXPECT_LT(at("I_M_D_BAR"), at("I_M_ME_BAR"));
}

}  // namespace
