/*
 * Maps the speed records to and from the tagged stream: each field has a number that must be the
 * same in readFrom and writeTo. A record is reset before its tags are read in ascending order, and
 * the last argument of in.read marks a field as required. The source and package records hold
 * lists whose elements are the smaller records. An exception in mid-read leaves the target partly
 * filled with its old values already gone, so read into an object that can be dropped.
 */
#include "analytics/speed/wire/speed_records.hpp"

namespace strategy {

void IpSource::readFrom(common::InStream& in) {
  resetDefautlt();
  in.read(ip, 0, true);
  in.read(port, 1, true);
  // When tag 2 is absent the 0 from the reset stands, so the target gets a bare connect.
  in.read(protocolType, 2, false);
}

void IpSource::writeTo(common::OutStream& out) const {
  out.write(ip, 0);
  out.write(port, 1);
  out.write(protocolType, 2);
}

void DomainSource::readFrom(common::InStream& in) {
  resetDefautlt();
  in.read(url, 0, true);
  in.read(protocolType, 1, false);
}

void DomainSource::writeTo(common::OutStream& out) const {
  out.write(url, 0);
  out.write(protocolType, 1);
}

void ZgHostSource::readFrom(common::InStream& in) {
  resetDefautlt();
  in.read(ip, 0, true);
  in.read(port, 1, true);
  in.read(url, 2, true);
  in.read(host, 3, true);
}

void ZgHostSource::writeTo(common::OutStream& out) const {
  out.write(ip, 0);
  out.write(port, 1);
  out.write(url, 2);
  out.write(host, 3);
}

void SpeedMonitorSource::readFrom(common::InStream& in) {
  resetDefautlt();
  in.read(ipList, 0, true);
  in.read(domainList, 1, true);
  // Without tags 2 and 3 both lists stay empty from the reset, so a source naming only ipList and
  // domainList reads normally.
  in.read(domain2List, 2, false);
  in.read(hostList, 3, false);
}

void SpeedMonitorSource::writeTo(common::OutStream& out) const {
  out.write(ipList, 0);
  out.write(domainList, 1);
  out.write(domain2List, 2);
  out.write(hostList, 3);
}

}  // namespace strategy

namespace speedmonitor {

// Every field but the bytes returns to its default; the bytes field is replaced by what is read
// (or stays as it was when absent, as the SDK's reader leaves it).
void IpMonitor::resetDefautlt() {
  // The assignment below replaces the whole object, so the bytes are moved out first and put back
  // after it: a connectTime of 35 returns to 0 while 22 error bytes survive.
  std::vector<char> kept = std::move(errorInfo);
  *this = IpMonitor();
  errorInfo = std::move(kept);
}

void IpMonitor::readFrom(common::InStream& in) {
  resetDefautlt();
  in.read(apn, 0, true);
  in.read(srcIp, 1, true);
  in.read(destIp, 2, true);
  in.read(destPort, 3, true);
  in.read(connectTime, 4, true);
  in.read(testTime, 5, true);
  in.read(reqSendTime, 6, false);
  in.read(rspWaitTime, 7, false);
  in.read(rspReadTime, 8, false);
  in.read(protocolType, 9, false);
  in.read(resultCode, 10, false);
  in.read(errorInfo, 11, false);
}

void IpMonitor::writeTo(common::OutStream& out) const {
  out.write(apn, 0);
  out.write(srcIp, 1);
  out.write(destIp, 2);
  out.write(destPort, 3);
  out.write(connectTime, 4);
  out.write(testTime, 5);
  out.write(reqSendTime, 6);
  out.write(rspWaitTime, 7);
  out.write(rspReadTime, 8);
  out.write(protocolType, 9);
  out.write(resultCode, 10);
  out.write(errorInfo, 11);
}

void DomainMonitor::resetDefautlt() {
  std::vector<char> kept = std::move(errorInfo);
  *this = DomainMonitor();
  errorInfo = std::move(kept);
}

void DomainMonitor::readFrom(common::InStream& in) {
  resetDefautlt();
  in.read(apn, 0, true);
  in.read(srcIp, 1, true);
  in.read(destDomain, 2, true);
  in.read(dnsTime, 3, true);
  in.read(tcpTime, 4, true);
  in.read(reqSendTime, 5, true);
  in.read(netWaitTime, 6, true);
  in.read(rspRecvTime, 7, true);
  in.read(targetIp, 8, false);
  in.read(dnsServerIp, 9, false);
  // Required although tags 8 and 9 before it are optional: a record may go from tag 7 straight to
  // 10, but not end at 7.
  in.read(testTime, 10, true);
  in.read(protocolType, 11, false);
  in.read(resultCode, 12, false);
  in.read(errorInfo, 13, false);
}

void DomainMonitor::writeTo(common::OutStream& out) const {
  out.write(apn, 0);
  out.write(srcIp, 1);
  out.write(destDomain, 2);
  out.write(dnsTime, 3);
  out.write(tcpTime, 4);
  out.write(reqSendTime, 5);
  out.write(netWaitTime, 6);
  out.write(rspRecvTime, 7);
  out.write(targetIp, 8);
  out.write(dnsServerIp, 9);
  out.write(testTime, 10);
  out.write(protocolType, 11);
  out.write(resultCode, 12);
  out.write(errorInfo, 13);
}

void ZgHostMonitor::resetDefautlt() {
  // Assigns only the DomainMonitor part and keeps errorInfo, so the three fields added here are
  // cleared one by one.
  DomainMonitor::resetDefautlt();
  hostIp.clear();
  destUrl.clear();
  destPort = 0;
}

void ZgHostMonitor::readFrom(common::InStream& in) {
  resetDefautlt();
  DomainMonitor::readFrom(in);
  // Base and derived fields share one run of tags. The base takes 0 to 13, so a field added there
  // must not use 14 to 16.
  in.read(hostIp, 14, false);
  in.read(destUrl, 15, false);
  in.read(destPort, 16, false);
}

void ZgHostMonitor::writeTo(common::OutStream& out) const {
  DomainMonitor::writeTo(out);
  out.write(hostIp, 14);
  out.write(destUrl, 15);
  out.write(destPort, 16);
}

void SpeedMonitorPackage::writeTo(common::OutStream& out) const {
  out.write(ipList, 0);
  out.write(domainList, 1);
  out.write(hostList, 2);
}

// Nothing is reset first, so use a fresh package: an absent tag 2 leaves hostList as it was.
void SpeedMonitorPackage::readFrom(common::InStream& in) {
  in.read(ipList, 0, true);
  in.read(domainList, 1, true);
  in.read(hostList, 2, false);
}

}  // namespace speedmonitor
