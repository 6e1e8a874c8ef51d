/*
 * Watches the host named in a setting and turns the platform's reachability states into the names
 * the script receives. The start works on the one shared instance and replaces its previous watch.
 * No state is stored: each query asks the held reachability object anew.
 */
#include "openplatform/jsbridge/pzosdk_network_monitor.hpp"

#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/net/network_reachability.hpp"

namespace {

std::string hostOf(const std::string& address) {
  std::string host = address;
  if (const size_t scheme = host.find("://"); scheme != std::string::npos) host = host.substr(scheme + 3);
  return host.substr(0, host.find_first_of(":/"));
}

}  // namespace

PZOSDKNetworkMonitor& PZOSDKNetworkMonitor::shareInstance() {
  static platform::NeverDestroyed<PZOSDKNetworkMonitor> instance;
  return *instance;
}

std::string PZOSDKNetworkMonitor::StartNotifyNetWork() {
  auto& monitor = shareInstance();
  // Stops the old notifier while it is still held; the assignment below drops this object's
  // reference to it.
  monitor.StopNotifyNetWork();
  monitor.reachability_ = platform::NetworkReachability::reachabilityWithHostName(
      hostOf(platform::Settings::shared().string(kHostSetting)));
  if (!monitor.reachability_) return networkStatusTransfer(0);
  // Changes are only read: nothing is told of them.
  monitor.observer_ = platform::NotificationCenter::defaultCenter().addObserver(
      platform::kNetworkReachabilityChangedNotification, [](const platform::Notification&) {},
      monitor.reachability_.get());
  if (!monitor.reachability_->startNotifier()) return networkStatusTransfer(0);
  return monitor.currentStateName();
}

void PZOSDKNetworkMonitor::StopNotifyNetWork() {
  observer_.remove();
  // The reachability stays held after a stop, so currentStateName() can still ask it.
  if (reachability_) reachability_->stopNotifier();
}

std::string PZOSDKNetworkMonitor::networkStatusTransfer(int stateCode) {
  if (stateCode == 2) return "kPZOSDKReachbleViaWifi";
  if (stateCode == 1) return "kPZOSDKReachbleViaWWAN";
  return "kPZOSDKNotReachable";
}

std::string PZOSDKNetworkMonitor::currentStateName() const {
  if (!reachability_) return networkStatusTransfer(0);
  switch (reachability_->currentReachabilityStatus()) {
    case platform::ReachableViaWiFi: return networkStatusTransfer(2);
    case platform::ReachableViaWWAN: return networkStatusTransfer(1);
    default: return networkStatusTransfer(0);
  }
}
