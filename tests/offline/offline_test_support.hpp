#pragma once
// Shared pieces of the offline-map tests: a manager over a fresh folder, a delegate that records
// the manager's reports, the packages the build makes, and the real vurnmap-service on 127.0.0.1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/net/url_connection.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temporary_folder.hpp"

namespace offline_test {

namespace fs = std::filesystem;

inline fs::path packagesRoot() { return fs::path(VURN_OFFLINE_BUILD_DIR) / "packages"; }
// The map configuration that names the packaged cities by their spellings.
inline fs::path offlineMapConfig() { return fs::path(VURN_OFFLINE_BUILD_DIR) / "data/v2/mapconfig.dat"; }

inline std::vector<uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
inline void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// The bytes of one entry of a package, as the real unzip reads them.
inline std::vector<uint8_t> unzippedEntry(const fs::path& zip, const std::string& entry) {
  testsupport::TemporaryFolder folder;
  const std::string command = "unzip -qq -o '" + zip.string() + "' '" + entry + "' -d '" + folder.path().string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return readBytes(folder.path() / entry);
}

// The folders of one manager: downloads, the engine's map data, the user's files.
class OfflineFolders {
 public:
  OfflineFolders() {
    for (const char* name : {"download", "data/v2", "user"}) fs::create_directories(root_.path() / name);
    platform::UserDefaults::resetStandardForTesting();
  }
  ~OfflineFolders() { platform::UserDefaults::resetStandardForTesting(); }
  OfflineMapDataManager::Paths paths() const {
    return {(root_.path() / "download").string(), (root_.path() / "data/v2").string(), (root_.path() / "user").string()};
  }
  fs::path root() const { return root_.path(); }
  fs::path download() const { return root_.path() / "download"; }
  fs::path mapData() const { return root_.path() / "data/v2"; }
  fs::path user() const { return root_.path() / "user"; }

 private:
  testsupport::TemporarySandbox sandbox_;
  testsupport::TemporaryFolder root_;
};

// What the manager told its delegate, in order.
class RecordingDelegate : public OfflineDownloadDelegate {
 public:
  void onStartReceive(const std::shared_ptr<CityData>&) override { events.push_back("start"); }
  void onReceiveData(const std::shared_ptr<CityData>& city, platform::ByteView data) override {
    if (onData) onData(city, data.size());
  }
  void onFinishedReceive(const OfflineFinishedSender& sender, int32_t) override {
    events.push_back("finished");
    finished = true;
  }
  void onReceiveError(const std::shared_ptr<CityData>&, const std::optional<platform::Error>& error) override {
    events.push_back("error");
    failed = true;
    lastError = error;
  }
  void refreshUI(const std::shared_ptr<CityData>&) override { events.push_back("refresh"); }

  std::vector<std::string> events;
  bool finished = false;
  bool failed = false;
  std::optional<platform::Error> lastError;
  std::function<void(const std::shared_ptr<CityData>&, size_t)> onData;
};

// vurnmap-service with --port 0 and its package host on a free port; SIGTERM when destroyed.
class RunningService {
 public:
  explicit RunningService(std::vector<std::string> extra = {}) : process_(arguments(settingsEnv(), std::move(extra))) {
    const std::string first = process_.readNextLine();
    EXPECT_EQ(first.rfind("listening on 127.0.0.1:", 0), 0u) << first;
    port_ = testsupport::portAtEnd(first);
    std::ifstream settings(settingsEnv());
    for (std::string line; std::getline(settings, line);) {
      if (line.starts_with("VURN_SETTING_OfflinePackageServer=")) {
        packagePort_ = testsupport::portAtEnd(line.substr(0, line.size() - 1));
      }
    }
  }
  ~RunningService() {
    // A connection kept alive would hold the service's stop up.
    platform::URLConnection::closeIdleConnections();
    process_.stop();
  }
  int port() const { return port_; }
  int packagePort() const { return packagePort_; }
  // Points the app's server settings at this service.
  void pointSettingsHere() const {
    auto& settings = platform::Settings::shared();
    const std::string packages = "http://127.0.0.1:" + std::to_string(packagePort_) + "/";
    settings.setOverrideForTesting("OfflinePackageServer", platform::Value(packages));
    settings.setOverrideForTesting("OfflinePackageMirrorServer", platform::Value(packages));
    settings.setOverrideForTesting("OfflineConfigServer",
                                   platform::Value("http://127.0.0.1:" + std::to_string(port_) + "/"));
  }
  // The request lines logged so far.
  std::vector<std::string> loggedLines() {
    std::string line;
    while (!(line = process_.readLine(50)).empty()) lines_.push_back(line);
    return lines_;
  }

 private:
  fs::path settingsEnv() const { return settingsFolder_.path() / "service.env"; }
  // The package host's port is named by the settings it writes.
  static std::vector<std::string> arguments(const fs::path& settingsEnv, std::vector<std::string> extra) {
    std::vector<std::string> arguments = {VURN_SERVICE_PROGRAM, "--port", "0", "--speech-port", "0", "--settings-env",
                                          settingsEnv.string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
  }

  testsupport::TemporaryFolder settingsFolder_;
  testsupport::ChildProcess process_;
  int port_ = 0;
  int packagePort_ = 0;
  std::vector<std::string> lines_;
};

}  // namespace offline_test
