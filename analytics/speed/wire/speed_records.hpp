#pragma once
// The speed records of the wire, in the SDK's copy of the tagged binary format: the targets the
// speed strategy names (reply 303, also their stored form) and the results of the probes with the
// speed package of the mixed upload (request type 2). Values; any thread. Reading raises the
// copy's decode exception on malformed input or a missing required field.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/net/common_packages.hpp"

namespace strategy {

struct IpSource : analyticsrul::VsxStructBase {
  std::string ip;        // 0: dotted IPv4 text
  int32_t port = 0;      // 1
  int32_t protocolType = 0;  // 2, optional: 1 the echo exchange, else a bare connect

  static std::string_view className() { return "strategy.IpSource"; }
  void resetDefautlt() { *this = IpSource(); }
  void readFrom(common::InStream& in);
  void writeTo(common::OutStream& out) const;
  bool operator==(const IpSource&) const = default;
};

struct DomainSource : analyticsrul::VsxStructBase {
  std::string url;           // 0
  int32_t protocolType = 0;  // 1, optional

  static std::string_view className() { return "strategy.DomainSource"; }
  void resetDefautlt() { *this = DomainSource(); }
  void readFrom(common::InStream& in);
  void writeTo(common::OutStream& out) const;
  bool operator==(const DomainSource&) const = default;
};

struct ZgHostSource : analyticsrul::VsxStructBase {
  std::string ip;     // 0: the address connected to
  int32_t port = 0;   // 1
  std::string url;    // 2: the request path, sent unchanged
  std::string host;   // 3: a URL whose host is resolved and sent as the Host header

  static std::string_view className() { return "strategy.ZgHostSource"; }
  void resetDefautlt() { *this = ZgHostSource(); }
  void readFrom(common::InStream& in);
  void writeTo(common::OutStream& out) const;
  bool operator==(const ZgHostSource&) const = default;
};

struct SpeedMonitorSource : analyticsrul::VsxStructBase {
  std::vector<IpSource> ipList;              // 0
  std::vector<std::string> domainList;       // 1: URLs of protocol type 0
  std::vector<DomainSource> domain2List;     // 2, optional
  std::vector<ZgHostSource> hostList;        // 3, optional

  static std::string_view className() { return "strategy.SpeedMonitorSource"; }
  void resetDefautlt() { *this = SpeedMonitorSource(); }
  void readFrom(common::InStream& in);
  void writeTo(common::OutStream& out) const;
  bool operator==(const SpeedMonitorSource&) const = default;
};

}  // namespace strategy

namespace speedmonitor {

struct IpMonitor : analyticsrul::VsxStructBase {
  std::string apn;             // 0
  std::string srcIp;           // 1
  std::string destIp;          // 2
  int32_t destPort = 0;        // 3
  int64_t connectTime = 0;     // 4
  int64_t testTime = 0;        // 5: milliseconds since 1970
  int64_t reqSendTime = 0;     // 6, optional
  int64_t rspWaitTime = 0;     // 7, optional
  int64_t rspReadTime = 0;     // 8, optional
  int32_t protocolType = 0;    // 9, optional
  int32_t resultCode = 0;      // 10, optional
  std::vector<char> errorInfo; // 11, optional: the answer bytes of a failed echo

  static std::string_view className() { return "speedmonitor.IpMonitor"; }
  void resetDefautlt();
  void readFrom(common::InStream& in);
  void writeTo(common::OutStream& out) const;
  bool operator==(const IpMonitor&) const = default;
};

struct DomainMonitor : analyticsrul::VsxStructBase {
  std::string apn;             // 0
  std::string srcIp;           // 1
  std::string destDomain;      // 2: the probed URL (a host record: the host URL)
  int64_t dnsTime = 0;         // 3
  int64_t tcpTime = 0;         // 4
  int64_t reqSendTime = 0;     // 5
  int64_t netWaitTime = 0;     // 6
  int64_t rspRecvTime = 0;     // 7
  std::string targetIp;        // 8, optional
  std::string dnsServerIp;     // 9, optional
  int64_t testTime = 0;        // 10
  int32_t protocolType = 0;    // 11, optional
  int32_t resultCode = 0;      // 12, optional
  std::vector<char> errorInfo; // 13, optional

  static std::string_view className() { return "speedmonitor.DomainMonitor"; }
  void resetDefautlt();
  void readFrom(common::InStream& in);
  void writeTo(common::OutStream& out) const;
  bool operator==(const DomainMonitor&) const = default;
};

struct ZgHostMonitor : DomainMonitor {
  std::string hostIp;          // 14, optional
  std::string destUrl;         // 15, optional
  int32_t destPort = 0;        // 16, optional

  static std::string_view className() { return "speedmonitor.ZgHostMonitor"; }
  void resetDefautlt();
  void readFrom(common::InStream& in);
  void writeTo(common::OutStream& out) const;
  bool operator==(const ZgHostMonitor&) const = default;
};

// Written only, straight into the body stream of request type 2.
struct SpeedMonitorPackage {
  std::vector<IpMonitor> ipList;          // 0
  std::vector<DomainMonitor> domainList;  // 1
  std::vector<ZgHostMonitor> hostList;    // 2

  void writeTo(common::OutStream& out) const;
  // The receiving side.
  void readFrom(common::InStream& in);
};

}  // namespace speedmonitor
