#pragma once
// QuvokProtocol, the client side of the account login protocol: one TCP connection to a server
// of the server list, the six requests (ping, password login, check and refresh of a verify
// picture, name to uin, ticket exchange), the replies read, unsealed and filed by tag, the server
// clock offset, retries after network errors, and one report per outcome to its delegate.
//
// It does not interpret tickets: the facade reads the filed records after a success. Main thread
// only; the socket reports on the main run loop. The delegate (the login log proxy, which owns
// the engine) is not owned.
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "loginsdk/quvok_callbacks.hpp"
#include "loginsdk/quvok_channel.hpp"
#include "loginsdk/quvok_pkg_head.hpp"
#include "loginsdk/quvok_tlv.hpp"
#include "loginsdk/remort_server_list.hpp"

namespace loginsdk {

inline constexpr uint16_t kQuvokLoginCommand = 0x0810;
inline constexpr uint16_t kQuvokPingCommand = 0x0811;
inline constexpr uint16_t kQuvokTransportCommand = 0x0812;

// Send results of the requests.
enum QuvokSendResult : int { QuvokSent = 0, QuvokNotConnected = 3, QuvokRecordMissing = 4 };

// Reply codes of the login server.
enum QuvokReplyCode : uint8_t { QuvokReplySuccess = 0, QuvokReplyNeedPicture = 2 };

// The request in flight.
enum QuvokFunction : int {
  QuvokFunctionNone = 0, QuvokFunctionLogin = 1, QuvokFunctionCheckPic = 2, QuvokFunctionRefreshPic = 3,
  QuvokFunctionNameToUin = 4, QuvokFunctionExchange = 5, QuvokFunctionPing = 6,
};

// Failure types the engine reports.
enum QuvokFailure : int { QuvokFailureNetwork = 1, QuvokFailureBadPacket = 6, QuvokFailureRefused = 16 };

inline constexpr int16_t kQuvokNetworkError = -2001;
inline constexpr int16_t kQuvokBadPacket = -2006;

using QuvokTlvList = std::map<std::string, std::shared_ptr<QuvokTlv>>;
using QuvokSigTlvList = std::map<std::string, std::map<std::string, std::shared_ptr<QuvokTlv>>>;

class QuvokProtocol : public QuvokChannelOwner {
 public:
  static constexpr int kMaximumPingRetries = 5;

  QuvokProtocol(uint32_t clientVer, uint32_t pubNo, uint32_t clientType, QuvokProtocolDelegate* delegate);
  ~QuvokProtocol() override;

  int resetProtocol();
  bool setServerIp(const std::string* host, uint16_t port);
  void setLoginAppid(uint32_t appid, uint32_t subAppid);
  void setPkgHeadUin(uint32_t uin);
  uint32_t pkgHeadUin() const { return pkgHead_.pkgUin(); }
  // False when the list is longer than the record holds (nothing changes then).
  bool setOtherAppidList(const std::vector<uint32_t>& appids, uint32_t bitmap);

  int addBasicTlv(std::shared_ptr<QuvokTlv> record);
  std::shared_ptr<QuvokTlv> basicTlvByTag(uint16_t tag) const;
  const std::map<std::string, std::shared_ptr<QuvokTlv>>* sigTlvDictByTag(uint16_t tag) const;
  const QuvokSigTlvList& reslutSigTlvList() const { return resultSigTlvList_; }
  RemortServerList& stServerinfo() { return *serverList_; }
  std::shared_ptr<RemortServerList> sharedServerList() const { return serverList_; }
  uint8_t cReplyCode() const { return cReplyCode_; }
  int cPingRst() const { return cPingRst_; }
  bool hasPingServer() const { return cPingRst_ != 1; }
  uint32_t serverTime() const;
  const QuvokNetworkStepInfo& stInfo() const { return stInfo_; }

  int connectToRemortServer();
  void disconnect();

  // Builds the password ticket TGTGT from the password's MD5: 1, or 0 without a 0x100 record, or
  // when no random key could be drawn.
  int genTGTGTbyPasswd(const std::array<uint8_t, 16>& passwordMd5, uint32_t uin, uint8_t flag, MemSig& out);

  int pingServer();
  int loginWithPasswd(const MemSig& tgtgt);
  int checkPic();
  int refreshPic();
  int nameToUin();
  int exchangeSig(const MemSig& tgt);

  // Reads a plain reply body after its sub-command and reply code: the record list. 1 read, 0 failed.
  int decodeTlvList(const uint8_t*& cursor, int32_t& left);

  void channelDidConnect(const std::string& host, uint16_t port) override;
  void channelDidReadBody(const Data& body) override;
  void channelDidReadBadPacket() override;
  void channelDidFail(const platform::Error& error) override;

 private:
  int sendRequest(QuvokFunction function, const MemSig* ticket);
  bool encodeRecords(QuvokFunction function, const MemSig* ticket, Data& body, uint16_t& subCommand);
  void networkInfoReport(int16_t result, const std::optional<std::string>& error);
  void recvPkgError();
  void finishRequest();
  void fileReplyRecord(const std::shared_ptr<QuvokTlv>& record);
  std::shared_ptr<QuvokChannel> makeChannel();

  QuvokProtocolDelegate* delegate_;
  QuvokPkgHead pkgHead_;
  uint8_t cReplyCode_ = 0;
  int cPingRst_ = 0;
  int32_t dwDiffTime_ = 0;
  uint32_t dwClientIP_ = 0;
  // The mobile carrier's name for the ping's 0x141 record. A desktop has none, so it stays empty
  // and pings name the carrier "Unknown".
  std::string crtCarrierName_;
  QuvokTlvList basicInfoTlvList_;
  uint32_t dwSigAppid_ = 0;
  QuvokSigTlvList resultSigTlvList_;
  std::shared_ptr<RemortServerList> serverList_;
  std::shared_ptr<QuvokChannel> channel_;
  QuvokKey A1_Key_{};
  std::optional<MemSig> retryPara_;
  uint16_t retryTimes_ = 0;
  QuvokFunction nowFunction_ = QuvokFunctionNone;
  std::string nowHost_;
  uint16_t nowPort_ = 0;
  std::chrono::steady_clock::time_point startTime_;
  QuvokNetworkStepInfo stInfo_;
};

}  // namespace loginsdk
