/*
 * Measures targets over blocking TCP sockets: IP targets with a connect and, for protocol type 1,
 * a small echo exchange, domain and host targets with a plain HTTP GET. Each probe reads a steady
 * clock between its phases and stores the differences, so a phase that was not reached keeps its
 * initial -1. Missing input gives no result at all, while a later failure gives a partly filled
 * result along with an error. The domain and host probes share the URL parsing, the connect and
 * the HTTP exchange.
 */
#include "analytics/speed/url_speed_tracker.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string_view>

#include "analytics/ana_error_populator.hpp"
#include "analytics/ana_log.hpp"
#include "analytics/ana_model.hpp"
#include "analytics/ana_network_util.hpp"
#include "platform/foundation/never_destroyed.hpp"

namespace {

int64_t nowMs() {
  // A steady clock does not jump when the system time is changed, so differences are dependable,
  // but a single value says nothing about the date.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Picks up errno as it is at the call, so it has to run before close or any other call that may
// change errno.
void fail(platform::Error* error, const char* text) { AnaErrorPopulator::populateError(error, errno, text); }

// The parts of a URL text the probes use.
struct ProbeURL {
  std::string host;
  std::string path;
  std::string query;
  std::optional<int> port;
};

std::optional<ProbeURL> parseURL(std::string_view text) {
  const size_t scheme = text.find("://");
  if (scheme == std::string_view::npos || scheme == 0) return std::nullopt;
  std::string_view rest = text.substr(scheme + 3);
  // The fragment goes first, so that a slash, question mark or @ inside it cannot be mistaken for
  // part of the URL's structure.
  if (const size_t fragment = rest.find('#'); fragment != std::string_view::npos) rest = rest.substr(0, fragment);
  const size_t pathStart = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, pathStart);
  std::string_view tail = pathStart == std::string_view::npos ? std::string_view() : rest.substr(pathStart);
  // User information is dropped before the search for the port, otherwise the colon in "u:p@h"
  // would be taken for the port's.
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  ProbeURL url;
  if (const size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    const std::string_view digits = authority.substr(colon + 1);
    // A colon with nothing after it counts as no port, which leaves the choice to the caller.
    if (!digits.empty()) {
      int port = 0;
      for (char c : digits) {
        // The range is tested before each further digit, so the number cannot overflow however
        // long the text is. The test after the loop catches a value that the last digit pushed
        // over, such as 70000.
        if (c < '0' || c > '9' || port > 65535) return std::nullopt;
        port = port * 10 + (c - '0');
      }
      if (port > 65535) return std::nullopt;
      url.port = port;
    }
    authority = authority.substr(0, colon);
  }
  url.host = std::string(authority);
  const size_t question = tail.find('?');
  url.path = std::string(tail.substr(0, question));
  if (question != std::string_view::npos) url.query = std::string(tail.substr(question + 1));
  return url;
}

bool fillAddress(sockaddr_in& address, const std::string& ip, int64_t port) {
  address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port & 0xFFFF));
  // Accepts IPv4 addresses in dotted form only. A host name or an IPv6 text gives false, which the
  // callers turn into EINVAL.
  return inet_pton(AF_INET, ip.c_str(), &address.sin_addr) == 1;
}

// The limit applies to each send or recv call, not to the exchange as a whole, so an answer that
// arrives in many pieces may take longer in total.
void setIoTimeouts(int socket) {
  timeval wait{UrlSpeedTracker::kIoWaitSeconds, 0};
  setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
}

// A connect that waits at most the connect limit; 0, or the failing errno (ETIMEDOUT when the
// wait ran out).
int connectWithin(int socket, const sockaddr_in& address) {
  const int flags = fcntl(socket, F_GETFL, 0);
  fcntl(socket, F_SETFL, flags | O_NONBLOCK);
  int outcome = 0;
  if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // On a non-blocking socket EINPROGRESS means that the connect has started. Any other errno is
    // final.
    if (errno != EINPROGRESS) {
      outcome = errno;
    } else {
      pollfd waiting{socket, POLLOUT, 0};
      int ready = 0;
      do {
        ready = poll(&waiting, 1, UrlSpeedTracker::kConnectWaitSeconds * 1000);
      } while (ready < 0 && errno == EINTR);
      if (ready == 0) {
        outcome = ETIMEDOUT;
      } else if (ready < 0) {
        outcome = errno;
      } else {
        int pending = 0;
        socklen_t length = sizeof pending;
        // A writable socket only shows that the connect has finished. SO_ERROR tells how: 0 for
        // success, otherwise the errno, for example that of a refused connection.
        getsockopt(socket, SOL_SOCKET, SO_ERROR, &pending, &length);
        outcome = pending;
      }
    }
  }
  // Puts the socket back into its former blocking mode whatever the outcome, because the send and
  // recv calls that follow rely on blocking with the I/O timeouts.
  fcntl(socket, F_SETFL, flags);
  return outcome;
}

