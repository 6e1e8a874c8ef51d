// The updater and the light analytics kit against the real vurnmap-service on 127.0.0.1: the
// build's newer signed package installed from the update service, and uploads the report
// service deciphers, counts and answers with its configuration.
#include <gtest/gtest.h>

#include "openplatform/jsupdate/corvath_sdk_bundle.hpp"
#include "openplatform/jsupdate/js_update_manager.hpp"
#include "openplatform/lightstats/brq4xn.hpp"
#include "openplatform/lightstats/brq4xn_config.hpp"
#include "openplatform/lightstats/brq4xn_data_config.hpp"
#include "openplatform/lightstats/brq4xn_dispatcher.hpp"
#include "openplatform/lightstats/brq4xn_store.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/net/network_reachability.hpp"
#include "tests/support/service_process.hpp"

namespace {

// Runs the updater and the analytics kit against a service process of their own. Each test gets an
// emptied sandbox folder named after it, and settings point the kit's bundle folder, the update
// server and the report server at the test's package and service. The updater test works in direct
// calls, while the analytics test has to wait for several queues to drain before it reads the
// store.
class OpenPlatformServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::path(VURN_TEST_SANDBOX) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(root_);
    platform::Sandbox::setRoot(root_);
    // Comes after the new root is set, so that the standard defaults are not carried over from the
    // previous sandbox.
    platform::UserDefaults::resetStandardForTesting();
    auto& settings = platform::Settings::shared();
    settings.setOverrideForTesting(
        CorvathSdkBundle::kFolderSetting,
        (std::filesystem::path(VURN_OPENPLATFORM_PACKAGES) / "CorvathOpenApi_IOS_Bundle.bundle").string());
    settings.setOverrideForTesting(JsUpdateManager::kUpdateServerSetting, service_.address());
    settings.setOverrideForTesting(BRQ4XNDispatcher::kReportServerSetting, service_.address());
  }
  void TearDown() override {
    platform::Settings::shared().clearOverridesForTesting();
    platform::UserDefaults::resetStandardForTesting();
    platform::Sandbox::resetRoot();
  }

  std::filesystem::path root_;
  testsupport::ServiceProcess service_;
};

TEST_F(OpenPlatformServiceTest, UpdaterInstallsTheServicesNewerPackageSignedByThePlatform) {
  JsUpdateManager manager;
  ASSERT_TRUE(manager.loadBundleJsZip());
  EXPECT_EQ(manager.versionController().latestVersion(), "1");
  // True means a newer package was installed: the bundled one is version 1 and the service offers
  // 2. The same call returns false further down, once 2 is held.
  ASSERT_TRUE(manager.update(std::string(JsUpdateManager::kBusinessCode)));
  EXPECT_EQ(manager.versionController().latestVersion(), "2");
  EXPECT_EQ(manager.zipRequestPath(), service_.address() + "openplatform/packages/js_2.zip");
  const auto info = manager.versionController().getJsInfo();
  ASSERT_TRUE(info);
  EXPECT_TRUE(manager.verifyFolder(info->folder));
  EXPECT_EQ(info->files.front().filename(), "init.js");
  // Nothing newer now.
  EXPECT_FALSE(manager.update(std::string(JsUpdateManager::kBusinessCode)));
  // The hver=2 in the logged query is the version held after the install, so this line belongs to
  // the second check.
  EXPECT_TRUE(service_.process().waitForLine("pub/check_bizup?uin=0&qver=2.0.1&pf=2&hver=2&biz=107", 10));
}

TEST_F(OpenPlatformServiceTest, ReportServiceTakesUploadsAndSendsItsConfigurationToOlderClients) {
  // The configuration and its holder are static and outlive a test, so they are reset here and
  // again at the end; a leftover strategy of 5 would end the wait below at once.
  BRQ4XNConfig::getInstance().resetForTesting();
  BRQ4XNDataConfigHolder::resetForTesting();
  platform::Settings::shared().setOverrideForTesting(platform::kNetworkReachabilityStatusSetting, "wifi");
  auto dispatcher = std::make_shared<BRQ4XNDispatcher>();
  BRQ4XNEnv facts;
  facts.deviceid = "device-9";
  facts.app_version = "2.0";
  auto store = std::make_shared<BRQ4XNStore>(root_ / "Documents" / "corvath_analysis_qc.db", dispatcher, facts);
  {
    auto core = std::make_shared<BRQ4XNCore>(store, dispatcher, std::make_shared<BRQ4XNHelper>(facts));
    // The session event goes at once over Wi-Fi; it says the client holds no SDK configuration.
    core->touchSession(false);
    for (int i = 0; i < 40; ++i) core->trackCustomEvent("event", platform::Value::array({std::to_string(i)}));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The strategy changes only when the service's answer has been handled on another queue, so it
    // is polled, for at most 20 seconds.
    while (BRQ4XNConfig::getInstance().reportStrategy != 5 && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(BRQ4XNConfig::getInstance().reportStrategy, 5);
    // An empty synchronous task returns once the tasks queued before it have run, so the core is
    // released with its work done.
    core->taskQueue().sync([] {});
  }
  store->waitUntilIdle();
  dispatcher->queue().sync([] {});
  // The store is waited for twice, because answers handled on the dispatcher's queue can still
  // give it something to write.
  store->waitUntilIdle();
  EXPECT_TRUE(service_.process().waitForLine("kxconnectutil/sdk", 10));
  int stored = 0;
  // Each matching record adds 1, so the sum also catches a configuration that was stored twice.
  store->loadConfig([&](const BRQ4XNDataConfig& record) { stored += record.type == 1 && record.version == 1; });
  EXPECT_EQ(stored, 1);
  BRQ4XNConfig::getInstance().resetForTesting();
  BRQ4XNDataConfigHolder::resetForTesting();
}

}  // namespace
