#pragma once
// Shared pieces of the statistics tests: a fresh sandbox with its settings, a hand-driven clock
// in a fixed time zone, the real vurnmap-service on 127.0.0.1 over a data folder whose
// "stats/versions.json" a test writes, and finished connection items fed straight to a delegate.
#include <gtest/gtest.h>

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
#include "tests/support/child_process.hpp"
#include "tests/support/temporary_folder.hpp"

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
  explicit RunningService(std::string_view versionsJson = "{}") : process_(arguments(prepared(data_, versionsJson))) {
    const std::string first = process_.readNextLine();
    EXPECT_EQ(first.rfind("listening on 127.0.0.1:", 0), 0u) << first;
    port_ = testsupport::portAtEnd(first);
  }
  ~RunningService() {
    platform::URLConnection::closeIdleConnections();
    process_.stop();
  }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  void pointSettingsHere() const {
    platform::Settings::shared().setOverrideForTesting("StatisticsServer", platform::Value(address()));
  }
  void setVersions(std::string_view json) const { writeText(data_.path() / "stats/versions.json", json); }
  fs::path logPath() const { return data_.path() / "statistics.log"; }

 private:
  // Fills the data folder before the service starts over it.
  static const fs::path& prepared(const testsupport::TemporaryFolder& data, std::string_view versionsJson) {
    fs::create_directories(data.path() / "stats");
    fs::create_symlink(fs::path(VURN_SOURCE_DIR) / "resources/map/data", data.path() / "data");
    writeText(data.path() / "stats/versions.json", versionsJson);
    return data.path();
  }
  static std::vector<std::string> arguments(const fs::path& data) {
    return {VURN_SERVICE_PROGRAM, "--port",           "0",          "--speech-port",
            "0",                  "--data",           data.string(), "--stats-log",
            (data / "statistics.log").string()};
  }

  testsupport::TemporaryFolder data_;
  testsupport::ChildProcess process_;
  int port_ = 0;
};

inline bool runUntil(const std::function<bool()>& done, double seconds = 10) {
  return platform::RunLoop::main().runUntil(done, seconds);
}

}  // namespace stats_test
