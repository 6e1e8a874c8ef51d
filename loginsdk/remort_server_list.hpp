#pragma once
// The login servers to try: two lists of five (cellular and Wi-Fi), chosen by reachability, walked
// on each retry and rewritten when a ping answer names the working server and the next one to use.
// A fixed server set by the app bypasses both lists.
//
// Each list lives in a property-list file in Documents ("ServerSetFor3G", "ServerSetForWifi"),
// written atomically. The built-in hosts are settings ("QuvokLoginHostA", "QuvokLoginHostB",
// "QuvokDefaultLoginHost", port "QuvokLoginPort"). Host names hold at most 31 bytes; a longer one,
// from the app or from a server's redirect, is refused. Main thread only.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/foundation/value.hpp"

namespace loginsdk {

struct QuvokServerEntry {
  static constexpr size_t kMaximumHostLength = 31;
  std::string acHostName;  // empty: unused slot
  uint16_t wPort = 0;      // 0: unused slot
  uint16_t wTimeout = 0;   // connect time-out, seconds
  bool isUsed() const { return !acHostName.empty() && wPort != 0; }
};

struct QuvokServerChoice {
  std::string host;
  uint16_t port = 0;
  uint16_t timeoutSeconds = 0;
};

class TryServerSet {
 public:
  static constexpr size_t kSlotCount = 5;

  explicit TryServerSet(std::string fileName);

  bool getRemortHost(QuvokServerChoice& out);
  bool getNextRemortHost(QuvokServerChoice& out);
  // Records the working server `host`:`port` and, when given, the next one to use.
  bool setNowIp(const std::string* host, uint16_t port, const std::string* nextHost, uint16_t nextPort);
  bool resetTryOrder();
  void printServerSet() const;

  uint16_t wNextHostIndex = 0;
  std::array<QuvokServerEntry, kSlotCount> astHostList;
  const platform::Value& serverSetDict() const { return ServerSetDict; }

 private:
  platform::Value ServerSetDict;
  std::filesystem::path filePath;
};

class RemortServerList {
 public:
  enum HostType : int { None = 0, Cellular = 1, WiFi = 2, Fixed = 20 };

  RemortServerList();

  bool getRemortHost(QuvokServerChoice& out);
  bool getNextRemortHost(QuvokServerChoice& out);
  bool setNowIp(const std::string& host, uint16_t port, const std::string* nextHost, uint16_t nextPort);
  bool resetTryOrder();
  // NO for an empty host or one longer than 31 bytes.
  bool setHostType(int type, const std::string& host, uint16_t port);
  bool setHostType(int type);
  int networkType() const { return wHostType; }

  TryServerSet& cellularList() { return stServerSetFor3G; }
  TryServerSet& wifiList() { return stServerSetForWifi; }

 private:
  int listTypeByReachability() const;
  TryServerSet& listOf(int type) { return type == WiFi ? stServerSetForWifi : stServerSetFor3G; }

  int wHostType = None;
  QuvokServerEntry stDefaultHost;
  TryServerSet stServerSetFor3G;
  TryServerSet stServerSetForWifi;
  float version = 0;
};

}  // namespace loginsdk
