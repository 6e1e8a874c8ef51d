#pragma once
// The SDK's view of the network for its script: a reachability monitor for a host of the open
// platform, and the state names the script knows. Main thread only.
#include <memory>
#include <string>

#include "platform/foundation/notification_center.hpp"

namespace platform {
class NetworkReachability;
}

class PZOSDKNetworkMonitor {
 public:
  static constexpr std::string_view kHostSetting = "OpenPlatformUpdateServer";

  static PZOSDKNetworkMonitor& shareInstance();

  // Starts watching (again) and answers the current state's name, or "kPZOSDKNotReachable" when
  // the monitor cannot start.
  static std::string StartNotifyNetWork();
  void StopNotifyNetWork();
  // 2 (Wi-Fi) and 1 (cellular), as the phone's reachability numbers them; anything else unreachable.
  static std::string networkStatusTransfer(int stateCode);
  std::string currentStateName() const;

 private:
  std::shared_ptr<platform::NetworkReachability> reachability_;
  platform::ObserverToken observer_;
};

// The script's logging object: it answers without logging anything.
struct PZOSDKJSBridgeTools {
  static std::string jsLog(const std::string& level, const std::string& message) { return "js debuger"; }
};
