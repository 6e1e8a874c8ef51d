/*
 * Checks which login server is tried in which order and what a server's answer writes back to
 * disk. The fixture gives each test fixed host settings, a forced network status and a temporary
 * folder. A walk starts with getRemortHost and goes on with getNextRemortHost until that returns
 * false. setNowIp then rewrites the list of the network in use together with its property list
 * file, which a newly built list reads back.
 */
#include "loginsdk/remort_server_list.hpp"

#include <gtest/gtest.h>

#include "platform/foundation/property_list.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/net/network_reachability.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

using loginsdk::QuvokServerChoice;
using loginsdk::RemortServerList;
using loginsdk::TryServerSet;

class ServerListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& settings = platform::Settings::shared();
    settings.setOverrideForTesting("QuvokLoginHostA", "a.login.test");
    settings.setOverrideForTesting("QuvokLoginHostB", "b.login.test");
    settings.setOverrideForTesting("QuvokDefaultLoginHost", "10.0.0.1");
    platform::NetworkReachability::setForcedStatus(platform::ReachableViaWiFi);
  }
  // The settings and the forced status are shared by the whole process, so whatever SetUp
  // overrides has to be undone here or it would leak into the next test.
  void TearDown() override {
    platform::Settings::shared().clearOverridesForTesting();
    platform::NetworkReachability::setForcedStatus(std::nullopt);
  }
  // Lists the servers as "host:port/timeout" in the order they are offered. The first choice is
  // recorded before the next is asked for, and a list without a first server gives an empty
  // result.
  static std::vector<std::string> walk(RemortServerList& list) {
    std::vector<std::string> tried;
    QuvokServerChoice choice;
    if (!list.getRemortHost(choice)) return tried;
    do {
      tried.push_back(choice.host + ":" + std::to_string(choice.port) + "/" + std::to_string(choice.timeoutSeconds));
    } while (list.getNextRemortHost(choice));
    return tried;
  }
  platform::Value file(const char* name) {
    return platform::readPropertyListFile(platform::Sandbox::documentsDirectory() / name).valueOr({});
  }

  // googletest builds a new fixture object for each test, so this member exists before SetUp and
  // before a test's list can look for files.
  testsupport::TemporarySandbox sandbox;
};

TEST_F(ServerListTest, WithoutFilesTheBuiltInHostsThenTheFallbackAreTried) {
  RemortServerList list;
  const auto tried = walk(list);
  ASSERT_EQ(tried.size(), 3u);
  // Either order of the two configured hosts is accepted; only the fallback has a fixed place, at
  // the end and with 5 seconds instead of 10.
  EXPECT_TRUE((tried[0] == "a.login.test:443/10" && tried[1] == "b.login.test:443/10") ||
              (tried[0] == "b.login.test:443/10" && tried[1] == "a.login.test:443/10"));
  EXPECT_EQ(tried[2], "10.0.0.1:443/5");
  EXPECT_EQ(list.networkType(), RemortServerList::WiFi);
}

TEST_F(ServerListTest, APingAnswerWithARedirectRewritesTheWifiList) {
  RemortServerList list;
  QuvokServerChoice choice;
  ASSERT_TRUE(list.getRemortHost(choice));
  // A position other than 0 in the list that is not in use makes its reset by setNowIp visible.
  list.cellularList().wNextHostIndex = 3;
  const std::string next = "next.login.test";
  // The redirect target becomes the first server, the connected host the second, and the
  // configured default stays as the fallback.
  ASSERT_TRUE(list.setNowIp("now.login.test", 8000, &next, 9000));
  EXPECT_EQ(list.cellularList().wNextHostIndex, 0) << "the other list starts over";
  const auto wifi = file("ServerSetForWifi");
  EXPECT_EQ(wifi["IP1"].asString(), "next.login.test");
  EXPECT_EQ(wifi["PORT1"].asString(), "9000");
  EXPECT_EQ(wifi["IP2"].asString(), "now.login.test");
  EXPECT_EQ(wifi["DEFAULT_IP"].asString(), "10.0.0.1");
  EXPECT_EQ(walk(list).front(), "next.login.test:9000/5");

  // A second answer: the old second server becomes the fallback.
  ASSERT_TRUE(list.setNowIp("now.login.test", 8000, &next, 9100));
  EXPECT_EQ(file("ServerSetForWifi")["DEFAULT_IP"].asString(), "now.login.test");

  RemortServerList reread;
  EXPECT_EQ(walk(reread).front(), "next.login.test:9100/5") << "the list comes back from its file";
}

TEST_F(ServerListTest, AnAnswerNamingTheConnectedHostLeavesNoSecondServer) {
  RemortServerList list;
  QuvokServerChoice choice;
  ASSERT_TRUE(list.getRemortHost(choice));
  // The redirect differs from the connected host only in its port, so port 8001 replaces 8000 and
  // a second entry would only repeat the same host.
  const std::string same = "now.login.test";
  ASSERT_TRUE(list.setNowIp("now.login.test", 8000, &same, 8001));
  const auto wifi = file("ServerSetForWifi");
  EXPECT_EQ(wifi["PORT1"].asString(), "8001");
  EXPECT_FALSE(wifi.contains("IP2"));
  EXPECT_FALSE(wifi.contains("PORT2"));
}

TEST_F(ServerListTest, OverLongHostsAreRefused) {
  RemortServerList list;
  QuvokServerChoice choice;
  ASSERT_TRUE(list.getRemortHost(choice));
  // One character over the limit: 32 are refused here, while 31 are accepted further down.
  const std::string longHost(32, 'h');
  ASSERT_TRUE(list.setNowIp("now.login.test", 8000, &longHost, 9000));
  EXPECT_EQ(file("ServerSetForWifi")["IP1"].asString(), "now.login.test") << "the redirect is ignored, not cut";
  EXPECT_FALSE(list.setNowIp(longHost, 8000, nullptr, 0));
  EXPECT_FALSE(list.setHostType(RemortServerList::Fixed, longHost, 443));
  EXPECT_TRUE(list.setHostType(RemortServerList::Fixed, std::string(31, 'h'), 443));
  ASSERT_TRUE(list.getRemortHost(choice));
  EXPECT_EQ(choice.host, std::string(31, 'h'));
  EXPECT_EQ(choice.timeoutSeconds, 5);
}

TEST_F(ServerListTest, ANetworkChangeBetweenTriesStartsTheOtherListWhereItStands) {
  RemortServerList list;
  QuvokServerChoice choice;
  ASSERT_TRUE(list.getRemortHost(choice));
  list.cellularList().wNextHostIndex = 4;
  platform::NetworkReachability::setForcedStatus(platform::ReachableViaWWAN);
  ASSERT_TRUE(list.getNextRemortHost(choice));
  EXPECT_EQ(list.networkType(), RemortServerList::Cellular);
  EXPECT_EQ(choice.host, "10.0.0.1") << "the cellular list's current server, not its next";
}

TEST_F(ServerListTest, OldSystemsUseOnlyTheCellularList) {
  // SetUp still forces WiFi, so the cellular type can only come from the system version.
  platform::Settings::shared().setOverrideForTesting(platform::Settings::kSystemVersion, "3.1");
  RemortServerList list;
  QuvokServerChoice choice;
  ASSERT_TRUE(list.getRemortHost(choice));
  EXPECT_EQ(list.networkType(), RemortServerList::Cellular);
}

}  // namespace
