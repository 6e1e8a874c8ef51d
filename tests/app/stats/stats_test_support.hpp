#pragma once
// Shared pieces of the statistics tests: a fresh sandbox with its settings, a hand-driven clock
// in a fixed time zone, the real vurnmap-service on 127.0.0.1 over a data folder whose
// "stats/versions.json" a test writes, and finished connection items fed straight to a delegate.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/gv_connection_item.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/date_format.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/net/url_connection.hpp"
#include "tests/support/temporary_folder.hpp"

extern char** environ;

namespace stats_test {

namespace fs = std::filesystem;

inline std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
inline void writeText(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(platform::writeFileAtomically(path, text).ok());
}

// A sandbox, fresh settings and a hand-driven clock at a given local time in Asia/Shanghai.
class StatsEnvironment {
 public:
  // Tests that talk to the service keep the system clock, so that waiting times out.
  explicit StatsEnvironment(bool manualClock = true) {
    platform::UserDefaults::resetStandardForTesting();
    platform::setTimeZoneOverrideForTesting("Asia/Shanghai");
    clock_ = std::make_shared<platform::ManualClock>(localTime("2013-12-13 08:30:00"));
    if (manualClock) platform::Clock::setCurrent(clock_);
  }
  ~StatsEnvironment() {
    platform::Clock::setCurrent(nullptr);
    platform::setTimeZoneOverrideForTesting(std::nullopt);
    platform::Settings::shared().setOverrideForTesting("StatisticsServer", platform::Value());
    platform::UserDefaults::resetStandardForTesting();
  }
  static double localTime(std::string_view text) {
    return platform::parseDate(text, "yyyy-MM-dd HH:mm:ss")->secondsSince1970;
  }
  platform::ManualClock& clock() { return *clock_; }
  void setLocalTime(std::string_view text) { clock_->setWallTime(localTime(text)); }
  fs::path folder() const { return folder_.path(); }

 private:
  testsupport::TemporarySandbox sandbox_;
  testsupport::TemporaryFolder folder_;
  std::shared_ptr<platform::ManualClock> clock_;
};

// A finished item of a command with a reply body, as the pool hands it to its delegate.
inline std::shared_ptr<GVConnectionItem> finishedItem(int32_t cmd, const std::vector<char>& body) {
  auto item = GVConnectionItem::itemWithCmd(cmd, "http://127.0.0.1:1/", nullptr, {});
  item->setStatusCode(200);
  item->setResponseData(platform::Data(body.begin(), body.end()));
  return item;
}

// vurnmap-service with --port 0 over the sample city and a "stats/versions.json" of the test's;
// SIGTERM when destroyed.
class RunningService {
 public:
  explicit RunningService(std::string_view versionsJson = "{}") {
    fs::create_directories(data_.path() / "stats");
    fs::create_symlink(fs::path(VURN_SOURCE_DIR) / "resources/map/data", data_.path() / "data");
    setVersions(versionsJson);
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> arguments = {VURN_SERVICE_PROGRAM, "--port",      "0", "--speech-port", "0",
                                          "--data",             data_.path().string(), "--stats-log", logPath().string()};
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, VURN_SERVICE_PROGRAM, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    output_ = out[0];
    std::string first;
    char c;
    pollfd p{output_, POLLIN, 0};
    while (poll(&p, 1, 20000) > 0 && read(output_, &c, 1) == 1 && c != '\n') first += c;
    EXPECT_EQ(first.rfind("listening on 127.0.0.1:", 0), 0u) << first;
    port_ = std::atoi(first.c_str() + first.rfind(':') + 1);
  }
  ~RunningService() {
    platform::URLConnection::closeIdleConnections();
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    close(output_);
  }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  void pointSettingsHere() const {
    platform::Settings::shared().setOverrideForTesting("StatisticsServer", platform::Value(address()));
  }
  void setVersions(std::string_view json) const { writeText(data_.path() / "stats/versions.json", json); }
  fs::path logPath() const { return data_.path() / "statistics.log"; }

 private:
  testsupport::TemporaryFolder data_;
  pid_t pid_ = -1;
  int output_ = -1;
  int port_ = 0;
};

inline bool runUntil(const std::function<bool()>& done, double seconds = 10) {
  return platform::RunLoop::main().runUntil(done, seconds);
}

}  // namespace stats_test
