#pragma once
// One connection to a login server, shared by the login engine and the transport channel: picks
// the server from the server list (the next one on a retry), connects with that entry's time-out,
// writes a request frame under a fresh body key and reads the reply frame back in its two steps,
// checking and unsealing it. The owner hears the plain body, a bad packet or a network error.
//
// A socket that failed is dropped at once and a new one is made for the next attempt. Main
// thread only; the owner is not owned and outlives the channel.
#include <memory>
#include <optional>
#include <string>

#include "loginsdk/quvok_callbacks.hpp"
#include "loginsdk/quvok_frame.hpp"
#include "loginsdk/remort_server_list.hpp"
#include "platform/net/tcp_socket.hpp"

namespace loginsdk {

class QuvokChannelOwner {
 public:
  virtual ~QuvokChannelOwner() = default;
  virtual void channelDidConnect(const std::string& host, uint16_t port) = 0;
  virtual void channelDidReadBody(const Data& body) = 0;
  virtual void channelDidReadBadPacket() = 0;
  virtual void channelDidFail(const platform::Error& error) = 0;
};

class QuvokChannel : public platform::TCPSocketDelegate, public std::enable_shared_from_this<QuvokChannel> {
 public:
  enum ConnectResult : int { Started = 0, NotStarted = 1, NoServer = 3 };

  // `fixedPort`: connect there whatever port the server entry names (the transport's 8080).
  QuvokChannel(QuvokChannelOwner* owner, std::shared_ptr<RemortServerList> servers,
               std::optional<uint16_t> fixedPort, std::string decryptErrorText);
  ~QuvokChannel() override;

  // Connects unless connected or connecting; on a retry asks the list for its next server.
  // Fills the connect fields of `info`.
  ConnectResult connect(bool retry, QuvokNetworkStepInfo& info);
  bool isConnected() const { return socket_ && socket_->isConnected(); }
  bool isOpen() const { return socket_ && (socket_->isConnected() || socket_->isConnecting()); }
  // Frames and writes a request, then waits for its reply. False when no frame could be built.
  bool send(const QuvokPkgHead& head, ByteView body);
  void disconnect();

  void setServerList(std::shared_ptr<RemortServerList> servers) { servers_ = std::move(servers); }
  const std::shared_ptr<RemortServerList>& serverList() const { return servers_; }
  double timeOut() const { return timeOut_; }

  void socketDidConnectToHost(platform::TCPSocket& socket, const std::string& host, uint16_t port) override;
  void socketDidReadData(platform::TCPSocket& socket, platform::ByteView data, long tag) override;
  void socketWillDisconnectWithError(platform::TCPSocket& socket, const platform::Error& error) override;
  void socketDidDisconnect(platform::TCPSocket& socket) override;

 private:
  static constexpr long kFirstTag = 1;
  static constexpr long kSecondTag = 2;

  void dropSocket();
  void badPacket(const char* logText);

  QuvokChannelOwner* owner_;
  std::shared_ptr<RemortServerList> servers_;
  std::optional<uint16_t> fixedPort_;
  std::string decryptErrorText_;
  std::shared_ptr<platform::TCPSocket> socket_;
  double timeOut_ = 10.0;
  QuvokKey sKey_{};
};

}  // namespace loginsdk
