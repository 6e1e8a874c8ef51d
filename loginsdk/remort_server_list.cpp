/*
 * Decides which login server to connect to next and remembers which ones worked. RemortServerList
 * picks the fixed server, the cellular list or the Wi-Fi list, and the two lists are TryServerSet
 * objects that each keep an index into five slots. A connection starts with getRemortHost(), moves
 * on with getNextRemortHost() after a failure, and setNowIp() rewrites the slots and the file once
 * the servers to use are known. The index is state shared by these calls, so resetTryOrder() is
 * needed to start again from the first slot.
 */
#include "loginsdk/remort_server_list.hpp"

#include <cstdlib>
#include <random>

#include "loginsdk/quvok_log.hpp"
#include "platform/foundation/property_list.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/net/network_reachability.hpp"

namespace loginsdk {
namespace {

constexpr uint16_t kListedServerTimeout = 5;
constexpr uint16_t kBuiltInHostTimeout = 10;
constexpr uint16_t kFixedServerTimeout = 5;

std::string setting(std::string_view key, std::string_view fallback) {
  return platform::Settings::shared().string(key, fallback);
}
uint16_t builtInPort() { return static_cast<uint16_t>(platform::Settings::shared().integer("QuvokLoginPort", 443)); }
bool fitsSlot(const std::string& host) { return !host.empty() && host.size() <= QuvokServerEntry::kMaximumHostLength; }

// A slot from the file's host and port keys, when both are there and sound.
QuvokServerEntry slotFromFile(const platform::Value& dict, const char* hostKey, const char* portKey, uint16_t timeout) {
  // Returned as it stands on a missing key or bad value, which leaves the slot unused and makes
  // the walk skip it.
  QuvokServerEntry entry;
  if (!dict.contains(hostKey) || !dict.contains(portKey)) return entry;
  const std::string host = dict[hostKey].asString();
  const int64_t port = dict[portKey].asInt();
  if (!fitsSlot(host) || port <= 0 || port > 65535) return entry;
  entry.acHostName = host;
  entry.wPort = static_cast<uint16_t>(port);
  entry.wTimeout = timeout;
  return entry;
}

}  // namespace

// Fills the slots in the order they will be tried: the two servers from the file, the two built-in
// hosts, then the default. A missing or unreadable file leaves an empty dictionary, so only the
// settings supply hosts.
TryServerSet::TryServerSet(std::string fileName)
    : ServerSetDict(platform::Value::Dictionary()),
      filePath(platform::Sandbox::documentsDirectory() / fileName) {
  auto read = platform::readPropertyListFile(filePath);
  if (read.ok() && read.value().isDictionary()) ServerSetDict = read.value();
  astHostList[0] = slotFromFile(ServerSetDict, "IP1", "PORT1", kListedServerTimeout);
  astHostList[1] = slotFromFile(ServerSetDict, "IP2", "PORT2", kListedServerTimeout);
  std::string hostA = setting("QuvokLoginHostA", "localhost");
  std::string hostB = setting("QuvokLoginHostB", "localhost");
  // Either built-in host may come first, so clients without a saved server divide their first
  // tries between the two.
  if (std::random_device()() % 2) std::swap(hostA, hostB);
  if (fitsSlot(hostA)) astHostList[2] = {hostA, builtInPort(), kBuiltInHostTimeout};
  if (fitsSlot(hostB)) astHostList[3] = {hostB, builtInPort(), kBuiltInHostTimeout};
  astHostList[4] = slotFromFile(ServerSetDict, "DEFAULT_IP", "DEFAULT_PORT", kListedServerTimeout);
  // The default host from the settings is used only if the file gave no usable one.
  if (!astHostList[4].isUsed()) {
    const std::string fallback = setting("QuvokDefaultLoginHost", "127.0.0.1");
    if (fitsSlot(fallback)) astHostList[4] = {fallback, builtInPort(), kListedServerTimeout};
  }
}

// Gives the current slot, moving the index past unused ones. When none is left the index stays at
// the end, and the next call starts over from slot 0.
bool TryServerSet::getRemortHost(QuvokServerChoice& out) {
  if (wNextHostIndex >= kSlotCount) wNextHostIndex = 0;
  while (wNextHostIndex < kSlotCount && !astHostList[wNextHostIndex].isUsed()) ++wNextHostIndex;
  if (wNextHostIndex >= kSlotCount) return false;
  const QuvokServerEntry& entry = astHostList[wNextHostIndex];
  out = {entry.acHostName, entry.wPort, entry.wTimeout};
  return true;
}

// Steps to the next used slot without wrapping round. With slots 0 and 2 used and the index at 0,
// it passes slot 1 and gives slot 2; called again, it finds slots 3 and 4 unused, puts the index
// back to 2 and returns false.
bool TryServerSet::getNextRemortHost(QuvokServerChoice& out) {
  if (wNextHostIndex >= kSlotCount - 1) return false;
  const uint16_t before = wNextHostIndex;
  ++wNextHostIndex;
  if (getRemortHost(out)) return true;
  wNextHostIndex = before;
  return false;
}

// Slot 0 gets the server to use next and slot 1 the one that just worked. Starting with X in slot
// 0 and Y in slot 1, host A with next host B gives B in slot 0, A in slot 1 and Y in slot 4;
// without a next host, A goes to slot 0 and Y stays in slot 1.
bool TryServerSet::setNowIp(const std::string* host, uint16_t port, const std::string* nextHost, uint16_t nextPort) {
  if (!host || port == 0 || !fitsSlot(*host)) return false;
  std::string h = *host;
  uint16_t p = port;
  // The old second server must be saved as the default before slot 1 is overwritten below.
  if (astHostList[1].isUsed()) {
    ServerSetDict.set("DEFAULT_IP", astHostList[1].acHostName);
    ServerSetDict.set("DEFAULT_PORT", std::to_string(astHostList[1].wPort));
    astHostList[4] = astHostList[1];
  } else if (astHostList[4].isUsed()) {
    ServerSetDict.set("DEFAULT_IP", astHostList[4].acHostName);
    ServerSetDict.set("DEFAULT_PORT", std::to_string(astHostList[4].wPort));
  }
  astHostList[4].wTimeout = kListedServerTimeout;
  if (nextHost && nextPort != 0) {
    if (fitsSlot(*nextHost)) {
      ServerSetDict.set("IP2", h);
      ServerSetDict.set("PORT2", std::to_string(p));
      astHostList[1] = {h, p, kListedServerTimeout};
      h = *nextHost;
      p = nextPort;
    } else {
      quvokWarning("redirect host refused: longer than %zu bytes", QuvokServerEntry::kMaximumHostLength);
    }
  }
  ServerSetDict.set("IP1", h);
  ServerSetDict.set("PORT1", std::to_string(p));
  astHostList[0] = {h, p, kListedServerTimeout};
  // Only the names are compared, so the same host on two ports still counts as a duplicate and
  // slot 1 is emptied.
  if (astHostList[0].acHostName == astHostList[1].acHostName) {
    astHostList[1] = {};
    ServerSetDict.remove("IP2");
    ServerSetDict.remove("PORT2");
  }
  // A failed write costs only the saved copy; the new slots stay in use in memory and the call
  // still succeeds.
  if (!platform::writePropertyListFile(filePath, ServerSetDict, platform::PropertyListFormat::XML).ok()) {
    quvokWarning("server list not written");
  }
  wNextHostIndex = 0;
  return true;
}

bool TryServerSet::resetTryOrder() {
  wNextHostIndex = 0;
  return true;
}

void TryServerSet::printServerSet() const {
  for (size_t i = 0; i < kSlotCount; ++i) {
    quvokDebug("%s(%d)Hostlist[%zu],  %s : %u", __func__, __LINE__, i, astHostList[i].acHostName.c_str(),
               astHostList[i].wPort);
  }
}

RemortServerList::RemortServerList()
    : stServerSetFor3G("ServerSetFor3G"), stServerSetForWifi("ServerSetForWifi") {
  // The conversion stops at a second dot, so "6.1.3" is read as 6.1.
  version = std::strtof(platform::Settings::shared().string(platform::Settings::kSystemVersion, "7.0").c_str(), nullptr);
  const std::string fallback = setting("QuvokDefaultLoginHost", "127.0.0.1");
  if (fitsSlot(fallback)) stDefaultHost = {fallback, builtInPort(), kFixedServerTimeout};
  stServerSetFor3G.printServerSet();
  stServerSetForWifi.printServerSet();
}

// Every status other than Wi-Fi counts as cellular, including no connection at all.
int RemortServerList::listTypeByReachability() const {
  if (version < 4.0f) return Cellular;
  auto wifi = platform::NetworkReachability::reachabilityForLocalWiFi();
  return wifi->currentReachabilityStatus() == platform::ReachableViaWiFi ? WiFi : Cellular;
}

bool RemortServerList::getRemortHost(QuvokServerChoice& out) {
  if (wHostType == Fixed) {
    out = {stDefaultHost.acHostName, stDefaultHost.wPort, kFixedServerTimeout};
    return stDefaultHost.isUsed();
  }
  // The network is checked anew on each call, so the type stored here tells setNowIp() which list
  // the connection used.
  wHostType = listTypeByReachability();
  return listOf(wHostType).getRemortHost(out);
}

// A fixed server has no successor, so the same one is given again.
bool RemortServerList::getNextRemortHost(QuvokServerChoice& out) {
  if (wHostType == Fixed) {
    out = {stDefaultHost.acHostName, stDefaultHost.wPort, kFixedServerTimeout};
    return stDefaultHost.isUsed();
  }
  const int before = wHostType;
  wHostType = listTypeByReachability();
  // If the network changed since the last call, stepping on would skip a server of the other list
  // that was not tried yet, so that list's current slot is used. After a type of None the two
  // values differ as well.
  if (wHostType == before) return listOf(wHostType).getNextRemortHost(out);
  return listOf(wHostType).getRemortHost(out);
}

// Only the list in use learns the servers; the other one is just rewound. With a fixed server, or
// before a list has been chosen, nothing is recorded and the result is still true.
bool RemortServerList::setNowIp(const std::string& host, uint16_t port, const std::string* nextHost, uint16_t nextPort) {
  if (wHostType == WiFi) {
    stServerSetFor3G.resetTryOrder();
    return stServerSetForWifi.setNowIp(&host, port, nextHost, nextPort);
  }
  if (wHostType == Cellular) {
    stServerSetForWifi.resetTryOrder();
    return stServerSetFor3G.setNowIp(&host, port, nextHost, nextPort);
  }
  return true;
}

bool RemortServerList::resetTryOrder() {
  stServerSetFor3G.resetTryOrder();
  stServerSetForWifi.resetTryOrder();
  return true;
}

// A refused host changes neither the type nor the stored server. Port 0 is accepted here, but the
// entry then counts as unused and getRemortHost() returns false.
bool RemortServerList::setHostType(int type, const std::string& host, uint16_t port) {
  if (!fitsSlot(host)) return false;
  wHostType = type;
  stDefaultHost = {host, port, kFixedServerTimeout};
  return true;
}

// Keeps the stored fixed host. With None, the next getRemortHost() chooses a list by reachability.
bool RemortServerList::setHostType(int type) {
  wHostType = type;
  return true;
}

}  // namespace loginsdk
