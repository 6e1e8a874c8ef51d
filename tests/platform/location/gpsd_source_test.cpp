// A real gpsd, fed an NMEA log on a loopback port of its own, reaches the delegate.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <string_view>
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

constexpr double kFirstLatitude = 31.86, kLatitudeStep = 0.0001;

Epoch epoch(int i) { return {kFirstLatitude + kLatitudeStep * i, 117.27 + 0.0002 * i, 10.0 + i, 60.0 + i}; }
// The epoch a fix comes from, by its latitude.
int epochOf(const Location& fix) {
  return static_cast<int>(std::lround((fix.coordinate().latitude - kFirstLatitude) / kLatitudeStep));
}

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

// A real gpsd reading a pseudo-terminal that the test feeds with the log, a sentence every 0.2 s
// and round again, until it ends. The device is named on gpsd's command line and opened at once
// (-n): gpsfake adds its device through the control socket as soon as the socket file exists,
// and when gpsd has bound the socket but not yet listened, the add is lost without a word and the
// daemon runs with no device at all. gpsd runs in a process group of its own, its control socket
// and shared-memory key its own, so the system's gpsd (if any) is never touched.
class FedGpsd {
 public:
  FedGpsd(std::string log, const std::filesystem::path& folder, int port) : log_(std::move(log)) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const std::string device = ::ptsname(master_);
    // The terminal side stays open here in raw mode: no echo back into the feed, no line editing.
    slave_ = ::open(device.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ < 0) return;
    termios raw{};
    ::tcgetattr(slave_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave_, TCSANOW, &raw);
    ::fchmod(slave_, 0666);  // gpsd drops its privileges and may open the device again later

    const std::string portText = std::to_string(port);
    const std::string control = (folder / "gpsd.sock").string();
    const char* argv[] = {"gpsd", "-N", "-n", "-b", "-S", portText.c_str(), "-F", control.c_str(), device.c_str(), nullptr};
    std::vector<std::string> environment{"GPSD_SHM_KEY=" + std::to_string(0x47700000 + port)};
    for (char** e = environ; *e; ++e) {
      if (std::string_view(*e).rfind("GPSD_SHM_KEY=", 0) != 0) environment.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, (folder / "gpsd.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    if (posix_spawnp(&pid_, "gpsd", &files, &attributes, const_cast<char**>(argv), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (pid_ > 0) feeder_ = std::thread([this] { feed(); });
  }
  ~FedGpsd() {
    stop();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  // Ends gpsd (its clients see the daemon go) and the feed.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (feeder_.joinable()) feeder_.join();
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  bool started() const { return pid_ > 0; }

 private:
  void feed() {
    std::unique_lock lock(mutex_);
    for (size_t at = 0; !stopping_;) {
      const size_t end = std::min(log_.find('\n', at), log_.size() - 1);
      const std::string_view sentence(log_.data() + at, end - at + 1);
      lock.unlock();
      for (size_t sent = 0; sent < sentence.size();) {
        const ssize_t n = ::write(master_, sentence.data() + sent, sentence.size() - sent);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      lock.lock();
      at = end + 1 < log_.size() ? end + 1 : 0;
      wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stopping_; });
    }
  }

  const std::string log_;
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  std::thread feeder_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
};

TEST(GpsdSource, ARealDaemonFedTheLogReachesTheDelegateWithItsFixes) {
  testsupport::TemporaryFolder folder;
  const int port = testsupport::unusedLoopbackPort();
  Settings::shared().setOverrideForTesting(kLocationGpsdPortSetting, port);
  Settings::shared().setOverrideForTesting(kLocationGpsdHostSetting, "127.0.0.1");

  FedGpsd gpsd(driveLog(), folder.path(), port);
  ASSERT_TRUE(gpsd.started()) << "gpsd (Debian gpsd) must be installed";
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

  // gpsd may swallow the first sentences while it recognises the device, and a client that joins
  // late sees the end of a pass only: wait for a pass of at least ten fixes up to the log's last
  // (the fixes since the log last began again).
  const Epoch last = epoch(kEpochs - 1);
  const auto passStart = [&] {
    size_t start = 0;
    for (size_t k = 1; k < delegate->locations.size(); ++k) {
      if (epochOf(delegate->locations[k]) < epochOf(delegate->locations[k - 1])) start = k;
    }
    return start;
  };
  const bool sawPass = RunLoop::main().runUntil(
      [&] {
        return !delegate->locations.empty() && epochOf(delegate->locations.back()) == kEpochs - 1 &&
               delegate->locations.size() - passStart() >= 10;
      },
      30);
  EXPECT_TRUE(sawPass) << delegate->locations.size() << " fixes; gpsd said:\n"
                       << [&] {
                            std::ifstream in(folder / "gpsd.log");
                            return std::string(std::istreambuf_iterator<char>(in), {});
                          }();

  std::set<int> epochsSeen;
  double lastTime = 0;
  for (size_t k = passStart(); k < delegate->locations.size(); ++k) {
    const Location& fix = delegate->locations[k];
    const int i = epochOf(fix);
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
  gpsd.stop();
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