// The GET, the first byte and the rest of the answer of a domain or host probe, on a connected
// socket that this closes.
void exchangeHttp(int socket, const std::string& target, const std::string& host, int64_t afterConnect,
                  NSDomainMonitor& result, platform::Error* error) {
  // The close header asks the server to end the stream after its answer. The reading below depends
  // on that, since it parses neither a length nor chunks.
  const std::string request = "GET " + target + "  HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
  setIoTimeouts(socket);
  // MSG_NOSIGNAL makes a connection closed by the peer show up as an error here. Without it a
  // SIGPIPE could end the process.
  const ssize_t sent = send(socket, request.data(), request.size(), MSG_NOSIGNAL);
  // A partial send is a failure too, and the byte counts then stay at 0 because they are set only
  // below.
  if (sent != static_cast<ssize_t>(request.size())) {
    fail(error, "send http request fail in testConnectionSpeed");
    close(socket);
    return;
  }
  result.netFlowUsed = result.upFlow = static_cast<int>(sent);
  const int64_t afterSend = nowMs();
  // At least 1, so a send that finishes within the same millisecond does not show as 0.
  result.reqSendTime = std::max<int64_t>(1, afterSend - afterConnect);
  char buffer[512];
  ssize_t got = 0;
  do {
    // Reading a single byte separates the wait for the server from the time the rest of the answer
    // takes.
    got = recv(socket, buffer, 1, 0);
  } while (got < 0 && errno == EINTR);
  if (got != 1) {
    fail(error, "read tcp wait response fail in testConnectionSpeed");
    close(socket);
    return;
  }
  const int64_t firstByte = nowMs();
  result.netFlowUsed += 1;
  result.downFlow = 1;
  result.netWaitTime = firstByte - afterSend;
  int64_t total = 0;
  for (;;) {
    got = recv(socket, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    // The end of the stream, a timeout and an error all end the loop alike. What has arrived by
    // then is counted, and no error is filled in.
    if (got <= 0) break;
    total += got;
  }
  // With 60 bytes sent, the first byte and 299 more received, netFlowUsed is 60 + 1 + 299 = 360
  // and downFlow is 300.
  result.netFlowUsed += static_cast<int>(total);
  result.downFlow = static_cast<int>(total + 1);
  result.rspRecvTime = nowMs() - firstByte;
  close(socket);
}

// A blocking-with-limit connect of a domain or host probe; the socket, or -1 with the error filled.
int openAndConnect(const std::string& ip, int64_t port, platform::Error* error) {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  if (socket < 0) {
    fail(error, "can not create connection in testConnectionSpeed");
    return -1;
  }
  sockaddr_in address;
  // An address that cannot be parsed is handled as a connect that failed with EINVAL, so one
  // branch reports both.
  const int outcome = fillAddress(address, ip, port) ? connectWithin(socket, address) : EINVAL;
  if (outcome != 0) {
    // connectWithin returns its errno, and the fcntl call at its end may have changed the global
    // one, so it is put back for fail to read.
    errno = outcome;
    fail(error, "error connect to address in testConnectionSpeed");
    close(socket);
    return -1;
  }
  return socket;
}

}  // namespace

std::shared_ptr<UrlSpeedTracker> UrlSpeedTracker::sharedInstance() {
  static platform::NeverDestroyed<std::shared_ptr<UrlSpeedTracker>> instance(std::make_shared<UrlSpeedTracker>());
  return *instance;
}

