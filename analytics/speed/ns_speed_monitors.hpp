#pragma once
// The result of one probe, kept in the record store until the mixed upload takes it: an IP
// result (persist type 0), a domain result (1) or a host result (5). The stored bytes are the
// result's record of the wire; the byte counts live only in the object, and a domain or host
// result does not carry its result code (it reads back as -1, goes out as 0). The speed package
// is the speed part (request type 2) of a mixed upload: the IP and domain results of a batch;
// host results are never uploaded.
//
// A result belongs to one thread at a time.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analytics/analytics_persist_object.hpp"
#include "analytics/net/ana_body_protocols.hpp"
#include "analytics/speed/wire/speed_records.hpp"
#include "analytics/upload/ana_package_elements.hpp"
#include "platform/foundation/value.hpp"

class NSIPMonitor : public AnalyticsPersistObject {
 public:
  NSIPMonitor() { setType(AnaPersistTypeIPMonitor); }

  std::optional<std::string> apn;
  std::optional<std::string> srcIp;
  std::optional<std::string> destIp;
  int64_t destPort = 0;
  int64_t connectTime = -1;
  int64_t testTime = 0;
  int64_t reqSendTime = -1;
  int64_t rspWaitTime = -1;
  int64_t rspReadTime = -1;
  int protocolType = 0;
  int resultCode = -1;
  platform::Data errorInfo;
  int netFlowUsed = 0;
  int upFlow = 0;
  int downFlow = 0;

  void createKIBModel(speedmonitor::IpMonitor& record) const;
  void initWithKIBModel(const speedmonitor::IpMonitor& record);
  std::optional<platform::Data> encodeData() const override;
  bool setEncodeData(platform::ByteView data) override;
  int64_t getTestElapse() const { return connectTime + reqSendTime + rspWaitTime + rspReadTime; }
  platform::Value createSpeedIpEventParams() const;
};

class NSDomainMonitor : public AnalyticsPersistObject {
 public:
  NSDomainMonitor() { setType(AnaPersistTypeDomainMonitor); }

  std::optional<std::string> apn;
  std::optional<std::string> srcIp;
  std::optional<std::string> destDomain;
  std::optional<std::string> targetIp;
  std::optional<std::string> dnsServerIp;
  int64_t dnsTime = -1;
  int64_t tcpTime = -1;
  int64_t reqSendTime = -1;
  int64_t rspRecvTime = -1;
  int64_t netWaitTime = -1;
  int64_t testTime = 0;
  int protocolType = 0;
  int8_t resultCode = -1;
  int netFlowUsed = 0;
  int upFlow = 0;
  int downFlow = 0;

  void createKIBModel(speedmonitor::DomainMonitor& record) const;
  void initWithKIBModel(const speedmonitor::DomainMonitor& record);
  std::optional<platform::Data> encodeData() const override;
  bool setEncodeData(platform::ByteView data) override;
  int64_t getTestElapse() const { return dnsTime + tcpTime + reqSendTime + netWaitTime + rspRecvTime; }
  platform::Value createSpeedDomainEventParams() const;
};

class NSHostMonitor : public NSDomainMonitor {
 public:
  NSHostMonitor() { setType(AnaPersistTypeHostMonitor); }

  std::optional<std::string> hostIp;
  std::optional<std::string> destUrl;
  int64_t destPort = 0;

  void createKIBModel(speedmonitor::ZgHostMonitor& record) const;
  void initWithKIBModel(const speedmonitor::ZgHostMonitor& record);
  std::optional<platform::Data> encodeData() const override;
  bool setEncodeData(platform::ByteView data) override;
  platform::Value createHostIpEventParams() const { return createSpeedDomainEventParams(); }
};

class NSSpeedMonitorPackage : public AnaNSObjTransToVsxBufferProtocol, public AnaPackageElements {
 public:
  std::vector<std::shared_ptr<NSIPMonitor>> ipList;
  std::vector<std::shared_ptr<NSDomainMonitor>> domainList;
  std::vector<std::shared_ptr<NSHostMonitor>> hostList;

  void addPkgElements(const AnalyticsPersistObjects& elements) override;
  AnalyticsPersistObjects getPkgElements() const override;
  bool setDataToBuffer(common::OutStream& out) const override;
  void createKIBModel(speedmonitor::SpeedMonitorPackage& package) const;
};
