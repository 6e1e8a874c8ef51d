/*
 * Works out a network status from the machine's interfaces or a forced value, and tells started
 * monitors when it changes. A single ReachabilityWatcher holds the list of started monitors, the
 * forced status and a netlink socket that opens with the first start and closes when the last
 * monitor stops or goes away. A message on that socket leads to refreshAll, which has each live
 * monitor compute its status again and post if it differs from the last one. The watcher's mutex
 * guards its lists and forced status and is not held while notifications are posted.
 */
#include "platform/net/network_reachability.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"

namespace platform {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool isCellularName(std::string_view name) {
  return startsWith(name, "wwan") || startsWith(name, "wwp") || startsWith(name, "rmnet") || startsWith(name, "ppp");
}

// Says whether an address can lead out of the machine. An entry without an address, or of a family
// other than IPv4 and IPv6, does not count.
bool hasRoutableAddress(const sockaddr* address) {
  if (!address) return false;
  if (address->sa_family == AF_INET) {
    const uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
    const bool loopback = (ip >> 24) == 127;
    const bool linkLocal = (ip >> 16) == 0xA9FE;  // 169.254.0.0/16
    return !loopback && !linkLocal && ip != 0;
  }
  if (address->sa_family == AF_INET6) {
    const in6_addr& ip = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    return !IN6_IS_ADDR_LOOPBACK(&ip) && !IN6_IS_ADDR_LINKLOCAL(&ip) && !IN6_IS_ADDR_UNSPECIFIED(&ip);
  }
  return false;
}

// Accepts a word or the number of the matching NetworkStatus; any other text means nothing is
// forced.
std::optional<NetworkStatus> statusFromSetting() {
  const std::string value = Settings::shared().string(kNetworkReachabilityStatusSetting);
  if (value == "none" || value == "0") return NotReachable;
  if (value == "wifi" || value == "1") return ReachableViaWiFi;
  if (value == "cellular" || value == "2") return ReachableViaWWAN;
  return std::nullopt;
}

}  // namespace

InterfaceSurvey surveyInterfaces() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  InterfaceSurvey survey = surveyInterfaceList(list);
  freeifaddrs(list);
  return survey;
}

InterfaceSurvey surveyInterfaceList(const ifaddrs* list) {
  InterfaceSurvey survey;
  // getifaddrs lists an interface once per address, so one usable address among several is enough
  // to set its flag.
  for (const ifaddrs* item = list; item; item = item->ifa_next) {
    const unsigned flags = item->ifa_flags;
    if (!(flags & IFF_UP) || !(flags & IFF_RUNNING) || (flags & IFF_LOOPBACK)) continue;
    if (!hasRoutableAddress(item->ifa_addr)) continue;
    const std::string name = item->ifa_name ? item->ifa_name : "";
    if (isCellularName(name)) survey.cellular = true;
    else survey.wifi = true;  // wireless or wired: both are the unmetered kind
  }
  return survey;
}

// The one watcher of interface changes: a routing netlink socket on the main loop, open while
// some monitor is started.
struct ReachabilityWatcher {
  // Guards the members below. Functions ending in Locked expect the caller to hold it; it is not
  // recursive.
  std::mutex mutex;
  // Weak, so being watched does not keep a monitor alive.
  std::vector<std::weak_ptr<NetworkReachability>> monitors;
  std::vector<NetworkReachability*> registered;  // for removal by address from destructors
  std::optional<NetworkStatus> forced;
  int fd = -1;
  FdSourceId source = 0;

  static ReachabilityWatcher& shared() {
    static NeverDestroyed<ReachabilityWatcher> instance;
    return *instance;
  }

  // Does nothing when already open. On failure fd is -1 again, so a later start tries anew.
  bool openLocked() {
    if (fd >= 0) return true;
    fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) return false;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    // Links, addresses and routes are all subscribed to, for IPv4 and IPv6.
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      fd = -1;
      return false;
    }
    source = RunLoop::main().addFdSource(fd, FdReadable, [](int descriptor, unsigned) {
      char buffer[8192];
      // The messages serve only as a signal. They are read off without being parsed, until the
      // non-blocking socket has no more, and the interfaces are then surveyed afresh.
      while (recv(descriptor, buffer, sizeof buffer, 0) > 0) {
      }
      NetworkReachability::refreshAll();
    });
    return true;
  }

  void closeLocked() {
    if (fd < 0) return;
    // The source goes before the descriptor is closed, so the loop does not watch a number the
    // system may hand out again.
    RunLoop::main().removeFdSource(source);
    close(fd);
    fd = -1;
    source = 0;
  }

  // Hands out strong references, so the caller can run the monitors without the lock and none is
  // destroyed midway. An observer may then call stopNotifier, which takes the same mutex.
  std::vector<std::shared_ptr<NetworkReachability>> liveMonitors() {
    std::lock_guard lock(mutex);
    std::vector<std::shared_ptr<NetworkReachability>> live;
    for (const auto& weak : monitors) {
      if (auto monitor = weak.lock()) live.push_back(std::move(monitor));
    }
    return live;
  }
};

