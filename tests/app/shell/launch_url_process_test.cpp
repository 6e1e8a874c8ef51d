// The program itself with links: a running headless instance takes the links of later
// "vurnmap URL" processes and of xdg-open through the desktop entry, which then exit at once; a
// link it refuses makes the later process fail with the reason; a second instance without a link
// runs beside it on another sandbox without taking its socket, and ends at once on the same one; started with a link while none runs, the program
// becomes the instance and opens the link itself; and a stop signal saves the map where the link
// put it, as a quit does. Each run has its own home, runtime folder,
// sandbox and service on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>

#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/ri_zar_app_delegate.hpp"
#include "app/shell/startup_archive.hpp"
#include "core/coordinate_transformer.hpp"
#include "markers/location_overlay.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/required_tool.hpp"
#include "tests/support/service_process.hpp"
#include "tests/support/temporary_folder.hpp"
#include "tests/support/version_launched_before.hpp"
#include "tests/support/xdg_user.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::ChildOptions;
using testsupport::ChildProcess;

const std::string kProgram = VURNMAP_PROGRAM;
constexpr double kLaunchPlaceLongitude = 117.2900;
constexpr double kLaunchPlaceLatitude = 31.8700;

std::string placeURL(const std::string& name) {
  return "vurnpoi://coord=117.2900,31.8700&n=" + name;
}

// A user of the program: home and runtime folders, a sandbox whose settings say the version ran
// and the user was located before, and the service the program's settings point at.
class ProgramUser {
 public:
  ProgramUser() : service_({"--settings-env", (folder_.path() / "service.env").string()}) {
    fs::create_directories(home() / "run");
    fs::permissions(home() / "run", fs::perms::owner_all, fs::perm_options::replace);
    testsupport::markVersionLaunchedBefore(sandbox());
    platform::UserDefaults defaults = testsupport::sandboxUserDefaults(sandbox());
    defaults.setBool(kFirstLocatedKey, true);
    defaults.synchronize();
    environment_ = testsupport::xdgUserEnvironment(home());
    environment_.push_back("VURN_LOG_LEVEL=1");
    // Sanitizer builds: the program's leak check skips fontconfig's and D-Bus's tables, as the tests' own does.
    environment_.push_back("LSAN_OPTIONS=suppressions=" + std::string(VURN_SOURCE_DIR) + "/tests/platform/shell/lsan.supp");
    std::ifstream settings(folder_.path() / "service.env");
    for (std::string line; std::getline(settings, line);) {
      if (!line.empty()) environment_.push_back(line);
    }
  }

  fs::path home() const { return folder_.path() / "home"; }
  fs::path sandbox() const { return folder_.path() / "sandbox"; }
  fs::path socket() const { return home() / "run" / "vurnmap" / "instance.socket"; }
  // The program with these arguments, as this user, its errors with its output.
  std::unique_ptr<ChildProcess> run(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), kProgram);
    return std::make_unique<ChildProcess>(arguments, ChildOptions{environment_, true});
  }
  std::vector<std::string> instanceArguments() const {
    return {"--headless", "--sandbox", sandbox().string()};
  }

 private:
  testsupport::TemporaryFolder folder_;
  testsupport::ServiceProcess service_;
  std::vector<std::string> environment_;
};

