// The messaging-app sign-in against the real vurnmap-service, with the stand-in partner
// registered as the messaging app: the sign-in request on the pasteboard, the partner signing its
// user in at the service's messaging platform and coming back through our scheme (the launch-URL
// socket), then the adapter's requests to the same service. A refusal in the messaging app and a
// code damaged on the way back end the sign-in with nothing kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "app/urls/single_instance.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/ui/pasteboard.hpp"
#include "share/dunami_sdk_manager.hpp"
#include "share/sdk/dunami/pelory_api_util.hpp"
#include "tests/support/partner_apps_fixture.hpp"
#include "tests/support/service_process.hpp"
#include "tests/support/temporary_folder.hpp"
#include "tests/support/memory_secret_store.hpp"

using namespace platform;

namespace {

struct RoundTripMemoryStore : testsupport::MemorySecretStore {
  RoundTripMemoryStore() : MemorySecretStore(false) {}
};

class States : public DunamiSDKManagerDelegate {
 public:
  void notifyPeloryLoginState(DunamiSDKManager&, int state) override { heard.push_back(state); }
  std::vector<int> heard;
};

TEST(DunamiSignInRoundTrip, TheStandInSignsInRefusesAndDamagesItsAnswer) {
  testsupport::TemporarySandbox sandbox;
  testsupport::TemporaryFolder home, cloud;
  testsupport::PartnerApps partner(home.path());
  ASSERT_NO_FATAL_FAILURE(partner.setUp());
  Pasteboard::setStoreDirectory({});
  PeloryApiUtil::resetCachesForTesting();
  testsupport::ServiceProcess service({"--user-data", cloud.path().string()});
  partner.routeSchemes({"dunami", "pelory"}, {DunamiSDKManager::appId()});
  for (std::string_view key : {kDunamiApiServerSetting, kMapUserServerSetting}) {
    Settings::shared().setOverrideForTesting(key, Value(service.address()));
  }
  RunLoop loop = RunLoop::main();
  auto socketPath = singleInstanceSocketPath(partner.runFolder().c_str());
  ASSERT_TRUE(socketPath.ok());
  std::shared_ptr<DunamiSDKManager> manager;
  auto listener = LaunchURLListener::listen(*socketPath, loop, [&](const std::string& url) {
    return manager && manager->handleURL(url);
  });
  ASSERT_TRUE(listener.ok()) << listener.error().description;

  struct Case {
    const char* behaviour;
    std::vector<int> ends;  // the states heard, the last two in either order
    bool signedIn;
    const char* noted;
  };
  for (const Case& c : {Case{"answer", {1, 2, 3, 4, 5}, true, "messaging app: answered the sign-in"},
                        Case{"cancel", {7}, false, "messaging app: the user refused the sign-in"},
                        Case{"damage", {1, 7}, false, "messaging app: answered with a damaged code"}}) {
    SCOPED_TRACE(c.behaviour);
    partner.writeSettings(service.address(), "map2024", c.behaviour);
    auto store = std::make_shared<RoundTripMemoryStore>();
    auto states = std::make_shared<States>();
    manager = DunamiSDKManager::create(store);
    manager->setDunamiSDKManagerDelegate(states);
    ASSERT_TRUE(manager->isAvailable());
    ASSERT_TRUE(manager->loginPelory());
    loop.runUntil([&] { return states->heard.size() >= c.ends.size() && !manager->isLoginningMapServer(); }, 30);
    auto heard = states->heard;
    if (heard.size() == 5) std::sort(heard.begin() + 3, heard.end());
    EXPECT_EQ(heard, c.ends) << partner.log();
    EXPECT_EQ(manager->isPeloryLogined(), c.signedIn);
    EXPECT_EQ(manager->isMapServerLogined(), c.signedIn);
    EXPECT_NE(partner.log().find(c.noted), std::string::npos) << partner.log();
    if (c.signedIn) {
      EXPECT_EQ(manager->peloryUserInfo()->nickName, "样例用户");
      EXPECT_TRUE(manager->peloryUserInfo()->headImage);
      // The tokens are in the secret store only: the service's log shows none of them.
      std::string logged;
      while (true) {
        const std::string line = service.process().readLine(200);
        if (line.empty()) break;
        logged += line + "\n";
      }
      for (const std::string& secret : {manager->peloryUserInfo()->accessToken, manager->peloryUserInfo()->refreshToken,
                                        Settings::shared().string("DunamiAppSecret")}) {
        ASSERT_FALSE(secret.empty());
        EXPECT_EQ(logged.find(secret), std::string::npos) << logged;
      }
      EXPECT_NE(logged.find("sns/oauth2/access_token"), std::string::npos) << logged;
    } else {
      EXPECT_TRUE(store->items.empty());
    }
  }
  manager.reset();
  Settings::shared().clearOverridesForTesting();
}

}  // namespace
