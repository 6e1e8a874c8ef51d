/*
 * Converts probe targets between the SDK's own structs and the wire records. Network replies and
 * the local store share one byte format: both reading paths end in initWithRecord(), and
 * encodeData() writes what setEncodeData() reads. A change to the conversion therefore affects
 * stored sources as well as replies.
 */
#include "analytics/speed/ns_speed_monitor_source.hpp"

#include "platform/foundation/text.hpp"

namespace {

std::string orEmpty(const std::optional<std::string>& text) { return text.value_or(std::string()); }

}  // namespace

NSIPSource NSIPSource::initWithIP(std::string ip, int32_t port) {
  NSIPSource source;
  source.ip = std::move(ip);
  source.port = port;
  return source;
}

// Fills only the three fields the record conversion carries; expRet and cmd keep their defaults
// and do not survive a trip through the store.
NSIPSource NSIPSource::initWithKIBIPModel(const strategy::IpSource& record) {
  NSIPSource source;
  source.port = record.port;
  source.ip = record.ip;
  source.protocolType = record.protocolType;
  return source;
}

void NSIPSource::createKIBModel(strategy::IpSource& record) const {
  // Without an address the record is left untouched. The caller has already appended it, so the
  // list keeps a default entry in that place.
  if (!ip) return;
  record.ip = *ip;
  record.port = port;
  record.protocolType = protocolType;
}

NSDomainSource NSDomainSource::initWithKIBDomain2Model(const strategy::DomainSource& record) {
  NSDomainSource source;
  source.protocolType = record.protocolType;
  source.url = record.url;
  return source;
}

void NSDomainSource::createKIBModel(strategy::DomainSource& record) const {
  record.protocolType = protocolType;
  record.url = orEmpty(url);
}

// The protocol type is not carried for hosts, so it stays 0 after reading.
NSHostSource NSHostSource::initWithKIBHostModel(const strategy::ZgHostSource& record) {
  NSHostSource source;
  source.port = record.port;
  source.host = record.host;
  source.ip = record.ip;
  source.url = record.url;
  return source;
}

void NSHostSource::createKIBModel(strategy::ZgHostSource& record) const {
  record.host = orEmpty(host);
  record.ip = orEmpty(ip);
  record.url = orEmpty(url);
  record.port = static_cast<int32_t>(port);
}

void NSSpeedMonitorSource::createKIBModel(strategy::SpeedMonitorSource& record) const {
  // Clearing first lets a used record be filled again without mixing in old targets.
  record.ipList.clear();
  record.domainList.clear();
  record.domain2List.clear();
  record.hostList.clear();
  for (const auto& source : ipList) source.createKIBModel(record.ipList.emplace_back());
  // The protocol type picks the list: 1 goes to domain2List with its type, 0 to domainList as a
  // bare URL. Order across the types is lost: a type 1 target followed by a type 0 target reads
  // back with the type 0 one first.
  for (const auto& source : domainList) {
    strategy::DomainSource domain;
    source.createKIBModel(domain);
    if (source.protocolType == 1) {
      record.domain2List.push_back(std::move(domain));
    } else if (source.protocolType == 0) {
      record.domainList.push_back(std::move(domain.url));
    }
  }
  for (const auto& source : hostList) source.createKIBModel(record.hostList.emplace_back());
}

// Builds new lists aside and moves them in at the end, so a second fill replaces the old targets
// instead of adding to them.
void NSSpeedMonitorSource::initWithRecord(const strategy::SpeedMonitorSource& record) {
  std::vector<NSIPSource> ips;
  for (const auto& ip : record.ipList) ips.push_back(NSIPSource::initWithKIBIPModel(ip));
  std::vector<NSHostSource> hosts;
  for (const auto& host : record.hostList) hosts.push_back(NSHostSource::initWithKIBHostModel(host));
  std::vector<NSDomainSource> domains;
  for (const auto& url : record.domainList) {
    // A plain URL that is not valid UTF-8 is skipped and the others are kept, so the result can be
    // shorter than the record's list.
    if (!platform::isValidUTF8(url)) continue;
    NSDomainSource domain;
    domain.url = url;
    domains.push_back(std::move(domain));
  }
  for (const auto& domain : record.domain2List) domains.push_back(NSDomainSource::initWithKIBDomain2Model(domain));
  ipList = std::move(ips);
  hostList = std::move(hosts);
  domainList = std::move(domains);
}

// Reads the whole record before changing any member, so an exception while reading leaves the
// current targets intact.
bool NSSpeedMonitorSource::initLocalObjWithKibBuffer(common::InStream& in) {
  strategy::SpeedMonitorSource record;
  record.readFrom(in);
  initWithRecord(record);
  return true;
}

std::optional<platform::Data> NSSpeedMonitorSource::encodeData() const {
  strategy::SpeedMonitorSource record;
  createKIBModel(record);
  common::OutStream out;
  record.writeTo(out);
  const auto bytes = out.release();
  return platform::Data(bytes.begin(), bytes.end());
}

bool NSSpeedMonitorSource::setEncodeData(platform::ByteView data) {
  common::InStream in(reinterpret_cast<const char*>(data.data()), data.size());
  return initLocalObjWithKibBuffer(in);
}
