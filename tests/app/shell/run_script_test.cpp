// scripts/run, as the README has a new user start the program: it says where the service
// listens, lists its own option with the program's, and a stop signal to it reaches the program,
// which saves the map as on a quit, before the service stops; nothing is left running.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell/startup_archive.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::ChildOptions;
using testsupport::ChildProcess;

const std::string kRunScript = std::string(VURN_SOURCE_DIR) + "/scripts/run";
// The build the tests run from, so scripts/run finds both programs built.
const fs::path kBuild = fs::path(VURNMAP_PROGRAM).parent_path().parent_path().parent_path();

// The processes `pid` started, still running or not yet waited for.
std::vector<pid_t> childrenOf(pid_t pid) {
  std::vector<pid_t> children;
  std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  for (pid_t child; list >> child;) children.push_back(child);
  return children;
}

class RunScript : public ::testing::Test {
 protected:
  RunScript() {
    fs::create_directories(folder_.path() / "home" / "run");
    fs::permissions(folder_.path() / "home" / "run", fs::perms::owner_all, fs::perm_options::replace);
  }
  std::unique_ptr<ChildProcess> run(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), kRunScript);
    const ChildOptions options{{"BUILD_DIR=" + kBuild.string(), "HOME=" + (folder_.path() / "home").string(),
                                "XDG_RUNTIME_DIR=" + (folder_.path() / "home" / "run").string(), "DISPLAY=",
                                "WAYLAND_DISPLAY=", "VURN_LOG_LEVEL=1"},
                               true};
    return std::make_unique<ChildProcess>(arguments, options);
  }
  fs::path sandbox() const { return folder_.path() / "sandbox"; }
  fs::path snapshot() const { return folder_.path() / "shot.png"; }

 private:
  testsupport::TemporaryFolder folder_;
};

TEST_F(RunScript, HelpNamesItsOwnOption) {
  auto help = run({"--help"});
  std::string said;
  EXPECT_TRUE(help->waitForLine("--no-service", 60, &said)) << said;
  EXPECT_EQ(help->waitForExit(20), 0);
}

TEST_F(RunScript, AStopSignalReachesTheProgramAndThenStopsTheService) {
  auto script = run({"--headless", "--real-clock", "--duration", "600", "--sandbox", sandbox().string(), "--snapshot",
                     snapshot().string()});
  std::string said;
  ASSERT_TRUE(script->waitForLine("vurnmap-service: listening on 127.0.0.1:", 120, &said)) << said;
  ASSERT_TRUE(script->waitForLine("listening for launch URLs", 60, &said)) << said;
  const std::vector<pid_t> started = childrenOf(script->pid());
  ASSERT_EQ(started.size(), 2u) << "the service and the program";

  ::kill(script->pid(), SIGTERM);
  EXPECT_EQ(script->waitForExit(30), 128 + SIGTERM) << "it ends as the program did";
  for (pid_t child : started) EXPECT_NE(::kill(child, 0), 0) << "process " << child << " still runs";
  EXPECT_TRUE(readStartupArchive(sandbox() / "Documents" / "user" / "startup2.dat").has_value())
      << "the program saved the map";
}

}  // namespace
