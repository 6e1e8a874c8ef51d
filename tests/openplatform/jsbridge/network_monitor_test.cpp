// The network state names the script receives, from the phone's numbering and from the machine.
#include <gtest/gtest.h>

#include "openplatform/jsbridge/pzosdk_network_monitor.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/net/network_reachability.hpp"

namespace {

TEST(PZOSDKNetworkMonitorTest, StatesAreNamedAsTheScriptKnowsThem) {
  EXPECT_EQ(PZOSDKNetworkMonitor::networkStatusTransfer(2), "kPZOSDKReachbleViaWifi");
  EXPECT_EQ(PZOSDKNetworkMonitor::networkStatusTransfer(1), "kPZOSDKReachbleViaWWAN");
  EXPECT_EQ(PZOSDKNetworkMonitor::networkStatusTransfer(0), "kPZOSDKNotReachable");
  // A number outside the known states counts as not reachable, so the script gets a name it knows
  // whatever the system reports.
  EXPECT_EQ(PZOSDKNetworkMonitor::networkStatusTransfer(7), "kPZOSDKNotReachable");
  EXPECT_EQ(PZOSDKJSBridgeTools::jsLog("d", "x"), "js debuger");

  auto& settings = platform::Settings::shared();
  struct Case {
    const char* forced;
    const char* name;
  };
  for (const Case& c : {Case{"wifi", "kPZOSDKReachbleViaWifi"}, Case{"cellular", "kPZOSDKReachbleViaWWAN"},
                        Case{"none", "kPZOSDKNotReachable"}}) {
    // The forced state has to be in place before the call below, whose return value is the name of
    // the state at that moment.
    settings.setOverrideForTesting(platform::kNetworkReachabilityStatusSetting, c.forced);
    EXPECT_EQ(PZOSDKNetworkMonitor::StartNotifyNetWork(), c.name) << c.forced;
  }
  // One stop follows the three starts, and it comes before the overrides are cleared, while the
  // forced state still holds.
  PZOSDKNetworkMonitor::shareInstance().StopNotifyNetWork();
  settings.clearOverridesForTesting();
}

}  // namespace
