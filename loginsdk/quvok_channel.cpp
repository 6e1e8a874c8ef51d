/*
 * Drives one request over a TCP socket and hands the outcome to the owner. connect picks a server
 * and opens the socket, send writes the sealed frame and asks for the reply prefix, and the socket
 * callbacks read the remainder and unseal it with the key left in sKey_ by send. That key is
 * overwritten by each send, so one request is in flight at a time.
 */
#include "loginsdk/quvok_channel.hpp"

#include "loginsdk/quvok_log.hpp"

namespace loginsdk {

// Steps back while the first byte to be cut off is a UTF-8 continuation byte. With limit 31 and a
// three-byte character starting at byte 30, the result is 30 bytes long.
std::string truncatedText(std::string_view text, size_t limit) {
  if (text.size() <= limit) return std::string(text);
  size_t end = limit;
  while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

QuvokChannel::QuvokChannel(QuvokChannelOwner* owner, std::shared_ptr<RemortServerList> servers,
                           std::optional<uint16_t> fixedPort, std::string decryptErrorText)
    : owner_(owner), servers_(std::move(servers)), fixedPort_(fixedPort), decryptErrorText_(std::move(decryptErrorText)) {}

QuvokChannel::~QuvokChannel() { dropSocket(); }

QuvokChannel::ConnectResult QuvokChannel::connect(bool retry, QuvokNetworkStepInfo& info) {
  if (isOpen()) return Started;
  info.cConn = 1;
  QuvokServerChoice choice;
  const bool found = retry ? servers_->getNextRemortHost(choice) : servers_->getRemortHost(choice);
  if (!found) return NoServer;
  timeOut_ = choice.timeoutSeconds;
  info.acHostName = truncatedText(choice.host, QuvokServerEntry::kMaximumHostLength);
  info.wPort = choice.port;
  info.cNetType = static_cast<uint8_t>(servers_->networkType());
  dropSocket();
  // weak_from_this needs the channel to be held by a shared_ptr; otherwise the socket gets an
  // empty delegate and no callback arrives.
  socket_ = platform::TCPSocket::create(weak_from_this());
  const uint16_t port = fixedPort_.value_or(choice.port);
  if (!socket_->connectToHost(choice.host, port, timeOut_).ok()) {
    dropSocket();
    return NotStarted;
  }
  return Started;
}

bool QuvokChannel::send(const QuvokPkgHead& head, ByteView body) {
  if (!socket_) return false;
  auto frame = buildRequestFrame(head, body, sKey_);
  if (!frame) return false;
  socket_->writeData(std::move(*frame), timeOut_, kFirstTag);
  socket_->readDataToLength(kQuvokReplyPrefixLength, timeOut_, kFirstTag);
  return true;
}

void QuvokChannel::disconnect() { dropSocket(); }

// Empties socket_ and clears the delegate before closing, so the close is not reported back and
// isOpen is already false.
void QuvokChannel::dropSocket() {
  if (!socket_) return;
  auto socket = std::move(socket_);
  socket->setDelegate({});
  socket->disconnect();
}

void QuvokChannel::badPacket(const char* logText) {
  if (logText) quvokError("%s", logText);
  // What is left of the stream can no longer be framed.
  dropSocket();
  // Called last, with the socket gone, so the owner may connect again from inside the callback.
  owner_->channelDidReadBadPacket();
}

void QuvokChannel::socketDidConnectToHost(platform::TCPSocket&, const std::string& host, uint16_t port) {
  owner_->channelDidConnect(host, port);
}

void QuvokChannel::socketDidReadData(platform::TCPSocket& socket, platform::ByteView data, long tag) {
  // A late callback from a replaced socket must not touch the current reply.
  if (&socket != socket_.get()) return;
  if (tag == kFirstTag) {
    QuvokServerPkgHead head;
    auto rest = readReplyPrefix(data, head);
    if (!rest) return badPacket(nullptr);
    socket_->readDataToLength(*rest, timeOut_, kSecondTag);
    return;
  }
  if (data.empty() || data.back() != kQuvokETX) return badPacket("can not find ETX");
  auto body = unsealReplyRest(data, sKey_);
  if (!body) return badPacket(decryptErrorText_.c_str());
  owner_->channelDidReadBody(*body);
}

void QuvokChannel::socketWillDisconnectWithError(platform::TCPSocket& socket, const platform::Error& error) {
  if (&socket != socket_.get()) return;
  dropSocket();
  // As with a bad packet, the socket is dropped first so that connect will open a new one.
  owner_->channelDidFail(error);
}

void QuvokChannel::socketDidDisconnect(platform::TCPSocket& socket) {
  if (&socket != socket_.get()) return;
  quvokDebug("disconnected");
  dropSocket();
}

}  // namespace loginsdk
