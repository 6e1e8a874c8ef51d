// scripts/run, as the README has a new user start the program: it says where the service
// listens, lists its own option with the program's, and a stop signal to it reaches the program,
// which saves the map as on a quit, before the service stops; nothing is left running.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell/base_view_controller.hpp"
#include "app/shell/startup_archive.hpp"
#include "platform/graphics/image.hpp"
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
                                "WAYLAND_DISPLAY=", "VURN_LOG_LEVEL=1",
                                // In the sanitizer build the program's leak check at exit skips the
                                // tables fontconfig and the GL driver keep for the process's life.
                                "LSAN_OPTIONS=suppressions=" + std::string(VURN_SOURCE_DIR) +
                                    "/tests/platform/shell/lsan.supp"},
                               true};
    return std::make_unique<ChildProcess>(arguments, options);
  }
  fs::path sandbox() const { return folder_.path() / "sandbox"; }
  fs::path snapshot() const { return folder_.path() / "shot.png"; }
  fs::path shots() const { return folder_.path(); }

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

bool redAt(const platform::Image& image, int x, int y) {
  const platform::Data pixels = image.rgbaPixels(false);
  const size_t at = (size_t(y) * image.pixelWidth() + x) * 4;
  return at + 2 < pixels.size() && pixels[at] > 200 && pixels[at + 1] < 80 && pixels[at + 2] < 80;
}

// The session of docs/sessions/app-wiring.txt, as a new user runs it: headless, against the
// service, every step pictured; on a first launch the marks of badge id 0 (more button, me tab)
// show until the me tab is tapped.
TEST_F(RunScript, TheAppWiringSessionRunsAndShowsEachStep) {
  auto script = run({"--script", std::string(VURN_SOURCE_DIR) + "/docs/sessions/app-wiring.txt", "--sandbox",
                     sandbox().string(), "--snapshot", snapshot().string()});
  std::string said;
  EXPECT_TRUE(script->waitForLine("vurnmap ran headless", 180, &said)) << said;
  ASSERT_EQ(script->waitForExit(30), 0) << said;
  for (const char* step : {"1-launch", "2-me-tab", "3-tool-bar", "4-traffic", "5-map"}) {
    EXPECT_TRUE(fs::exists(shots() / ("app-wiring-" + std::string(step) + ".png"))) << step;
  }
  auto launch = platform::Image::fromFile(shots() / "app-wiring-1-launch.png");
  auto meTab = platform::Image::fromFile(shots() / "app-wiring-2-me-tab.png");
  ASSERT_TRUE(launch && meTab);
  // The marks in pixels (2 a point): the more button's at its top right, the me tab's above its title.
  EXPECT_TRUE(redAt(*launch, 632, 60));
  EXPECT_TRUE(redAt(*launch, 608, 1060));
  EXPECT_FALSE(redAt(*meTab, 632, 60));
  EXPECT_FALSE(redAt(*meTab, 608, 1060));
}

// docs/sessions/saved-position.txt twice: the first run, zoomed in and ended by SIGTERM, saved
// its level, which the second run opens at.
TEST_F(RunScript, TheSavedPositionSessionKeepsTheLevelOverASigterm) {
  const fs::path archive = sandbox() / "Documents" / "user" / "startup2.dat";
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    auto script = this->run({"--script", std::string(VURN_SOURCE_DIR) + "/docs/sessions/saved-position.txt",
                             "--sandbox", sandbox().string(), "--snapshot", snapshot().string()});
    std::string said;
    EXPECT_TRUE(script->waitForLine("stopped by signal 15", 180, &said)) << said;
    EXPECT_EQ(script->waitForExit(60), 128 + SIGTERM) << said;
    const auto saved = readStartupArchive(archive);
    ASSERT_TRUE(saved.has_value());
    EXPECT_GT((*saved)["MAP1"]["scale"].asInt(), BaseViewController::kDefaultLevel) << "zoomed in";
  }
}

}  // namespace
