// The probes against servers on 127.0.0.1: the IP probe's connect and echo exchange with its
// result codes, and the domain and host probes' HTTP exchange, byte for byte.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include "analytics/ana_model.hpp"
#include "analytics/speed/url_speed_tracker.hpp"
#include "platform/net/testing/tcp_test_server.hpp"
#include "tests/analytics/analytics_test_support.hpp"
#include "tests/analytics/speed/speed_test_support.hpp"

namespace {

using testsupport::TCPScriptStep;
using testsupport::TCPTestServer;

// Built from the iterator range, so zero bytes inside the data are kept; going through a C string
// would cut the text at the first one.
std::string text(const platform::Data& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A port on 127.0.0.1 that refuses: bound, never listening.
class RefusingPort {
 public:
  // The zeroed address has port 0, which makes the system pick a free port at bind; getsockname
  // then reads back which one it was. Since listen is never called, a connect to it is refused.
  RefusingPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  // The socket stays open for the object's whole life, which keeps the port taken so that no other
  // server can start to listen on it during the test. Closing it gives the port back.
  ~RefusingPort() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class SpeedProbe : public anatest::SandboxTest {
 protected:
  // protocolType decides how far the probe goes: 1 connects and runs the echo exchange, 0 stops
  // after the connect.
  static NSIPSource ip(int port, int protocolType) {
    NSIPSource source = NSIPSource::initWithIP("127.0.0.1", port);
    source.protocolType = protocolType;
    return source;
  }
  static std::string request() {
    const auto bytes = UrlSpeedTracker::echoRequest(UrlSpeedTracker::kEchoCommand, "1.6.3");
    return std::string(bytes.begin(), bytes.end());
  }
};

TEST_F(SpeedProbe, TheEchoRequestIsTheTwentyTwoBytesOfTheWire) {
  const std::string bytes = request();
  ASSERT_EQ(bytes.size(), 22u);
  // The explicit length of 22 is needed because the literal contains zero bytes. It is also split
  // before "1.6.3": a hex escape takes every hex digit that follows, so in one piece \x06 would
  // swallow the 1.
  EXPECT_EQ(bytes, std::string("\0\0\0\x16\x01\x33\x06\x1b\0\0\0\0\x04VKT\x06" "1.6.3", 22));
}

TEST_F(SpeedProbe, IpProbeOutcomesByTheServersAnswer) {
  RefusingPort refusing;
  // 22 bytes, the same length as the request but with other content, so only a comparison of the
  // bytes can tell this answer from an echo.
  const std::string other = std::string(21, 'x') + "y";
  // One expected outcome for each server behaviour. timesAfterConnect tells whether the send and
  // wait times are measured; without it they must still hold -1.
  struct Case {
    const char* what;
    std::unique_ptr<TCPTestServer> server;  // none: the refusing port
    int protocolType;
    int code;
    int netFlowUsed, upFlow, downFlow;
    std::string errorInfo;
    bool timesAfterConnect;
  };
  // Filled by push_back because a Case owns its server through a unique_ptr: it can be moved but
  // not copied, which rules out an initializer list.
  std::vector<Case> cases;
  cases.push_back({"an echo", TCPTestServer::echo(), 1, 0, 44, 22, 22, "", true});
  // A short answer counts as 1 in downFlow, not as its 10 bytes, so the total is 22 + 1 = 23. The
  // ten bytes themselves are handed on in errorInfo, and the code is the same as for no answer at
  // all.
  cases.push_back({"ten bytes, then closed",
                   std::make_unique<TCPTestServer>(std::vector<TCPScriptStep>{
                       TCPScriptStep::expect(22), TCPScriptStep::send(std::string(10, 'z')), TCPScriptStep::close()}),
                   1, SpeedIpNoAnswer, 23, 22, 1, std::string(10, 'z'), true});
  // The full length arrived, so the flow is 22 + 22 = 44 as for a real echo; only the code and the
  // answer kept in errorInfo set the two apart.
  cases.push_back({"22 other bytes",
                   std::make_unique<TCPTestServer>(std::vector<TCPScriptStep>{
                       TCPScriptStep::expect(22), TCPScriptStep::send(other), TCPScriptStep::close()}),
                   1, SpeedIpAnswerDiffers, 44, 22, 22, other, true});
  cases.push_back({"closed without an answer",
                   std::make_unique<TCPTestServer>(std::vector<TCPScriptStep>{TCPScriptStep::expect(22),
                                                                              TCPScriptStep::close()}),
                   1, SpeedIpNoAnswer, 22, 22, 0, "", true});
  // With protocolType 0 nothing is sent, so all flows are 0 and the times after the connect stay
  // -1, yet the result counts as a success with code 0.
  cases.push_back({"a bare connect", TCPTestServer::echo(), 0, 0, 0, 0, 0, "", false});
  cases.push_back({"a refused connect", nullptr, 1, SpeedIpConnectFailed, 0, 0, 0, "", false});
  for (const Case& c : cases) {
    const int port = c.server ? c.server->port() : refusing.port();
    // A fresh error for each case, so that the text of one failure can't show up in the next.
    platform::Error error;
    const auto result = UrlSpeedTracker::sharedInstance()->testIPConnection(ip(port, c.protocolType), &error);
    // A failed probe still gives a result, since the failure itself is what gets reported; the
    // code and the -1 times tell how far it came.
    ASSERT_TRUE(result) << c.what;
    EXPECT_EQ(result->resultCode, c.code) << c.what;
    EXPECT_EQ(result->netFlowUsed, c.netFlowUsed) << c.what;
    EXPECT_EQ(result->upFlow, c.upFlow) << c.what;
    EXPECT_EQ(result->downFlow, c.downFlow) << c.what;
    EXPECT_EQ(text(result->errorInfo), c.errorInfo) << c.what;
    EXPECT_EQ(result->destIp, "127.0.0.1") << c.what;
    EXPECT_EQ(result->destPort, port) << c.what;
    EXPECT_EQ(result->type(), AnaPersistTypeIPMonitor) << c.what;
    if (c.code == SpeedIpConnectFailed) {
      EXPECT_EQ(result->connectTime, -1) << c.what;
      EXPECT_EQ(error.description, "error connect to address in testConnectionSpeed") << c.what;
    } else {
      EXPECT_GE(result->connectTime, 0) << c.what;
    }
    if (!c.timesAfterConnect) {
      EXPECT_EQ(result->reqSendTime, -1) << c.what;
      EXPECT_EQ(result->rspWaitTime, -1) << c.what;
      EXPECT_EQ(result->rspReadTime, -1) << c.what;
    } else {
      EXPECT_GE(result->reqSendTime, 0) << c.what;
      EXPECT_GE(result->rspWaitTime, 0) << c.what;
    }
    if (c.code == 0) {
      EXPECT_EQ(error.description, "") << c.what;
    }
    // The bare connect is left out because it sends no request. The received bytes may be read
    // only once the server is done with its client, as the probe can return before that.
    if (c.server && c.protocolType == 1) {
      ASSERT_TRUE(c.server->waitUntilClientsDone(1, 5)) << c.what;
      EXPECT_EQ(c.server->received().at(0), request()) << c.what;
    }
  }
}

TEST_F(SpeedProbe, DomainProbeSendsThePathAndQueryWithTheHostAloneAndReadsTheWholeAnswer) {
  // The header takes 17 + 21 + 2 = 40 bytes and the body 600. downFlow has to come to 640, so it
  // covers the header as well as the content.
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 600\r\n\r\n" + std::string(600, 'a');
  TCPTestServer server({TCPScriptStep::expect(speedtest::probeRequest("/p/q?x=1&y=2", "127.0.0.1").size()),
                        TCPScriptStep::pause(0.2), TCPScriptStep::send(answer, 100, 0.01), TCPScriptStep::close()});
  NSDomainSource source;
  source.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/p/q?x=1&y=2#part";
  platform::Error error;
  const auto result = UrlSpeedTracker::sharedInstance()->testDomainConnection(source, &error);
  ASSERT_TRUE(result);
  EXPECT_EQ(error.description, "");
  ASSERT_TRUE(server.waitUntilClientsDone(1, 5));
  EXPECT_EQ(server.received().at(0), speedtest::probeRequest("/p/q?x=1&y=2", "127.0.0.1"));
  EXPECT_EQ(result->targetIp, "127.0.0.1");
  EXPECT_EQ(result->upFlow, static_cast<int>(speedtest::probeRequest("/p/q?x=1&y=2", "127.0.0.1").size()));
  EXPECT_EQ(result->downFlow, static_cast<int>(answer.size()));
  EXPECT_EQ(result->netFlowUsed, result->upFlow + result->downFlow);
  // In milliseconds, with 50 ms of slack below the server's pause of 200 ms so that timer
  // inaccuracy does not fail the test.
  EXPECT_GE(result->netWaitTime, 150) << "the server waited 0.2 s before its first byte";
  EXPECT_GE(result->dnsTime, 0);
  EXPECT_GE(result->tcpTime, 0);
  EXPECT_GE(result->reqSendTime, 1);
  EXPECT_GE(result->rspRecvTime, 0);
  EXPECT_EQ(result->resultCode, -1) << "the domain probe sets no result code";
  EXPECT_EQ(result->type(), AnaPersistTypeDomainMonitor);
}

TEST_F(SpeedProbe, DomainProbeFailuresLeaveTheLaterStepsUnmeasured) {
  RefusingPort refusing;
  // The rows follow the order of the probe's steps. The first two fail while the URL is examined,
  // before any lookup, so dnsTime stays -1; the third has a path and resolves, then fails at the
  // connect.
  struct Case {
    std::string url;
    const char* error;
    bool resolved;
  } cases[] = {
      {"not a url", "can not parse url in testConnectionSpeed", false},
      {"http://127.0.0.1:1", "url path error in testConnectionSpeed", false},
      {"http://127.0.0.1:" + std::to_string(refusing.port()) + "/x", "error connect to address in testConnectionSpeed", true},
  };
  for (const auto& c : cases) {
    NSDomainSource source;
    source.url = c.url;
    platform::Error error;
    const auto result = UrlSpeedTracker::sharedInstance()->testDomainConnection(source, &error);
    ASSERT_TRUE(result) << c.url;
    EXPECT_EQ(error.description, c.error) << c.url;
    EXPECT_EQ(result->dnsTime >= 0, c.resolved) << c.url;
    EXPECT_EQ(result->tcpTime, -1) << c.url;
    EXPECT_EQ(result->netFlowUsed, 0) << c.url;
  }
  NSDomainSource none;
  platform::Error error;
  // Unlike a URL that can't be parsed, which gives a result with an error text, a source without a
  // URL gives no result, so callers must check for null.
  EXPECT_FALSE(UrlSpeedTracker::sharedInstance()->testDomainConnection(none, &error)) << "no url: no result";
}

TEST_F(SpeedProbe, HostProbeConnectsToTheGivenAddressAndNamesTheHostUrlsHost) {
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  const std::string expected = speedtest::probeRequest("/page?k=v", "127.0.0.1");
  TCPTestServer server({TCPScriptStep::expect(expected.size()), TCPScriptStep::send(answer), TCPScriptStep::close()});
  NSHostSource source;
  // Port 9 and the path are decoys: the connect has to use source.ip and source.port, and the
  // request has to use source.url. Only the host name of this URL may reach the wire.
  source.host = "http://127.0.0.1:9/ignored";
  source.ip = "127.0.0.1";
  source.port = server.port();
  source.url = "/page?k=v";
  platform::Error error;
  const auto result = UrlSpeedTracker::sharedInstance()->testHostConnection(source, &error);
  ASSERT_TRUE(result);
  EXPECT_EQ(error.description, "");
  ASSERT_TRUE(server.waitUntilClientsDone(1, 5));
  EXPECT_EQ(server.received().at(0), expected);
  // The result keeps the host URL whole, with its port and path, although the request carried only
  // the host name.
  EXPECT_EQ(result->destDomain, "http://127.0.0.1:9/ignored");
  EXPECT_EQ(result->destUrl, "/page?k=v");
  EXPECT_EQ(result->hostIp, "127.0.0.1");
  EXPECT_EQ(result->destPort, server.port());
  EXPECT_EQ(result->downFlow, static_cast<int>(answer.size()));
  EXPECT_EQ(result->type(), AnaPersistTypeHostMonitor);
}

}  // namespace
