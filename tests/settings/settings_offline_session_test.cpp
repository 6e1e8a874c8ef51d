// The session of docs/sessions/settings-offline.txt on the real main screen against the real
// vurnmap-service, its packages paced so that the download takes its time: the me tab shows the
// settings screen, the offline list downloads the sample city with its progress, pauses keeping
// the stored bytes, resumes from them and installs; the clear-cache page clears the map data
// cached while browsing; feedback reaches the service. What must be there is checked by table
// (the manager's record sampled while the session runs, the service's log and store, the files);
// the pictures show the look.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/account/account_screens.hpp"
#include "app/settings/settings_screens.hpp"
#include "app/shell/base_view_controller.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/timer.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/graphics/image.hpp"
#include "platform/shell/headless_runner.hpp"
#include "platform/shell/session_script.hpp"
#include "tests/app/shell/repeat_launch.hpp"
#include "tests/app/shell/settled_frames.hpp"
#include "tests/offline/offline_test_support.hpp"

using namespace platform;
namespace fs = std::filesystem;

namespace {

struct Sample {
  int32_t state;
  int32_t downloaded;
  int32_t total;
};

std::string readOfflineText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SettingsOfflineSession, DownloadsPausesResumesClearsACacheAndSendsFeedback) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  testsupport::TemporarySandbox sandbox;
  testsupport::TemporaryFolder feedback;
  offline_test::RunningService service({"--package-rate", "40000", "--feedback-dir", feedback.path().string()});
  shelltest::pointServersAt("http://127.0.0.1:" + std::to_string(service.port()) + "/");
  service.pointSettingsHere();
  auto& application = shelltest::prepareRepeatLaunch();
  // As the program's launch plugs them: the me tab's page leads to the settings.
  plugSettingsScreens();
  plugAccountScreens();
  auto app = std::make_shared<RIZarAppDelegate>(std::string(VURN_SOURCE_DIR) + "/resources/map/");
  app->setArchivePath(sandbox.root() / "startup2.dat");
  application.setDelegate(app);

  const auto offline = OfflineMapDataManager::defaultManager();
  const auto hefei = offline->searchCityWithName("hefeishi");
  ASSERT_NE(hefei, nullptr);
  ASSERT_EQ(hefei->curState(), OfflineCityStateNotDownloaded);
  std::vector<Sample> samples;
  auto sampler = Timer::scheduledTimer(0.05, true, [&](Timer&) {
    samples.push_back({hefei->curState(), hefei->downloadedSize(), hefei->totalSize()});
  });

  const std::string script = readOfflineText(fs::path(VURN_SOURCE_DIR) / "docs/sessions/settings-offline.txt");
  auto actions = parseSessionScript(script);
  ASSERT_TRUE(actions.ok()) << actions.error().description;
  const fs::path shots = sandbox.root() / "shots";
  fs::create_directories(shots);
  HeadlessRunner::Settings settings;
  settings.script = *actions;
  settings.snapshotFolder = shots;
  settings.manualClock = false;  // the paced download takes real time
  HeadlessRunner runner(settings);
  EXPECT_EQ(runner.run(), 0);
  sampler->invalidate();

  // The download: progress while downloading, a pause that kept its bytes, the end installed.
  const auto partway = [](const Sample& s) { return s.downloaded > 0 && s.total > 0 && s.downloaded < s.total; };
  EXPECT_TRUE(std::any_of(samples.begin(), samples.end(),
                          [&](const Sample& s) { return s.state == OfflineCityStateDownloading && partway(s); }))
      << "progress while downloading";
  EXPECT_TRUE(std::any_of(samples.begin(), samples.end(),
                          [&](const Sample& s) { return s.state == OfflineCityStatePaused && partway(s); }))
      << "paused with its bytes";
  EXPECT_EQ(hefei->curState(), OfflineCityStateInstalled);
  EXPECT_TRUE(hefei->isDataReadyForUse());
  bool resumedFromStoredBytes = false;
  for (const std::string& line : service.loggedLines()) {
    const auto at = line.find("hefeishi3.zip range bytes= ");
    if (at != std::string::npos && line.compare(at + 27, 2, "0-") != 0) resumedFromStoredBytes = true;
  }
  EXPECT_TRUE(resumedFromStoredBytes) << "the resume asked for the rest, not the whole package again";
  EXPECT_EQ(offline->calcCacheDataSize(), 0u) << "the map data cached while browsing was cleared";

  // Feedback: one record, the typed opinion in its eleventh field.
  std::vector<fs::path> records;
  for (const auto& entry : fs::directory_iterator(feedback.path())) records.push_back(entry.path());
  ASSERT_EQ(records.size(), 1u);
  const std::string record = readOfflineText(records[0]);
  EXPECT_EQ(record.rfind("VURNMap_Feedback|", 0), 0u) << record;
  EXPECT_NE(record.find("|路线规划很好用，希望增加更多城市|"), std::string::npos) << record;

  for (const char* name : {"settings-offline-01-settings.png", "settings-offline-03-downloading.png",
                           "settings-offline-04-paused.png", "settings-offline-05-installed.png",
                           "settings-offline-06-clear-cache.png", "settings-offline-10-thanks.png"}) {
    EXPECT_TRUE(Image::fromFile(shots / name)) << name;
  }
  application.setDelegate(nullptr);
  shelltest::clearServerOverrides();
  UserDefaults::resetStandardForTesting();
}

}  // namespace
