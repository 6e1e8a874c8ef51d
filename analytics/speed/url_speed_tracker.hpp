#pragma once
// One probe on plain BSD sockets, answering a result with the measured times (milliseconds) and
// byte counts. IP probe: a TCP connect (at most 30 s) and, for protocol type 1, a 22-byte request
// the server must echo byte for byte. Domain probe: the URL's host resolved, a TCP connect to the
// address found, an HTTP/1.1 GET of the URL's path and query and the whole answer read. Host
// probe: the host URL's name resolved (timed and noted; the connection does not use it), a TCP
// connect to the given address and port, a GET of the given path with that name as Host.
//
// A probe that got past its preconditions always answers its result, with the steps reached so
// far; a failure fills the error (the current errno as its code) and leaves the later steps at
// -1. Connects wait at most 30 s and sends and reads at most 40 s. Step times come from the
// steady clock; blocking: call on a worker thread. Any thread.
#include <cstdint>
#include <memory>

#include "analytics/speed/ns_speed_monitor_source.hpp"
#include "analytics/speed/ns_speed_monitors.hpp"
#include "platform/foundation/error.hpp"

class AnalyticsNetSpeedTest {
 public:
  virtual ~AnalyticsNetSpeedTest() = default;
  virtual std::shared_ptr<NSDomainMonitor> testDomainConnection(const NSDomainSource& source, platform::Error* error) = 0;
  virtual std::shared_ptr<NSIPMonitor> testIPConnection(const NSIPSource& source, platform::Error* error) = 0;
  virtual std::shared_ptr<NSHostMonitor> testHostConnection(const NSHostSource& source, platform::Error* error) = 0;
};

// Result codes of the IP probe.
enum SpeedIpResultCode : int {
  SpeedIpNoOutcome = -1,
  SpeedIpOk = 0,
  SpeedIpNoSocket = -10001,
  SpeedIpConnectFailed = -10002,
  SpeedIpSendFailed = -10003,
  SpeedIpConnectTimeout = -10004,
  SpeedIpNoAnswer = -10005,
  SpeedIpAnswerDiffers = -10006,
};

class UrlSpeedTracker : public AnalyticsNetSpeedTest {
 public:
  static constexpr int kEchoRequestLength = 22;
  static constexpr uint32_t kEchoCommand = 20121115;
  static constexpr int kConnectWaitSeconds = 30;
  static constexpr int kIoWaitSeconds = 40;

  static std::shared_ptr<UrlSpeedTracker> sharedInstance();

  std::shared_ptr<NSDomainMonitor> testDomainConnection(const NSDomainSource& source, platform::Error* error) override;
  std::shared_ptr<NSIPMonitor> testIPConnection(const NSIPSource& source, platform::Error* error) override;
  std::shared_ptr<NSHostMonitor> testHostConnection(const NSHostSource& source, platform::Error* error) override;

  // The 22 bytes of the echo request: length, command word, 0, then "VKT" and the SDK version,
  // each preceded by its length plus one.
  static std::vector<uint8_t> echoRequest(uint32_t command, const std::string& sdkVersion);
};
