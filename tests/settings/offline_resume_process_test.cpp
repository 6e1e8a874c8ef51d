// A download started from the offline city list survives a kill of the program: the next start
// finds the city paused with the bytes already stored, and resuming from the list asks the
// package host for the rest only and installs a package whose files are those of the package the
// host serves, byte for byte.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "core/gv_file_manager.hpp"
#include "core/server_addresses.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/sandbox.hpp"
#include "tests/offline/offline_test_support.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/required_tool.hpp"
#include "tests/support/temporary_folder.hpp"
#include "tests/support/version_launched_before.hpp"
#include "tests/support/xdg_user.hpp"

namespace fs = std::filesystem;
using testsupport::ChildProcess;
using testsupport::ChildOptions;

namespace {

// The me tab, its "离线地图" row, then the download button of the map's city on top; each tap
// once the screen before it shows (the real clock runs on while a loaded machine draws).
constexpr const char* kStartDownload =
    "1.0 tap 280 545\n1.1 wait-for 30 收藏夹\n2.0 tap 160 296\n2.1 wait-for 30 合肥\n3.0 tap 282 162\n";
// The same, the button now resuming, then the run ends a second after the city shows installed.
constexpr const char* kResume =
    "1.0 tap 280 545\n1.1 wait-for 30 收藏夹\n2.0 tap 160 296\n2.1 wait-for 30 合肥\n"
    "3.0 snapshot resumed-list.png\n3.5 tap 282 162\n3.6 wait-for 50 已安装\n";

// The size of the sample city's partial package in the download folder, 0 while there is none.
uintmax_t partialBytes(const fs::path& downloads) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(downloads, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.find("hefeishi") != std::string::npos && it->is_regular_file(error)) return it->file_size(error);
  }
  return 0;
}

std::vector<std::string> zipEntries(const fs::path& zip) {
  testsupport::TemporaryFolder folder;
  const fs::path list = folder.path() / "list.txt";
  const std::string command = "unzip -Z1 '" + zip.string() + "' > '" + list.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<std::string> entries;
  std::ifstream in(list);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() != '/') entries.push_back(line);
  }
  return entries;
}

TEST(OfflineResumeProcess, AKilledDownloadComesBackPausedAndResumesToTheSamePackage) {
  VURN_REQUIRE_TOOL(std::system("command -v unzip >/dev/null 2>&1") == 0, "unzip");
  testsupport::TemporaryFolder folder;
  const fs::path sandbox = folder.path() / "sandbox";
  const fs::path home = folder.path() / "home";
  fs::create_directories(home / "run");
  fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
  testsupport::markVersionLaunchedBefore(sandbox);
  {
    platform::UserDefaults defaults = testsupport::sandboxUserDefaults(sandbox);
    defaults.setBool("KKeyZoomSliderIntro", true);  // the zoom slider's guide was seen
    defaults.synchronize();
  }
  // The folders the program uses in that sandbox.
  platform::Sandbox::setRoot(sandbox);
  const auto files = GVFileManager::defaultManager();
  const fs::path downloads = files->downloadDirectory();
  const fs::path mapData = files->versionDirectory();
  const OfflineMapDataManager::Paths paths{files->downloadDirectory(), files->versionDirectory(), files->userDirectory()};
  platform::Sandbox::resetRoot();
  // A pace slow enough that the kill comes partway.
  offline_test::RunningService service({"--package-rate", "20000"});
  std::vector<std::string> environment = testsupport::xdgUserEnvironment(home);
  for (const std::string_view key : kServerAddressSettings) {
    const bool packages = key == kOfflinePackageServerSetting || key == kOfflinePackageMirrorServerSetting;
    environment.push_back("VURN_SETTING_" + std::string(key) + "=http://127.0.0.1:" +
                          std::to_string(packages ? service.packagePort() : service.port()) + "/");
  }
  environment.push_back("LSAN_OPTIONS=suppressions=" + std::string(VURN_SOURCE_DIR) + "/tests/platform/shell/lsan.supp");
  // Without a duration the run ends a second after its script.
  const auto run = [&](const char* script, const char* name, std::optional<std::string> duration) {
    const fs::path file = folder.path() / name;
    std::ofstream(file) << script;
    std::vector<std::string> command{VURNMAP_PROGRAM, "--headless", "--real-clock", "--sandbox", sandbox.string(),
                                     "--snapshot", (folder.path() / "end.png").string(), "--script", file.string()};
    if (duration) command.insert(command.end(), {"--duration", *duration});
    return std::make_unique<ChildProcess>(command, ChildOptions{environment, true});
  };

  // Killed while the package arrives.
  {
    auto first = run(kStartDownload, "start.txt", "60");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (partialBytes(downloads) < 40000 && first->alive() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GE(partialBytes(downloads), 40000u) << "the download started from the list";
    first->stop(SIGKILL);
  }
  const uintmax_t stored = partialBytes(downloads);
  const uintmax_t whole = fs::file_size(offline_test::packagesRoot() / "hefeishi3.zip");
  ASSERT_LT(stored, whole) << "killed partway";

  // What the next start finds: the city paused with the bytes stored.
  {
    OfflineMapDataManager manager(paths);
    manager.restoreAllTask();
    const auto hefei = manager.searchCityWithName("hefeishi");
    ASSERT_NE(hefei, nullptr);
    EXPECT_EQ(hefei->curState(), OfflineCityStatePaused);
    EXPECT_EQ(uintmax_t(hefei->downloadedSize()), stored) << "the progress shown is what was kept";
  }

  // Resumed from the list: the rest only, then installed.
  auto second = run(kResume, "resume.txt", std::nullopt);
  EXPECT_EQ(second->waitForExit(60), 0);
  bool askedForTheRest = false;
  for (const std::string& line : service.loggedLines()) {
    if (line.find("hefeishi3.zip range bytes= " + std::to_string(stored) + "-") != std::string::npos) askedForTheRest = true;
  }
  EXPECT_TRUE(askedForTheRest) << "resumed at byte " << stored;
  const fs::path package = offline_test::packagesRoot() / "hefeishi3.zip";
  const auto entries = zipEntries(package);
  ASSERT_FALSE(entries.empty());
  for (const std::string& entry : entries) {
    const fs::path installed = mapData / fs::path(entry).filename();
    ASSERT_TRUE(fs::exists(installed)) << installed;
    EXPECT_EQ(offline_test::readBytes(installed), offline_test::unzippedEntry(package, entry)) << entry;
  }
  EXPECT_EQ(partialBytes(downloads), 0u) << "no partial package is left";
}

}  // namespace
