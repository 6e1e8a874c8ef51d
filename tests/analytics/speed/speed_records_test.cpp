// The speed strategy's targets and the probe results as records and objects: what a reply gives,
// what is stored and read back, and what the speed package carries.
#include <gtest/gtest.h>

#include "analytics/speed/ns_speed_monitor_source.hpp"
#include "analytics/speed/ns_speed_monitors.hpp"
#include "analytics/speed/url_speed_tracker.hpp"

namespace {

// Works for any record with a writeTo that takes an OutStream, so a reply struct can be turned
// into the bytes a server would send.
template <class Record>
std::vector<char> bytesOf(const Record& record) {
  common::OutStream out;
  record.writeTo(out);
  return out.release();
}

// Takes the same decoding path as a real reply. A decoding exception is not caught here and
// reaches the caller.
std::shared_ptr<NSSpeedMonitorSource> fromReply(const std::vector<char>& bytes) {
  auto source = std::make_shared<NSSpeedMonitorSource>();
  common::InStream in(bytes.data(), bytes.size());
  source->initLocalObjWithKibBuffer(in);
  return source;
}

// Flattens the list into pairs that gtest can compare and print. A missing URL shows up as
// "<nil>", so it can't be mistaken for an empty one.
std::vector<std::pair<std::string, int>> domains(const NSSpeedMonitorSource& source) {
  std::vector<std::pair<std::string, int>> list;
  for (const auto& d : source.domainList) list.emplace_back(d.url.value_or("<nil>"), d.protocolType);
  return list;
}

TEST(SpeedSource, PlainDomainsComeFirstAndOnlyTypesZeroAndOneAreStored) {
  strategy::SpeedMonitorSource reply;
  reply.ipList.push_back({{}, "127.0.0.1", 7, 1});
  reply.domainList = {"http://127.0.0.1/a", "http://127.0.0.1/b"};
  // Type 2 is the interesting entry: it is taken over from the reply and can be used in this
  // process, but it is left out when the source is stored.
  reply.domain2List = {{{}, "http://127.0.0.1/typed1", 1}, {{}, "http://127.0.0.1/typed2", 2}};
  reply.hostList.push_back({{}, "127.0.0.1", 80, "/p", "http://127.0.0.1"});
  const auto source = fromReply(bytesOf(reply));
  // Entries of the plain list carry no type of their own and get 0. They come before the typed
  // ones whatever the types are.
  EXPECT_EQ(domains(*source), (std::vector<std::pair<std::string, int>>{{"http://127.0.0.1/a", 0},
                                                                        {"http://127.0.0.1/b", 0},
                                                                        {"http://127.0.0.1/typed1", 1},
                                                                        {"http://127.0.0.1/typed2", 2}}));
  ASSERT_EQ(source->ipList.size(), 1u);
  EXPECT_EQ(source->ipList[0].protocolType, 1);
  EXPECT_EQ(source->ipList[0].cmd, 0u);
  ASSERT_EQ(source->hostList.size(), 1u);
  EXPECT_EQ(source->hostList[0].host, "http://127.0.0.1");

  NSSpeedMonitorSource stored;
  const auto encoded = source->encodeData();
  ASSERT_TRUE(encoded);
  // Encoding and decoding stand for storing the source and reading it in a later process. Four
  // domains go in and three come out, because typed2 has protocolType 2.
  ASSERT_TRUE(stored.setEncodeData(*encoded));
  EXPECT_EQ(domains(stored), (std::vector<std::pair<std::string, int>>{{"http://127.0.0.1/a", 0},
                                                                       {"http://127.0.0.1/b", 0},
                                                                       {"http://127.0.0.1/typed1", 1}}));
  EXPECT_EQ(stored.type(), AnaPersistTypeSpeedMonitorSource);
}

TEST(SpeedSource, OptionalListsMayBeMissingButRequiredOnesMayNot) {
  // Written field by field with the tags 0 and 1, so the optional lists are really absent from the
  // bytes; encoding a whole record with bytesOf could not be relied on to show that.
  common::OutStream onlyRequired;
  onlyRequired.write(std::vector<strategy::IpSource>{}, 0);
  onlyRequired.write(std::vector<std::string>{"http://127.0.0.1/x"}, 1);
  const auto source = fromReply(onlyRequired.release());
  EXPECT_EQ(source->domainList.size(), 1u);
  EXPECT_TRUE(source->hostList.empty());

  common::OutStream withoutDomains;
  withoutDomains.write(std::vector<strategy::IpSource>{}, 0);
  // Kept in a variable because the stream is built from a pointer and a size, so the bytes have to
  // live until decoding is over.
  const auto bytes = withoutDomains.release();
  NSSpeedMonitorSource refused;
  common::InStream in(bytes.data(), bytes.size());
  // A missing required list is reported by an exception and not by an empty source, so code that
  // decodes a reply has to be ready to catch it.
  EXPECT_THROW(refused.initLocalObjWithKibBuffer(in), analyticsrul::VsxDecodeException);
}

TEST(SpeedResults, StoredFormKeepsWhatTheWireCarries) {
  // Each time gets its own value, 3, 4, 5 and 6, so two fields swapped between writing and reading
  // would be noticed.
  NSIPMonitor ip;
  ip.destIp = "127.0.0.1";
  ip.destPort = 9;
  ip.connectTime = 3;
  ip.reqSendTime = 4;
  ip.rspWaitTime = 5;
  ip.rspReadTime = 6;
  ip.testTime = 1'400'000'000'000;
  ip.resultCode = SpeedIpAnswerDiffers;
  ip.errorInfo = platform::Data(22, 0x7f);
  // The counts are set to non-zero values on purpose: only then does the sum of 0 after reading
  // back show that they were not stored.
  ip.netFlowUsed = 44;
  ip.upFlow = ip.downFlow = 22;
  NSIPMonitor ipBack;
  ASSERT_TRUE(ipBack.setEncodeData(*ip.encodeData()));
  EXPECT_EQ(ipBack.resultCode, SpeedIpAnswerDiffers);
  EXPECT_EQ(ipBack.errorInfo, ip.errorInfo);
  EXPECT_EQ(std::vector<int64_t>({ipBack.connectTime, ipBack.reqSendTime, ipBack.rspWaitTime, ipBack.rspReadTime,
                                  ipBack.testTime}),
            std::vector<int64_t>({3, 4, 5, 6, 1'400'000'000'000}));
  EXPECT_EQ(ipBack.time(), ip.testTime);
  EXPECT_EQ(ipBack.netFlowUsed + ipBack.upFlow + ipBack.downFlow, 0) << "byte counts are not stored";

  NSDomainMonitor domain;
  domain.destDomain = "http://127.0.0.1/x";
  // 0 differs from the -1 that an unset result holds, so reading back -1 shows that the stored
  // form lost the code.
  domain.resultCode = 0;
  NSDomainMonitor domainBack;
  ASSERT_TRUE(domainBack.setEncodeData(*domain.encodeData()));
  EXPECT_EQ(domainBack.resultCode, -1) << "a domain result does not carry its code";
  speedmonitor::DomainMonitor wire;
  domain.createKIBModel(wire);
  EXPECT_EQ(wire.resultCode, 0);

  NSHostMonitor host;
  host.destDomain = "http://127.0.0.1";
  host.destPort = 443;
  host.destUrl = "/p";
  speedmonitor::ZgHostMonitor hostWire;
  host.createKIBModel(hostWire);
  EXPECT_EQ(hostWire.destPort, 443);
  EXPECT_EQ(hostWire.destDomain, "http://127.0.0.1");
  NSHostMonitor hostBack;
  ASSERT_TRUE(hostBack.setEncodeData(*host.encodeData()));
  EXPECT_EQ(hostBack.destPort, 443);
  EXPECT_EQ(hostBack.destUrl, "/p");
}

TEST(SpeedResults, ThePackageCarriesIpAndDomainResultsAndNeverHostOnes) {
  auto ip = std::make_shared<NSIPMonitor>();
  ip->destIp = "127.0.0.1";
  auto domain = std::make_shared<NSDomainMonitor>();
  domain->destDomain = "http://127.0.0.1/d";
  auto host = std::make_shared<NSHostMonitor>();
  host->destDomain = "http://127.0.0.1/h";
  // An object of the base type is none of the three result kinds. The package has to skip it
  // without refusing the rest of the list.
  auto other = std::make_shared<AnalyticsPersistObject>();
  NSSpeedMonitorPackage package;
  package.addPkgElements({host, domain, other, ip});
  // The elements come back grouped as IP, domain, host, whatever order they were added in. The
  // pointers are compared, so these must be the same objects that went in.
  EXPECT_EQ(package.getPkgElements(), (AnalyticsPersistObjects{ip, domain, host}));

  common::OutStream out;
  ASSERT_TRUE(package.setDataToBuffer(out));
  const auto bytes = out.release();
  speedmonitor::SpeedMonitorPackage wire;
  common::InStream in(bytes.data(), bytes.size());
  wire.readFrom(in);
  ASSERT_EQ(wire.ipList.size(), 1u);
  ASSERT_EQ(wire.domainList.size(), 1u);
  EXPECT_EQ(wire.domainList[0].destDomain, "http://127.0.0.1/d");
  // The host result is still held by the package, as the elements above show, but it is not
  // written to the wire. Code that counts the package's elements can't take that as the number
  // sent.
  EXPECT_TRUE(wire.hostList.empty());

  package.addPkgElements({});
  EXPECT_EQ(package.getPkgElements().size(), 3u) << "an empty list changes nothing";
}

}  // namespace