std::shared_ptr<NetworkReachability> NetworkReachability::reachabilityWithHostName(std::string_view hostName) {
  return std::make_shared<NetworkReachability>(Scope::Host, std::string(hostName));
}

std::shared_ptr<NetworkReachability> NetworkReachability::reachabilityForInternetConnection() {
  return std::make_shared<NetworkReachability>(Scope::Internet);
}

std::shared_ptr<NetworkReachability> NetworkReachability::reachabilityForLocalWiFi() {
  return std::make_shared<NetworkReachability>(Scope::LocalWiFi);
}

NetworkReachability::NetworkReachability(Scope scope, std::string hostName) : scope_(scope), hostName_(std::move(hostName)) {}

NetworkReachability::~NetworkReachability() {
  ReachabilityWatcher& watcher = ReachabilityWatcher::shared();
  std::lock_guard lock(watcher.mutex);
  // The weak references to this object have already expired, so it can be found only by its
  // address. A monitor that was never started, or was stopped, is not in the list.
  auto it = std::find(watcher.registered.begin(), watcher.registered.end(), this);
  if (it == watcher.registered.end()) return;
  watcher.registered.erase(it);
  watcher.monitors.erase(std::remove_if(watcher.monitors.begin(), watcher.monitors.end(),
                                        [](const std::weak_ptr<NetworkReachability>& w) { return w.expired(); }),
                         watcher.monitors.end());
  if (watcher.registered.empty()) watcher.closeLocked();
}

// A status set by setForcedStatus comes first, then the setting, then the survey. With both kinds
// of link up, Wi-Fi wins.
NetworkStatus NetworkReachability::statusFrom(const InterfaceSurvey& survey) const {
  std::optional<NetworkStatus> forced;
  {
    ReachabilityWatcher& watcher = ReachabilityWatcher::shared();
    std::lock_guard lock(watcher.mutex);
    // Copied out so that the lock is not held while the setting is read.
    forced = watcher.forced;
  }
  if (!forced) forced = statusFromSetting();
  if (forced) {
    // A forced cellular status still means NotReachable to a monitor that asks only about Wi-Fi.
    if (scope_ == Scope::LocalWiFi && *forced != ReachableViaWiFi) return NotReachable;
    return *forced;
  }
  if (survey.wifi) return ReachableViaWiFi;
  if (survey.cellular && scope_ != Scope::LocalWiFi) return ReachableViaWWAN;
  return NotReachable;
}

NetworkStatus NetworkReachability::currentReachabilityStatus() const { return statusFrom(surveyInterfaces()); }

bool NetworkReachability::startNotifier() {
  // A second start must not add the monitor to the lists twice.
  if (notifying_) return true;
  ReachabilityWatcher& watcher = ReachabilityWatcher::shared();
  bool watching;
  {
    std::lock_guard lock(watcher.mutex);
    watching = watcher.openLocked();
    // This needs a monitor owned by a shared_ptr, as the factory functions create it; otherwise
    // the weak reference is empty and refreshAll passes the monitor by.
    watcher.monitors.push_back(weak_from_this());
    watcher.registered.push_back(this);
  }
  notifying_ = true;
  // The status at the start is the baseline, so only a later change is posted.
  lastStatus_ = currentReachabilityStatus();
  if (!watching) log(LogLevel::Warning, "Reachability", "interface changes cannot be watched; the status is read on demand");
  return watching || statusFromSetting().has_value();
}

void NetworkReachability::stopNotifier() {
  if (!notifying_) return;
  notifying_ = false;
  ReachabilityWatcher& watcher = ReachabilityWatcher::shared();
  std::lock_guard lock(watcher.mutex);
  watcher.registered.erase(std::remove(watcher.registered.begin(), watcher.registered.end(), this), watcher.registered.end());
  watcher.monitors.erase(std::remove_if(watcher.monitors.begin(), watcher.monitors.end(),
                                        [this](const std::weak_ptr<NetworkReachability>& w) {
                                          auto monitor = w.lock();
                                          // Drops expired entries along with this monitor's own.
                                          return !monitor || monitor.get() == this;
                                        }),
                         watcher.monitors.end());
  if (watcher.registered.empty()) watcher.closeLocked();
}

void NetworkReachability::checkForChange() {
  // An observer told earlier in the same round may have stopped this monitor after the list was
  // copied.
  if (!notifying_) return;
  const NetworkStatus status = currentReachabilityStatus();
  if (lastStatus_ == status) return;
  // Recorded before posting, so an observer that triggers another refresh does not get the same
  // change again.
  lastStatus_ = status;
  NotificationCenter::defaultCenter().post(kNetworkReachabilityChangedNotification, std::any(shared_from_this()), Value(),
                                           this);
}

void NetworkReachability::setForcedStatus(std::optional<NetworkStatus> status) {
  {
    ReachabilityWatcher& watcher = ReachabilityWatcher::shared();
    std::lock_guard lock(watcher.mutex);
    watcher.forced = status;
  }
  if (RunLoop::isMainThread()) refreshAll();
  else performOnMainThread(&NetworkReachability::refreshAll, false);
}

void NetworkReachability::refreshAll() {
  for (const auto& monitor : ReachabilityWatcher::shared().liveMonitors()) monitor->checkForChange();
}

}  // namespace platform
