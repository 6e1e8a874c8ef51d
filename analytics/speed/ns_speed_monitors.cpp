/*
 * Carries probe results between three forms: the objects the program works with, the wire records
 * they are stored as, and the parameter sets of speed events. Encoding copies the fields into a
 * fresh record and serialises it; decoding parses a record, copies the fields back and then sets
 * the inherited time from the test time. A host result adds its own fields on top of the domain
 * conversion in both directions. The package sorts a mixed batch into one list per kind and writes
 * the IP and domain lists out as a single record.
 */
#include "analytics/speed/ns_speed_monitors.hpp"

#include "analytics/ana_model.hpp"

namespace {

std::string textOrEmpty(const std::optional<std::string>& text) { return text.value_or(std::string()); }

template <class Record>
platform::Data bytesOf(const Record& record) {
  common::OutStream out;
  record.writeTo(out);
  const auto bytes = out.release();
  // The bytes are copied into the returned data, so it does not depend on the stream or its
  // buffer.
  return platform::Data(bytes.begin(), bytes.end());
}

template <class Record>
Record readRecord(platform::ByteView data) {
  Record record;
  common::InStream in(reinterpret_cast<const char*>(data.data()), data.size());
  record.readFrom(in);
  return record;
}

// The entries every speed event carries; nil values are left out.
platform::Value commonParams(bool succeeded, int64_t elapse, int netFlowUsed) {
  // One snapshot serves all three model entries, so they come from the same read of the model.
  const AnaModelFields model = AnaModel::getDefualtAnaModel()->snapshot();
  platform::Value params = platform::Value::dictionary();
  params.set("A1", model.vop);
  if (model.guid) params.set("A2", *model.guid);
  if (model.apn) params.set("A19", *model.apn);
  params.set("A25", succeeded);
  params.set("A26", elapse);
  params.set("A27", static_cast<int64_t>(netFlowUsed));
  return params;
}

}  // namespace

void NSIPMonitor::createKIBModel(speedmonitor::IpMonitor& record) const {
  // An absent text is written as an empty one, so the difference is lost on the way: an apn
  // without a value comes back from initWithKIBModel as a present, empty string.
  record.apn = textOrEmpty(apn);
  record.srcIp = textOrEmpty(srcIp);
  record.destIp = textOrEmpty(destIp);
  record.destPort = static_cast<int32_t>(destPort);
  record.connectTime = connectTime;
  record.testTime = testTime;
  record.reqSendTime = reqSendTime;
  record.rspWaitTime = rspWaitTime;
  record.rspReadTime = rspReadTime;
  record.protocolType = protocolType;
  record.resultCode = resultCode;
  record.errorInfo.assign(errorInfo.begin(), errorInfo.end());
}

void NSIPMonitor::initWithKIBModel(const speedmonitor::IpMonitor& record) {
  apn = record.apn;
  srcIp = record.srcIp;
  destIp = record.destIp;
  destPort = record.destPort;
  connectTime = record.connectTime;
  testTime = record.testTime;
  reqSendTime = record.reqSendTime;
  rspWaitTime = record.rspWaitTime;
  rspReadTime = record.rspReadTime;
  protocolType = record.protocolType;
  resultCode = record.resultCode;
  errorInfo.assign(record.errorInfo.begin(), record.errorInfo.end());
  // The inherited time is not a field of the record. It is rebuilt from testTime, which works
  // because completeResult gives both the same value.
  setTime(testTime);
}

std::optional<platform::Data> NSIPMonitor::encodeData() const {
  speedmonitor::IpMonitor record;
  createKIBModel(record);
  return bytesOf(record);
}

// Overwrites the fields the record carries and leaves the byte counts as they were in this object,
// which is 0 for a newly made one.
bool NSIPMonitor::setEncodeData(platform::ByteView data) {
  initWithKIBModel(readRecord<speedmonitor::IpMonitor>(data));
  return true;
}

platform::Value NSIPMonitor::createSpeedIpEventParams() const {
  // The elapsed time is a plain sum of four phases, and a phase that was not reached still adds
  // its -1: a probe that only connected, in 30 ms, gives 30 - 3 = 27.
  platform::Value params = commonParams(resultCode == 0, getTestElapse(), netFlowUsed);
  if (destIp) params.set("A29", *destIp);
  return params;
}

void NSDomainMonitor::createKIBModel(speedmonitor::DomainMonitor& record) const {
  record.apn = textOrEmpty(apn);
  record.srcIp = textOrEmpty(srcIp);
  record.destDomain = textOrEmpty(destDomain);
  record.dnsTime = dnsTime;
  record.tcpTime = tcpTime;
  record.reqSendTime = reqSendTime;
  record.netWaitTime = netWaitTime;
  record.rspRecvTime = rspRecvTime;
  record.targetIp = textOrEmpty(targetIp);
  record.dnsServerIp = textOrEmpty(dnsServerIp);
  record.testTime = testTime;
  record.protocolType = protocolType;
}

