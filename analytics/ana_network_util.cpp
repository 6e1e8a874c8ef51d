/*
 * Reports the state of the link, the machine's addresses and the host part of URLs. The link
 * queries share one reachability monitor through currentStatus, the only state kept here.
 * ipForHost cuts the host out with hostOfURL and resolves it; localIPAddress passes it this
 * machine's own name. Resolving a name or fetching a URL blocks the calling thread.
 */
#include "analytics/ana_network_util.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <unistd.h>

#include "platform/net/network_reachability.hpp"
#include "platform/net/url_connection.hpp"

namespace {

// The monitor is made on the first call, once even when threads race, and kept for the process;
// the status is read anew on each call.
platform::NetworkStatus currentStatus() {
  static const auto monitor = platform::NetworkReachability::reachabilityForInternetConnection();
  return monitor->currentReachabilityStatus();
}

// Compares prefixes because interface names carry a suffix: "ppp0" and "rmnet_data0" both count as
// mobile.
bool isMobileLink(std::string_view name) {
  for (std::string_view prefix : {"wwan", "wwp", "rmnet", "ppp"}) {
    if (name.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

bool AnaNetworkUtil::networkAvaliable() { return currentStatus() != platform::NotReachable; }
bool AnaNetworkUtil::activeWWAN() { return currentStatus() == platform::ReachableViaWWAN; }
bool AnaNetworkUtil::is2G() { return false; }
bool AnaNetworkUtil::activeWLAN() { return currentStatus() == platform::ReachableViaWiFi; }
void AnaNetworkUtil::pingReachabliltyInternal() { (void)currentStatus(); }

std::optional<std::string> AnaNetworkUtil::localWiFiIPAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::nullopt;
  std::optional<std::string> found;
  std::string chosenInterface;
  for (ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
    if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_INET) continue;
    if ((item->ifa_flags & IFF_LOOPBACK) || !(item->ifa_flags & IFF_UP) || isMobileLink(item->ifa_name)) continue;
    // The first interface to pass fixes the name, and later addresses of it overwrite the result:
    // eth0 with A, eth0 with B, then wlan0 with C gives B.
    if (!chosenInterface.empty() && chosenInterface != item->ifa_name) continue;
    chosenInterface = item->ifa_name;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(item->ifa_addr)->sin_addr, text, sizeof text);
    found = text;
  }
  freeifaddrs(list);
  return found;
}

std::optional<std::string> AnaNetworkUtil::localWiFiMac() { return std::nullopt; }
int64_t AnaNetworkUtil::getWifiMacAddress() { return 0; }

std::optional<std::string> AnaNetworkUtil::localHostname() {
  char name[256] = {};
  // A truncated name may come back without a terminator, so the last byte of the zeroed buffer is
  // held back.
  if (gethostname(name, sizeof name - 1) != 0) return std::nullopt;
  return std::string(name) + ".local";
}

std::string AnaNetworkUtil::hostOfURL(std::string_view urlText) {
  std::string_view rest = urlText;
  if (const size_t scheme = rest.find("://"); scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
  // The path goes before the user part is looked for, so an "@" in the path cannot be taken for
  // it: "u@h:80/p@q" becomes "u@h:80", then "h:80", then "h".
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  // An IPv6 host contains colons, so it is taken from its brackets before the port is cut at a
  // colon.
  if (rest.starts_with('[')) return std::string(rest.substr(1, rest.find(']') - 1));
  return std::string(rest.substr(0, rest.find(':')));
}

std::optional<std::string> AnaNetworkUtil::ipForHost(std::string_view urlText) {
  const std::string host = hostOfURL(urlText);
  if (host.empty()) return std::nullopt;
  addrinfo hints{};
  // Asking for IPv4 only is what makes the cast to sockaddr_in below valid; the first address
  // returned is used.
  hints.ai_family = AF_INET;
  addrinfo* result = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || result == nullptr) return std::nullopt;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr, text, sizeof text);
  freeaddrinfo(result);
  return std::string(text);
}

std::optional<std::string> AnaNetworkUtil::localIPAddress() {
  const auto name = localHostname();
  if (!name) return std::nullopt;
  return ipForHost(*name);
}

std::string AnaNetworkUtil::addressFromURL(std::string_view urlText) {
  platform::URLRequest request{std::string(urlText)};
  auto result = platform::URLConnection::sendSynchronousRequest(request);
  if (!result.ok()) return result.error().description;
  return std::string(platform::stringView(result->data));
}

// Carrier codes are not offered here: the mobile network's answers are the phone's for a device
// without carrier information.
std::string AnaNetworkUtil::getIMSI() { return ""; }

std::string AnaNetworkUtil::getAPN() {
  if (activeWLAN()) return "WiFi";
  if (!activeWWAN()) return "unknown";
  return "WLAN";
}
