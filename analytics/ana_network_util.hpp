#pragma once
// Facts of the network: whether it is reachable and over what link (the platform's reachability,
// which tests may force), this machine's addresses, and name resolution. Carrier codes, the
// Wi-Fi network's BSSID and link-level (MAC) addresses are never read: those calls answer as the
// phone's do when the fact is missing. Any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class AnaNetworkUtil {
 public:
  static bool networkAvaliable();
  static bool activeWWAN();
  static bool is2G();  // no Linux equivalent of a transient link: false
  static bool activeWLAN();
  static void pingReachabliltyInternal();
  // The IPv4 address of the first wireless or wired interface that is up (not loopback, not a
  // mobile link); the last one listed when it has several.
  static std::optional<std::string> localWiFiIPAddress();
  static std::optional<std::string> localWiFiMac();  // never collected: nothing
  static int64_t getWifiMacAddress();                // never collected: 0
  static std::optional<std::string> localHostname();
  static std::optional<std::string> ipForHost(std::string_view urlText);
  static std::optional<std::string> localIPAddress();
  static std::string addressFromURL(std::string_view urlText);
  static std::string getIMSI();
  static std::string getAPN();
  static std::string getDNSServerIP() { return "0.0.0.0"; }

  // The host of a URL text ("http://h:1/p" → "h"), or the text itself when it has no scheme.
  static std::string hostOfURL(std::string_view urlText);
};