void NSDomainMonitor::initWithKIBModel(const speedmonitor::DomainMonitor& record) {
  apn = record.apn;
  srcIp = record.srcIp;
  destDomain = record.destDomain;
  dnsTime = record.dnsTime;
  tcpTime = record.tcpTime;
  reqSendTime = record.reqSendTime;
  netWaitTime = record.netWaitTime;
  rspRecvTime = record.rspRecvTime;
  targetIp = record.targetIp;
  dnsServerIp = record.dnsServerIp;
  testTime = record.testTime;
  protocolType = record.protocolType;
  setTime(testTime);
}

std::optional<platform::Data> NSDomainMonitor::encodeData() const {
  speedmonitor::DomainMonitor record;
  createKIBModel(record);
  return bytesOf(record);
}

bool NSDomainMonitor::setEncodeData(platform::ByteView data) {
  initWithKIBModel(readRecord<speedmonitor::DomainMonitor>(data));
  return true;
}

platform::Value NSDomainMonitor::createSpeedDomainEventParams() const {
  platform::Value params = commonParams(resultCode == 0, getTestElapse(), netFlowUsed);
  if (dnsServerIp) params.set("A34", *dnsServerIp);
  params.set("A35", dnsTime);
  params.set("A36", reqSendTime);
  params.set("A37", netWaitTime);
  params.set("A38", rspRecvTime);
  if (targetIp) params.set("A39", *targetIp);
  params.set("A40", tcpTime);
  return params;
}

void NSHostMonitor::createKIBModel(speedmonitor::ZgHostMonitor& record) const {
  // The qualified call picks the domain conversion, which fills the part of the host record that
  // it shares with a domain record.
  NSDomainMonitor::createKIBModel(record);
  record.hostIp = textOrEmpty(hostIp);
  record.destUrl = textOrEmpty(destUrl);
  record.destPort = static_cast<int32_t>(destPort);
}

void NSHostMonitor::initWithKIBModel(const speedmonitor::ZgHostMonitor& record) {
  // This also restores the inherited time, so it is not set again here.
  NSDomainMonitor::initWithKIBModel(record);
  destPort = record.destPort;
  destUrl = record.destUrl;
  hostIp = record.hostIp;
}

std::optional<platform::Data> NSHostMonitor::encodeData() const {
  speedmonitor::ZgHostMonitor record;
  createKIBModel(record);
  return bytesOf(record);
}

bool NSHostMonitor::setEncodeData(platform::ByteView data) {
  initWithKIBModel(readRecord<speedmonitor::ZgHostMonitor>(data));
  return true;
}

void NSSpeedMonitorPackage::addPkgElements(const AnalyticsPersistObjects& elements) {
  // An empty batch leaves the lists as they are, while any other batch replaces all three, even
  // with empty ones.
  if (elements.empty()) return;
  std::vector<std::shared_ptr<NSIPMonitor>> ips;
  std::vector<std::shared_ptr<NSDomainMonitor>> domains;
  std::vector<std::shared_ptr<NSHostMonitor>> hosts;
  // The host cast has to come before the domain cast: a host result is also a domain result and
  // would otherwise land in the domain list. An element of no matching type is dropped.
  for (const auto& element : elements) {
    if (auto ip = std::dynamic_pointer_cast<NSIPMonitor>(element)) {
      ips.push_back(std::move(ip));
    } else if (auto host = std::dynamic_pointer_cast<NSHostMonitor>(element)) {
      hosts.push_back(std::move(host));
    } else if (auto domain = std::dynamic_pointer_cast<NSDomainMonitor>(element)) {
      domains.push_back(std::move(domain));
    }
  }
  ipList = std::move(ips);
  domainList = std::move(domains);
  hostList = std::move(hosts);
}

AnalyticsPersistObjects NSSpeedMonitorPackage::getPkgElements() const {
  // The results come back grouped as IP, domain, host, not in the order they were added, and are
  // shared with the package, not cloned.
  AnalyticsPersistObjects all(ipList.begin(), ipList.end());
  all.insert(all.end(), domainList.begin(), domainList.end());
  all.insert(all.end(), hostList.begin(), hostList.end());
  return all;
}

// Empties the record first, so a reused one holds nothing from before. Host results stay out of
// it, although getPkgElements still returns them.
void NSSpeedMonitorPackage::createKIBModel(speedmonitor::SpeedMonitorPackage& package) const {
  package.ipList.clear();
  package.domainList.clear();
  package.hostList.clear();
  // emplace_back returns a reference to the new entry, which is filled at once, before the next
  // insertion can move the entries.
  for (const auto& ip : ipList) ip->createKIBModel(package.ipList.emplace_back());
  for (const auto& domain : domainList) domain->createKIBModel(package.domainList.emplace_back());
}

bool NSSpeedMonitorPackage::setDataToBuffer(common::OutStream& out) const {
  speedmonitor::SpeedMonitorPackage package;
  createKIBModel(package);
  package.writeTo(out);
  return true;
}
