// login_probe, the program, against login servers on 127.0.0.1: it talks to the server it is given
// and to no other, and without --sandbox it leaves no file behind, least of all in the user's own
// data folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/property_list.hpp"
#include "tests/loginsdk/login_test_support.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace logintest;

struct ProbeRun {
  std::optional<int> status;
  std::string output;
};

// Runs the probe for alice with her password on standard input and extra arguments.
ProbeRun runProbe(uint16_t port, const std::vector<std::string>& extra, const std::vector<std::string>& environment) {
  std::string command = "printf 'secret\\n' | exec '" + std::string(LOGIN_PROBE_PROGRAM) +
                        "' --host 127.0.0.1 --port " + std::to_string(port) + " --account alice";
  for (const std::string& argument : extra) command += " '" + argument + "'";
  testsupport::ChildOptions options;
  options.environment = environment;
  options.errorsToo = true;
  testsupport::ChildProcess probe({"/bin/sh", "-c", command}, options);
  ProbeRun run;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!run.status && std::chrono::steady_clock::now() < end) {
    const std::string line = probe.readLine(200);
    if (!line.empty()) run.output += line + "\n";
    else run.status = probe.waitForExit(0);
  }
  for (std::string line = probe.readLine(200); !line.empty(); line = probe.readLine(200)) run.output += line + "\n";
  return run;
}

bool emptyOrMissing(const fs::path& folder) { return !fs::exists(folder) || fs::is_empty(folder); }

// A sandbox whose cached server lists name another login server: the probe still signs in at the
// server it was given, and the other one never hears from it.
TEST(LoginProbe, TalksOnlyToTheServerItIsGivenWhateverTheSandboxCaches) {
  TestLoginServer given;
  TestLoginServer cached{loginservice::LoginAccounts()};
  testsupport::TemporaryFolder sandbox;
  const platform::Value list = platform::Value::dictionary(
      {{"IP1", platform::Value("127.0.0.1")}, {"PORT1", platform::Value(std::to_string(cached.server.port()))}});
  fs::create_directories(sandbox.path() / "Documents");
  for (const char* name : {"ServerSetForWifi", "ServerSetFor3G"}) {
    ASSERT_TRUE(platform::writePropertyListFile(sandbox.path() / "Documents" / name, list,
                                                platform::PropertyListFormat::XML)
                    .ok());
  }
  const ProbeRun run = runProbe(given.server.port(), {"--sandbox", sandbox.path().string()}, {});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("signed in: uin 10001"), std::string::npos) << run.output;
  EXPECT_GE(given.server.connectionCount(), 1u);
  EXPECT_EQ(cached.server.connectionCount(), 0u) << run.output;
}

// Without --sandbox the probe works in a fresh folder of its own and removes it: neither the data
// folder the environment names nor the temporary directory keeps anything.
TEST(LoginProbe, WithoutASandboxLeavesNothingBehind) {
  TestLoginServer server;
  testsupport::TemporaryFolder home;
  fs::create_directories(home.path() / "tmp");
  const ProbeRun run = runProbe(server.server.port(), {},
                                {"VURN_SANDBOX=" + (home.path() / "sandbox").string(),
                                 "XDG_DATA_HOME=" + (home.path() / "data").string(), "HOME=" + home.path().string(),
                                 "TMPDIR=" + (home.path() / "tmp").string()});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("signed in: uin 10001"), std::string::npos) << run.output;
  EXPECT_TRUE(emptyOrMissing(home.path() / "sandbox"));
  EXPECT_TRUE(emptyOrMissing(home.path() / "data"));
  EXPECT_TRUE(emptyOrMissing(home.path() / "tmp"));
  for (const auto& entry : fs::directory_iterator(home.path())) {
    EXPECT_TRUE(entry.path().filename() == "tmp") << entry.path();
  }
}

}  // namespace