TEST(LaunchURLProcess, ARunningInstanceTakesTheLinksOfLaterProcesses) {
  VURN_REQUIRE_TOOL(testsupport::commandExists("xdg-open") && testsupport::commandExists("xdg-mime"),
                    "xdg-open and xdg-mime (xdg-utils)");
  ProgramUser user;
  auto arguments = user.instanceArguments();
  arguments.insert(arguments.end(), {"--real-clock", "--duration", "600"});
  auto instance = user.run(arguments);
  std::string seen;
  ASSERT_TRUE(instance->waitForLine("listening for launch URLs at " + user.socket().string(), 60, &seen)) << seen;

  const std::string overlong = "vurnpoi://coord=117.29,31.87&n=" + std::string(9000, 'a');
  struct Case {
    std::string url;
    int status;
    std::string said;      // by the later process
    std::string instance;  // by the instance, once it took the link
  };
  const std::vector<Case> cases = {
      {placeURL("%E5%A4%A9%E5%AE%89%E9%97%A8"), 0, "", "showing the shared place \"天安门\""},
      {overlong, 1, "the running instance refused the URL", ""},
      {"vurnpoi://coord=abc", 1, "the running instance refused the URL", ""},
      {"http://example.com/", 1, "the running instance refused the URL", ""},
      {"vurnsv://pano=10011", 0, "", "opening street view at panorama 10011"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url.substr(0, 40));
    auto later = user.run({c.url});
    EXPECT_EQ(later->waitForExit(20), c.status) << "the later process ends at once";
    std::string said;
    if (!c.said.empty()) {
      EXPECT_TRUE(later->waitForLine(c.said, 5, &said)) << said;
    }
    if (!c.instance.empty()) {
      EXPECT_TRUE(instance->waitForLine(c.instance, 30, &seen)) << seen;
    }
  }

  // A second instance without a link runs beside it, without the socket.
  auto second = user.run({"--headless", "--duration", "1", "--sandbox", (user.sandbox() / "second").string()});
  std::string said;
  EXPECT_TRUE(second->waitForLine("not listening for launch URLs", &said)) << said;
  EXPECT_EQ(second->waitForExit(60), 0);

  // One without a link on the instance's own sandbox leaves it its files: it says so and ends.
  auto third = user.run({"--headless", "--duration", "1", "--sandbox", user.sandbox().string()});
  EXPECT_EQ(third->waitForExit(60), 1);
  EXPECT_TRUE(third->waitForLine("vurnmap: an instance already runs on the sandbox " + user.sandbox().string() +
                                     "; this one exits",
                                 5, &said))
      << said;

  // A link opened on the desktop: xdg-open starts the program of the desktop entry, which hands
  // the link over; the instance still holds the socket.
  ChildProcess install({"/bin/sh", "-c",
                        testsupport::asXdgUser(user.home(), "'" + std::string(VURN_SOURCE_DIR) +
                                                                "/scripts/install-desktop-entry' --exec '" + kProgram + "'")});
  ASSERT_EQ(install.waitForExit(60), 0);
  ChildProcess open({"/bin/sh", "-c", testsupport::asXdgUser(user.home(), "xdg-open '" + placeURL("B") + "'")});
  EXPECT_EQ(open.waitForExit(30), 0);
  EXPECT_TRUE(instance->waitForLine("showing the shared place \"B\"", 30, &seen)) << seen;
}

TEST(LaunchURLProcess, StartedWithALinkWhileNoneRunsTheProgramOpensItItself) {
  ProgramUser user;
  auto arguments = user.instanceArguments();
  arguments.insert(arguments.end(), {"--duration", "3", placeURL("C")});
  auto program = user.run(arguments);
  std::string seen;
  EXPECT_TRUE(program->waitForLine("showing the shared place \"C\"", 60, &seen)) << seen;
  ASSERT_EQ(program->waitForExit(60), 0);
  EXPECT_FALSE(fs::exists(user.socket())) << "the socket goes when the program ends";

  // The map stayed on the place: the archive written at the end holds its centre.
  const auto archive = readStartupArchive(user.sandbox() / "Documents" / "user" / "startup2.dat");
  ASSERT_TRUE(archive.has_value());
  const _ZGMapPoint place = CoordinateTransformer::coordinateToClientPoint({kLaunchPlaceLongitude, kLaunchPlaceLatitude});
  EXPECT_NEAR((*archive)["MAP1"]["pointX"].asInt(), place.x, 64);
  EXPECT_NEAR((*archive)["MAP1"]["pointY"].asInt(), place.y, 64);
}

// SIGTERM (a session's end, `kill`), SIGHUP (the terminal closed) and SIGINT (Ctrl-C) save the map
// position as a quit does; the program then dies of the signal, so its parent sees how it ended.
TEST(LaunchURLProcess, AStopSignalSavesTheMapWhereTheLinkPutIt) {
  ProgramUser user;
  const fs::path archivePath = user.sandbox() / "Documents" / "user" / "startup2.dat";
  const _ZGMapPoint place = CoordinateTransformer::coordinateToClientPoint({kLaunchPlaceLongitude, kLaunchPlaceLatitude});
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    fs::remove(archivePath);
    auto arguments = user.instanceArguments();
    arguments.insert(arguments.end(), {"--real-clock", "--duration", "600", placeURL("D")});
    auto program = user.run(arguments);
    std::string seen;
    ASSERT_TRUE(program->waitForLine("showing the shared place \"D\"", 60, &seen)) << seen;
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the map's move to the place ends
    const int status = program->stop(signal);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "wait status " << status;
    const auto archive = readStartupArchive(archivePath);
    ASSERT_TRUE(archive.has_value()) << "the map position was saved";
    EXPECT_NEAR((*archive)["MAP1"]["pointX"].asInt(), place.x, 64);
    EXPECT_NEAR((*archive)["MAP1"]["pointY"].asInt(), place.y, 64);
  }
}

}  // namespace
