#pragma once
// The transport channel: an application's own data carried to the login servers under a
// signed-in account (command 0x0812). The data is sealed with the key of the account's ST ticket,
// the ticket rides along for the server to check, and the answer comes back sealed the same way.
// QuvokTransport frames one transfer at a time and retries once on the next server; it always
// connects to port 8080. QuvokTranSdk finds the account's ST ticket in the facade's cache and
// reports the end of a transfer to its delegate. Main thread only.
//
// The port is the setting "QuvokTransportPort" (8080 unless a deployment moves it).
#include <memory>
#include <optional>
#include <string>

#include "loginsdk/quvok_channel.hpp"
#include "loginsdk/quvok_protocol.hpp"

namespace loginsdk {

inline constexpr uint16_t kQuvokTransportPort = 8080;
uint16_t quvokTransportPort();
inline constexpr uint32_t kQuvokLoginLogRole = 85;

class QuvokTranCallbackProtocol {
 public:
  virtual ~QuvokTranCallbackProtocol() = default;
  virtual void tranSuccessWithData(const Data& data) = 0;
  virtual void tranFailed(int type, const std::optional<std::string>& message) = 0;
};

class QuvokTransport : public QuvokChannelOwner {
 public:
  QuvokTransport(uint32_t clientVer, uint32_t pubNo, uint32_t clientType, QuvokTranCallbackProtocol* delegate);
  ~QuvokTransport() override;

  int resetTransport();
  bool setServerIp(const std::string* host, uint16_t port);
  void disconnect() { channel_->disconnect(); }
  uint8_t cReplyCode() const { return cReplyCode_; }
  RemortServerList& stServerinfo() { return *serverList_; }
  void setStServerinfo(std::shared_ptr<RemortServerList> list);
  const QuvokNetworkStepInfo& stInfo() const { return stInfo_; }

  int connectToRemortServer();
  // 0 sent, 3 not connected, 4 the data does not fit a request (or no random key).
  int sendToQuvokTran(uint32_t uin, uint32_t appid, uint32_t role, const MemSig* st, const Data& data,
                      uint32_t serverTime);

  void channelDidConnect(const std::string& host, uint16_t port) override;
  void channelDidReadBody(const Data& body) override;
  void channelDidReadBadPacket() override;
  void channelDidFail(const platform::Error& error) override;

 private:
  struct Kept {
    uint32_t uin = 0, appid = 0, role = 0, time = 0;
    std::optional<MemSig> st;
    Data data;
  };
  void networkInfoReport(int16_t result, const std::optional<std::string>& error);
  void recvPkgError();
  std::shared_ptr<QuvokChannel> makeChannel();

  QuvokTranCallbackProtocol* delegate_;
  QuvokPkgHead pkgHead_;
  uint8_t cReplyCode_ = 0;
  std::shared_ptr<RemortServerList> serverList_;
  std::shared_ptr<QuvokChannel> channel_;
  QuvokKey A1_Key_{};
  std::string nowHost_;
  uint16_t nowPort_ = 0;
  std::chrono::steady_clock::time_point startTime_;
  QuvokNetworkStepInfo stInfo_;
  uint16_t retryTimes_ = 0;
  std::optional<Kept> kept_;
};

// What the transport facade needs of the SDK facade.
class QuvokTranHost {
 public:
  virtual ~QuvokTranHost() = default;
  virtual bool isNameAccount(const std::string& account) const = 0;
  virtual std::optional<std::string> uinTextForName(const std::string& name) const = 0;
  virtual std::shared_ptr<MemSig> stTicket(const std::string& uinText, uint32_t appid) const = 0;
  virtual uint32_t serverTime() const = 0;
  virtual uint32_t sdkPubNoForApp() const = 0;
  virtual uint32_t sdkClientTypeForApp() const = 0;
  virtual std::shared_ptr<RemortServerList> sdkServerInfo() const = 0;
};

class QuvokTranSdk : public QuvokTranCallbackProtocol {
 public:
  enum Result : int { Started = 0, NoTicketOrConnection = 1, Busy = 6, BadRequest = 17 };

  QuvokTranSdk(QuvokTranHost* host, QuvokTranCallbackProtocol* delegate);

  int sendToQuvokTran(const std::string& account, uint32_t appid, uint32_t role, const Data& data);
  int returnTranValue(int engineResult);
  int resetTranProcess();
  void setTranDelegate(QuvokTranCallbackProtocol* delegate) { tranDelegate_ = delegate; }
  bool isInTranProcess() const { return iInTranProcess_; }
  QuvokTransport& transport() { return *transport_; }

  void tranSuccessWithData(const Data& data) override;
  void tranFailed(int type, const std::optional<std::string>& message) override;

 private:
  QuvokTranHost* host_;
  QuvokTranCallbackProtocol* tranDelegate_;
  std::unique_ptr<QuvokTransport> transport_;
  bool iInTranProcess_ = false;
};

}  // namespace loginsdk
