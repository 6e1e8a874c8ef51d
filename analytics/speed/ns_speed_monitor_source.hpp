#pragma once
// The speed strategy's probe targets as the SDK keeps them: IP targets (an address and a port),
// domain targets (a URL) and host targets (an address, a port, a request path and a host URL),
// and the whole source, which the speed strategy reply (303) carries and the store keeps under
// persist type 201 (one record). Typed domain targets of a protocol type other than 0 and 1 are
// probed when they arrive but not written back.
//
// A source is filled once and then only read (a run keeps its own reference); one thread writes.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analytics/analytics_persist_object.hpp"
#include "analytics/net/ana_body_protocols.hpp"
#include "analytics/speed/wire/speed_records.hpp"

struct NSIPSource {
  std::optional<std::string> ip;
  int32_t port = 0;
  int protocolType = 0;  // 1: the echo exchange; anything else: a bare connect
  std::optional<std::string> expRet;
  uint32_t cmd = 0;  // non-zero replaces the echo request's command word

  static NSIPSource initWithIP(std::string ip, int32_t port);
  static NSIPSource initWithKIBIPModel(const strategy::IpSource& record);
  void createKIBModel(strategy::IpSource& record) const;
};

struct NSDomainSource {
  std::optional<std::string> url;
  int protocolType = 0;

  static NSDomainSource initWithKIBDomain2Model(const strategy::DomainSource& record);
  void createKIBModel(strategy::DomainSource& record) const;
};

struct NSHostSource {
  std::optional<std::string> host;
  std::optional<std::string> ip;
  std::optional<std::string> url;
  int64_t port = 0;
  int protocolType = 0;

  static NSHostSource initWithKIBHostModel(const strategy::ZgHostSource& record);
  void createKIBModel(strategy::ZgHostSource& record) const;
};

class NSSpeedMonitorSource : public AnalyticsPersistObject, public AnaLocalObjInitWithKibProtocol {
 public:
  NSSpeedMonitorSource() { setType(AnaPersistTypeSpeedMonitorSource); }

  std::vector<NSIPSource> ipList;
  std::vector<NSDomainSource> domainList;  // plain ones first, then typed ones
  std::vector<NSHostSource> hostList;

  void createKIBModel(strategy::SpeedMonitorSource& record) const;
  bool initLocalObjWithKibBuffer(common::InStream& in) override;
  std::optional<platform::Data> encodeData() const override;
  bool setEncodeData(platform::ByteView data) override;

 private:
  void initWithRecord(const strategy::SpeedMonitorSource& record);
};
