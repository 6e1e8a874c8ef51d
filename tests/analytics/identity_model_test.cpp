// The identity model across runs, and the facts that are never collected.
#include <gtest/gtest.h>

#include <regex>

#include "analytics/ana_bundle_util.hpp"
#include "analytics/ana_device_util.hpp"
#include "analytics/ana_model.hpp"
#include "analytics/ana_network_util.hpp"
#include "platform/net/network_reachability.hpp"
#include "tests/analytics/analytics_test_support.hpp"

namespace {

// Plays several runs of the app in one process and one sandbox: what a test finds after newRun can
// only come from the stored defaults, as after a real restart.
class IdentityModelTest : public anatest::SandboxTest {
 protected:
  // The order matters: the defaults are written out first, because dropping them unsaved would
  // lose what the run stored. A model pointer from before is stale afterwards and has to be
  // fetched again.
  void newRun() {
    platform::UserDefaults::standard().synchronize();
    AnaModel::resetForTesting();
    platform::UserDefaults::resetStandardForTesting();
  }
  void TearDown() override {
    // The forced link state is shared by the process and would otherwise reach into later tests.
    platform::NetworkReachability::setForcedStatus(std::nullopt);
    anatest::SandboxTest::TearDown();
  }
};

TEST_F(IdentityModelTest, FirstRunAndNewBuildAreToldOnceAndTheInstallIdStays) {
  auto model = AnaModel::getDefualtAnaModel();
  model->initCollectData();
  AnaModelFields f = model->snapshot();
  EXPECT_TRUE(f.isnew);
  EXPECT_TRUE(f.isNewWithVer) << "the very first run is a new build too";
  EXPECT_TRUE(f.collectDataInited);
  const std::string udid = model->getOpenUdid();
  // The form of a random UUID in capitals: the third group starts with the version, 4, and the
  // fourth with 8, 9, A or B.
  EXPECT_TRUE(std::regex_match(udid, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")));
  // Without the saved hash the next run would have nothing to compare with and could not be told
  // from a new build.
  model->saveVersionHash(f.versionuuid);  // what the background step does

  // Turned off by hand, so that a second collection which ran in full would show itself by setting
  // it to true again.
  model->update([](AnaModelFields& fields) { fields.isnew = false; });
  model->initCollectData();
  EXPECT_FALSE(model->snapshot().isnew) << "a second collection in one run changes nothing";

  newRun();
  model = AnaModel::getDefualtAnaModel();
  model->initCollectData();
  f = model->snapshot();
  EXPECT_FALSE(f.isnew);
  EXPECT_FALSE(f.isNewWithVer);
  EXPECT_FALSE(model->isVersionChanged());
  EXPECT_EQ(model->getOpenUdid(), udid);

  newRun();
  // Has to stand between newRun, which replaces the defaults object, and the creation of the
  // model. The 1 differs from the hash of the present build, so the build counts as new.
  platform::UserDefaults::standard().setDouble(AnaModel::kVersionHashKey, 1);  // as a previous build left it
  model = AnaModel::getDefualtAnaModel();
  model->initCollectData();
  EXPECT_TRUE(model->snapshot().isNewWithVer);
}

TEST_F(IdentityModelTest, CreationTakesTheBundleAndTheSystem) {
  const AnaModelFields f = AnaModel::getDefualtAnaModel()->snapshot();
  EXPECT_EQ(f.platformId, 2);
  EXPECT_EQ(f.sdkId, "corvath.mkx.analytics");
  EXPECT_EQ(f.sdkVersion, "1.6.3");
  // The app key wins when there is one, then the bundle id, then an empty string.
  EXPECT_EQ(f.appId, AnaBundleUtil::getHmwAppKey().value_or(AnaBundleUtil::getBundleId().value_or("")));
  EXPECT_EQ(f.bundleId, AnaBundleUtil::getBundleId().value_or(""));
  EXPECT_EQ(f.executeable, "vurnmap") << "the app's executable, as the bundle names it";
  EXPECT_EQ(f.vop, "10000");
  EXPECT_EQ(f.gatewayIP, "unknown");
  EXPECT_EQ(f.hardwareOs, AnaDeviceUtil::model() + ";" + AnaDeviceUtil::getOSName() + AnaDeviceUtil::getOSVersion());
  EXPECT_FLOAT_EQ(f.osVerFloat, 7.0f);
  // The hash covers the app version, the build and the SDK version, so a change in one of them is
  // meant to mark a new build.
  EXPECT_EQ(f.versionuuid, AnaModel::versionHashOf(f.appVersion, f.appVerbuild, "1.6.3"));
  EXPECT_EQ(AnaModel::getDefualtAnaModel()->getIntUin(), 10000u);
}

TEST_F(IdentityModelTest, NetworkAnswersFollowTheLinkAndHardwareIdsAreNeverCollected) {
  struct Case {
    platform::NetworkStatus status;
    const char* apn;
    bool available;
  };
  // The access point name is a fixed word for each kind of link; cellular answers "WLAN", and
  // without a link the answer is "unknown".
  for (const Case& c : std::vector<Case>{{platform::ReachableViaWiFi, "WiFi", true},
                                          {platform::ReachableViaWWAN, "WLAN", true},
                                          {platform::NotReachable, "unknown", false}}) {
    platform::NetworkReachability::setForcedStatus(c.status);
    EXPECT_EQ(AnaNetworkUtil::getAPN(), c.apn);
    EXPECT_EQ(AnaNetworkUtil::networkAvaliable(), c.available);
    EXPECT_EQ(AnaNetworkUtil::getIMSI(), "");
  }
  EXPECT_FALSE(AnaNetworkUtil::localWiFiMac());
  // Each value has its own form of "not collected": an empty optional, 0, -1 or the all-zero
  // address.
  EXPECT_EQ(AnaNetworkUtil::getWifiMacAddress(), 0);
  EXPECT_FALSE(AnaModel::getDefualtAnaModel()->getUdidVendor());
  EXPECT_EQ(AnaDeviceUtil::getCpuType(), -1);
  EXPECT_FALSE(AnaDeviceUtil::getCpuTypeStr());
  EXPECT_EQ(AnaNetworkUtil::getDNSServerIP(), "0.0.0.0");
  // Takes a whole URL and cuts out the host itself; a numeric host comes back unchanged.
  EXPECT_EQ(AnaNetworkUtil::ipForHost("http://127.0.0.1:9/x"), "127.0.0.1");
  EXPECT_FALSE(AnaNetworkUtil::ipForHost(""));
  // User, port, path and query are dropped, while the capital letter of the host is kept.
  EXPECT_EQ(AnaNetworkUtil::hostOfURL("https://user@Example.com:8443/a?b"), "Example.com");
}

TEST_F(IdentityModelTest, DocumentPathsInTheSystemAreToldApart) {
  EXPECT_FALSE(AnaBundleUtil::isDocPathInSys(std::nullopt));
  EXPECT_TRUE(AnaBundleUtil::isDocPathInSys("/private/var/mobile/Applications/X"));
  // The same folder with /private in front gives true above, so the start of the path decides, not
  // merely what it contains.
  EXPECT_FALSE(AnaBundleUtil::isDocPathInSys("/var/mobile/Applications/X/Documents"));
  EXPECT_TRUE(AnaBundleUtil::isDocPathInSys("/home/user/Documents"));
}

}  // namespace