// Builds three 32-bit numbers and two texts with a length byte each. The numbers take 12 bytes and
// "VKT" takes 4, so a version of five characters, with its length byte, fills the 22 bytes
// exactly.
std::vector<uint8_t> UrlSpeedTracker::echoRequest(uint32_t command, const std::string& sdkVersion) {
  std::vector<uint8_t> bytes;
  const auto put32 = [&bytes](uint32_t value) {
    // Shifting from the top byte down gives big-endian order on any machine.
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
  };
  put32(kEchoRequestLength);
  put32(command);
  put32(0);
  const auto putText = [&bytes](std::string_view text) {
    // The length byte counts itself, so "VKT" is preceded by 4.
    bytes.push_back(static_cast<uint8_t>(text.size() + 1));
    bytes.insert(bytes.end(), text.begin(), text.end());
  };
  putText("VKT");
  putText(sdkVersion);
  // The request is 22 bytes whatever the version text: a longer one is cut, a shorter one padded.
  bytes.resize(kEchoRequestLength, 0);
  return bytes;
}

std::shared_ptr<NSIPMonitor> UrlSpeedTracker::testIPConnection(const NSIPSource& source, platform::Error* error) {
  // A source without an address is the only case without a result. Every later failure returns the
  // result with its code set.
  if (!source.ip) return nullptr;
  auto result = std::make_shared<NSIPMonitor>();
  result->destIp = source.ip;
  result->destPort = source.port;
  result->setType(AnaPersistTypeIPMonitor);
  result->setPriority(0);
  result->protocolType = source.protocolType;

  // Read before the socket is made, so connectTime includes creating it.
  const int64_t start = nowMs();
  const int socket = ::socket(AF_INET, SOCK_STREAM, source.protocolType == 1 ? IPPROTO_TCP : 0);
  if (socket < 0) {
    result->resultCode = SpeedIpNoSocket;
    fail(error, "can not create connection in testConnectionSpeed");
    return result;
  }
  sockaddr_in address;
  const int outcome = fillAddress(address, *source.ip, source.port) ? connectWithin(socket, address) : EINVAL;
  if (outcome != 0) {
    if (outcome == ETIMEDOUT) {
      AnaLog::line("ERROR: set timeout using select timeout........select retval is 0");
      result->resultCode = SpeedIpConnectTimeout;
    } else {
      AnaLog::line("ERROR: select error with getsockopt error " + std::to_string(outcome));
      result->resultCode = SpeedIpConnectFailed;
    }
    errno = outcome;
    fail(error, "error connect to address in testConnectionSpeed");
    close(socket);
    return result;
  }
  const int64_t afterConnect = nowMs();
  result->connectTime = afterConnect - start;
  // For any type other than 1 the connect is the whole test: the result is a success with no bytes
  // counted and the later phases left at -1.
  if (source.protocolType != 1) {
    result->resultCode = SpeedIpOk;
    close(socket);
    return result;
  }

  const std::string version = AnaModel::getDefualtAnaModel()->snapshot().sdkVersion;
  // A command of 0 in the source selects the default echo command.
  const std::vector<uint8_t> request = echoRequest(source.cmd != 0 ? source.cmd : kEchoCommand, version);
  // Counted before sending, unlike in exchangeHttp, so the request's size is in the result even
  // when the send fails.
  result->netFlowUsed = result->upFlow = kEchoRequestLength;
  setIoTimeouts(socket);
  if (send(socket, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    result->resultCode = SpeedIpSendFailed;
    fail(error, "send tcp request fail in testConnectionSpeed");
    close(socket);
    return result;
  }
  const int64_t afterSend = nowMs();
  result->reqSendTime = afterSend - afterConnect;

  uint8_t answer[kEchoRequestLength];
  ssize_t got = 0;
  do {
    got = recv(socket, answer, 1, MSG_WAITALL);
  } while (got < 0 && errno == EINTR);
  const int64_t firstByte = nowMs();
  // Set before the answer is checked, so a wait that brought nothing still records how long it
  // lasted.
  result->rspWaitTime = firstByte - afterSend;
  if (got != 1) {
    result->resultCode = SpeedIpNoAnswer;
    fail(error, "read tcp wait response fail in testConnectionSpeed");
    close(socket);
    return result;
  }
  result->netFlowUsed += 1;
  result->downFlow = 1;
  do {
    // MSG_WAITALL makes recv wait for all 21 remaining bytes. It returns fewer when the peer
    // closes or the timeout runs out.
    got = recv(socket, answer + 1, kEchoRequestLength - 1, MSG_WAITALL);
  } while (got < 0 && errno == EINTR);
  if (got != kEchoRequestLength - 1) {
    // Keeps what did arrive: the first byte plus the got bytes after it, 6 bytes when 5 more came.
    // A got of -1 is raised to 0, so the range never ends before the first byte.
    result->errorInfo.assign(answer, answer + 1 + std::max<ssize_t>(got, 0));
    result->resultCode = SpeedIpNoAnswer;
    fail(error, "read tcp read response fail in testConnectionSpeed");
    close(socket);
    return result;
  }
  result->netFlowUsed += kEchoRequestLength - 1;
  result->downFlow = kEchoRequestLength;
  result->rspReadTime = nowMs() - firstByte;
  // A correct answer repeats the request byte for byte. Both sides are 22 bytes long, so the
  // comparison stays within the answer buffer.
  if (std::equal(request.begin(), request.end(), answer)) {
    result->resultCode = SpeedIpOk;
  } else {
    result->resultCode = SpeedIpAnswerDiffers;
    result->errorInfo.assign(answer, answer + kEchoRequestLength);
    fail(error, "rsp data not match in testConnectionSpeed");
  }
  close(socket);
  return result;
}

std::shared_ptr<NSDomainMonitor> UrlSpeedTracker::testDomainConnection(const NSDomainSource& source,
                                                                       platform::Error* error) {
  if (!source.url || source.url->empty()) return nullptr;
  auto result = std::make_shared<NSDomainMonitor>();
  result->setType(AnaPersistTypeDomainMonitor);
  result->setPriority(0);
  result->destDomain = source.url;
  result->protocolType = source.protocolType;

  const auto url = parseURL(*source.url);
  if (!url) {
    fail(error, "can not parse url in testConnectionSpeed");
    return result;
  }
  if (url->host.empty() || url->path.empty()) {
    fail(error, "url path error in testConnectionSpeed");
    return result;
  }
  const int64_t start = nowMs();
  const auto address = AnaNetworkUtil::ipForHost(*source.url);
  if (!address) {
    fail(error, "can not decrpt ip address in testConnectionSpeed");
    return result;
  }
  const int64_t afterResolve = nowMs();
  result->dnsTime = afterResolve - start;
  result->targetIp = address;
  // Without a port in the URL 80 is used whatever the scheme says, as the exchange is always plain
  // HTTP.
  const int socket = openAndConnect(*address, url->port.value_or(80), error);
  if (socket < 0) return result;
  const int64_t afterConnect = nowMs();
  result->tcpTime = afterConnect - afterResolve;
  // Joins path and query again, so /a with x=1 becomes /a?x=1. The fragment was dropped in parsing
  // and is not sent.
  const std::string target = url->query.empty() ? url->path : url->path + "?" + url->query;
  exchangeHttp(socket, target, url->host, afterConnect, *result, error);
  return result;
}

std::shared_ptr<NSHostMonitor> UrlSpeedTracker::testHostConnection(const NSHostSource& source, platform::Error* error) {
  if (!source.host || source.host->empty() || !source.url || source.url->empty() || !source.ip ||
      source.ip->empty()) {
    return nullptr;
  }
  auto result = std::make_shared<NSHostMonitor>();
  result->setType(AnaPersistTypeHostMonitor);
  result->setPriority(0);
  result->destDomain = source.host;
  result->destUrl = source.url;
  result->destPort = source.port;
  result->hostIp = source.ip;

  const auto url = parseURL(*source.host);
  // The path may be empty here, unlike in the domain probe, since the request target comes from
  // source.url.
  if (!url || url->host.empty()) {
    fail(error, "can not parse url in testHostConnection");
    return result;
  }
  const int64_t start = nowMs();
  // The lookup is made to time it and to record its address as targetIp. The connection below goes
  // to the address the caller gave, even if the two differ.
  const auto address = AnaNetworkUtil::ipForHost(*source.host);
  if (!address) {
    fail(error, "can not decrpt ip address in testConnectionSpeed");
    return result;
  }
  const int64_t afterResolve = nowMs();
  result->targetIp = address;
  result->dnsTime = afterResolve - start;
  const int socket = openAndConnect(*source.ip, source.port, error);
  if (socket < 0) return result;
  const int64_t afterConnect = nowMs();
  result->tcpTime = afterConnect - afterResolve;
  // The caller's url is sent unchanged as the request target, while the Host header carries the
  // name parsed out of source.host, without its port.
  exchangeHttp(socket, *source.url, url->host, afterConnect, *result, error);
  return result;
}
