// A real gpsd, fed an NMEA log by gpsfake on a loopback port of its own, reaches the delegate.
// gpsfake runs gpsd with -N and its control socket in TMPDIR, which the test points at its own
// folder, so the system's gpsd (if any) is never touched. Both run in a process group of their
// own that the test ends.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fcntl.h>

#include <fstream>
#include <set>
#include <thread>

#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/location/location_manager.hpp"
#include "tests/platform/location/loopback_port.hpp"
#include "tests/platform/location/recording_delegate.hpp"
#include "tests/platform/location/track_text.hpp"
#include "tests/support/temporary_folder.hpp"

extern char** environ;

namespace platform {
namespace {

constexpr int kEpochs = 40;
constexpr double kKnots = 1852.0 / 3600.0;

struct Epoch {
  double latitude, longitude, knots, course;
};

Epoch epoch(int i) { return {31.86 + 0.0001 * i, 117.27 + 0.0002 * i, 10.0 + i, 60.0 + i}; }

std::string angle(double degrees, int degreeDigits) {
  const int whole = static_cast<int>(degrees);
  char text[32];
  std::snprintf(text, sizeof text, "%0*d%07.4f", degreeDigits, whole, (degrees - whole) * 60);
  return text;
}

std::string driveLog() {
  std::string log;
  for (int i = 0; i < kEpochs; ++i) {
    const Epoch e = epoch(i);
    char body[160];
    std::snprintf(body, sizeof body, "GPRMC,0800%02d.00,A,%s,N,%s,E,%.1f,%.1f,130514,,,A", i, angle(e.latitude, 2).c_str(),
                  angle(e.longitude, 3).c_str(), e.knots, e.course);
    log += testsupport::nmea(body);
  }
  return log;
}

bool listening(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// gpsfake and the gpsd it starts, in a process group of their own, ended with the test.
class GpsFake {
 public:
  GpsFake(const std::filesystem::path& log, const std::filesystem::path& folder, int port) {
    std::vector<std::string> environment{"TMPDIR=" + folder.string()};
    for (char** e = environ; *e; ++e) {
      if (std::string_view(*e).rfind("TMPDIR=", 0) != 0) environment.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string portText = std::to_string(port);
    const std::string logText = log.string();
    const char* argv[] = {"gpsfake", "-1", "-q", "-c", "0.2", "-P", portText.c_str(), logText.c_str(), nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, (folder / "gpsfake.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    if (posix_spawnp(&pid_, "gpsfake", &files, &attributes, const_cast<char**>(argv), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
  }
  ~GpsFake() { stop(); }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (i == 99) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
      }
    }
    // gpsd may outlive gpsfake by a moment; it is in the same group.
    ::kill(-pid_, SIGKILL);
    pid_ = -1;
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

TEST(GpsdSource, ARealDaemonFedByGpsfakeReachesTheDelegateWithTheLogsFixes) {
  testsupport::TemporaryFolder folder;
  const auto log = folder / "drive.nmea";
  std::ofstream(log, std::ios::binary) << driveLog();
  const int port = testsupport::unusedLoopbackPort();
  Settings::shared().setOverrideForTesting(kLocationGpsdPortSetting, port);
  Settings::shared().setOverrideForTesting(kLocationGpsdHostSetting, "127.0.0.1");

  GpsFake gpsfake(log, folder.path(), port);
  ASSERT_TRUE(gpsfake.started()) << "gpsfake (Debian gpsd-clients) must be installed";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!listening(port) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(listening(port)) << "gpsd did not listen on 127.0.0.1:" << port;

  LocationManager::setSourceOverride(*parseLocationSourceChoice("gpsd"));
  auto delegate = std::make_shared<testsupport::RecordingLocationDelegate>();
  auto manager = LocationManager::create();
  manager->setDelegate(delegate);
  manager->setHeadingFilter(kHeadingFilterNone);
  manager->startUpdatingLocation();
  manager->startUpdatingHeading();
  EXPECT_EQ(manager->sourceDescription(), "gpsd at 127.0.0.1:" + std::to_string(port));

  // gpsd may swallow the first sentences while it recognises the device; the last one always comes.
  const Epoch last = epoch(kEpochs - 1);
  const bool sawLast = RunLoop::main().runUntil(
      [&] {
        return !delegate->locations.empty() &&
               std::abs(delegate->locations.back().coordinate().latitude - last.latitude) < 1e-7;
      },
      30);
  EXPECT_TRUE(sawLast) << delegate->locations.size() << " fixes";

  std::set<int> epochsSeen;
  double lastTime = 0;
  for (const Location& fix : delegate->locations) {
    const int i = static_cast<int>(std::lround((fix.coordinate().latitude - 31.86) / 0.0001));
    ASSERT_TRUE(i >= 0 && i < kEpochs) << fix.coordinate().latitude;
    const Epoch e = epoch(i);
    SCOPED_TRACE(i);
    EXPECT_NEAR(fix.coordinate().latitude, e.latitude, 1e-7);
    EXPECT_NEAR(fix.coordinate().longitude, e.longitude, 1e-7);
    EXPECT_NEAR(fix.course(), e.course, 1e-3);
    EXPECT_NEAR(fix.speed(), e.knots * kKnots, 2e-3);
    EXPECT_GT(fix.horizontalAccuracy(), 0);
    EXPECT_GE(fix.timestamp().timeIntervalSince1970(), lastTime);
    lastTime = fix.timestamp().timeIntervalSince1970();
    epochsSeen.insert(i);
  }
  EXPECT_GE(epochsSeen.size(), 10u) << "most of the log arrives one fix at a time";
  ASSERT_FALSE(delegate->headings.empty());
  EXPECT_NEAR(delegate->headings.back().magneticHeading, last.course, 1e-3) << "the course stands in for the heading";

  // The daemon going away reaches the delegate as a failure; stopping right then is safe.
  delegate->onError = [&](const Error&) {
    manager->stopUpdatingLocation();
    manager->stopUpdatingHeading();
  };
  gpsfake.stop();
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return !delegate->errors.empty(); }, 30));
  if (!delegate->errors.empty()) {
    EXPECT_EQ(delegate->errors[0].code, LocationErrorLocationUnknown);
  }
  RunLoop::main().runUntilIdle();
  EXPECT_TRUE(manager->sourceDescription().empty());

  manager->stopUpdatingLocation();
  manager->stopUpdatingHeading();
  LocationManager::setSourceOverride(std::nullopt);
  Settings::shared().clearOverridesForTesting();
  RunLoop::main().runUntilIdle();
}

}  // namespace
}  // namespace platform
