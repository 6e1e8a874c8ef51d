/*
 * Carries one application request at a time to a login server and hands the reply back through two
 * layers of delegates. QuvokTranSdk checks the input, finds the ticket and calls QuvokTransport,
 * which builds the body and gives it to a channel; the channel's callbacks then travel the same
 * way in reverse. Both layers clear their transfer state before they call a delegate, so a new
 * transfer can be started from inside a callback. The transport and its channel must hold the same
 * server list, because the transport rewinds the list that the channel was given.
 */
#include "loginsdk/quvok_transport.hpp"

#include "loginsdk/quvok_log.hpp"
#include "platform/foundation/settings.hpp"

namespace loginsdk {

// A setting outside 1 to 65535 falls back to the constant: 70000 would otherwise be cut to 4464 by
// the cast to 16 bits.
uint16_t quvokTransportPort() {
  const int64_t port = platform::Settings::shared().integer("QuvokTransportPort", kQuvokTransportPort);
  return port > 0 && port <= 65535 ? static_cast<uint16_t>(port) : kQuvokTransportPort;
}

QuvokTransport::QuvokTransport(uint32_t clientVer, uint32_t pubNo, uint32_t clientType,
                               QuvokTranCallbackProtocol* delegate)
    : delegate_(delegate),
      pkgHead_(static_cast<uint16_t>(clientVer), pubNo, clientType),
      serverList_(std::make_shared<RemortServerList>()) {
  // Built in the body because makeChannel() passes serverList_ on, so the list has to exist first.
  channel_ = makeChannel();
}

QuvokTransport::~QuvokTransport() = default;

std::shared_ptr<QuvokChannel> QuvokTransport::makeChannel() {
  return std::make_shared<QuvokChannel>(this, serverList_, quvokTransportPort(), "Tran Decrypt error");
}

// The list must not be null: resetTransport() and setServerIp() dereference it without a check.
void QuvokTransport::setStServerinfo(std::shared_ptr<RemortServerList> list) {
  serverList_ = std::move(list);
  channel_->setServerList(serverList_);
}

// Ends the transfer without telling the delegate. Dropping kept_ and zeroing retryTimes_ makes the
// next send count as a first try; stInfo_ is left as it was, so the last transfer's record stays
// readable.
int QuvokTransport::resetTransport() {
  pkgHead_.resetHead();
  channel_->disconnect();
  cReplyCode_ = 0;
  kept_.reset();
  retryTimes_ = 0;
  nowHost_.clear();
  nowPort_ = 0;
  serverList_->resetTryOrder();
  return 1;
}

// A null host gives up the fixed server. A refused host returns false and leaves the earlier
// choice in force.
bool QuvokTransport::setServerIp(const std::string* host, uint16_t port) {
  if (host) return serverList_->setHostType(RemortServerList::Fixed, *host, port);
  return serverList_->setHostType(RemortServerList::None);
}

int QuvokTransport::connectToRemortServer() { return channel_->connect(retryTimes_ != 0, stInfo_); }

int QuvokTransport::sendToQuvokTran(uint32_t uin, uint32_t appid, uint32_t role, const MemSig* st, const Data& data,
                                    uint32_t serverTime) {
  stInfo_ = {};
  if (!channel_->isOpen() && connectToRemortServer() != QuvokChannel::Started) return QuvokNotConnected;
  // A retry arrives here with retryTimes_ at 1 and kept_ filled, so the request saved by the first
  // try is not copied again.
  if (retryTimes_ == 0 || !kept_) {
    kept_ = Kept{uin, appid, role, serverTime, st ? std::optional<MemSig>(*st) : std::nullopt, data};
  }
  startTime_ = std::chrono::steady_clock::now();
  pkgHead_.setPkgCmd(kQuvokTransportCommand);
  pkgHead_.setPkgUin(uin);

  Data part;
  const bool sealed = st != nullptr;
  if (sealed) {
    // A key shorter than A1_Key_ is padded with zeros and a longer one is cut. The key stays in
    // the member because channelDidReadBody() needs it to open the answer.
    A1_Key_.fill(0);
    std::copy_n(st->sigKey.begin(), std::min(st->sigKey.size(), A1_Key_.size()), A1_Key_.begin());
    Data plain;
    put_u32_be(plain, serverTime);
    put_bytes(plain, data);
    if (!quvok_seal(plain, A1_Key_, part)) return QuvokRecordMissing;
  } else {
    part = data;
  }
  // Both lengths travel as 16-bit fields, so this check has to come before the casts below.
  if (part.size() > UINT16_MAX || (st && st->sig.size() > UINT16_MAX)) return QuvokRecordMissing;
  stInfo_.wCmd = kQuvokTransportCommand;
  stInfo_.wSubCmd = sealed ? 1 : 0;
  stInfo_.wTry = retryTimes_;

  // The fixed fields take 14 bytes: a 100-byte ticket and a 40-byte part give a body of 1 + 2 + 4
  // + 4 + 2 + 100 + 1 + 40 = 154 bytes.
  Data body;
  put_u8(body, sealed ? 1 : 0);
  put_u16_be(body, static_cast<uint16_t>(part.size()));
  put_u32_be(body, appid);
  put_u32_be(body, role);
  put_u16_be(body, static_cast<uint16_t>(st ? st->sig.size() : 0));
  if (st) put_bytes(body, st->sig);
  put_u8(body, 0);
  put_bytes(body, part);
  if (!channel_->send(pkgHead_, body)) return QuvokRecordMissing;
  cReplyCode_ = 0;
  return QuvokSent;
}

void QuvokTransport::channelDidConnect(const std::string& host, uint16_t port) {
  nowHost_ = host;
  nowPort_ = port;
  stInfo_.acHostIp = truncatedText(host, QuvokServerEntry::kMaximumHostLength);
}

void QuvokTransport::channelDidReadBody(const Data& body) {
  const uint8_t* cursor = body.data();
  int32_t left = countOf(body);
  uint8_t replyCode = 0, subCommand = 0, reservedLength = 0;
  uint16_t dataLength = 0;
  Data reserved;
  // Five fixed bytes come first, then the reserved ones, and the rest is the sealed answer. With a
  // reserved length of 3 the answer starts at offset 8.
  if (read_u8(cursor, left, replyCode) != 0 || read_u8(cursor, left, subCommand) != 0 ||
      read_u16_be(cursor, left, dataLength) != 0 || read_u8(cursor, left, reservedLength) != 0 ||
      read_bytes(cursor, left, reservedLength, reserved) != 0) {
    return recvPkgError();
  }
  auto answer = quvok_unseal(ByteView(cursor, static_cast<size_t>(left)), A1_Key_);
  if (!answer) {
    quvokError("Tran Decrypt error");
    return recvPkgError();
  }
  cReplyCode_ = replyCode;
  networkInfoReport(replyCode, std::nullopt);
  // Cleared before the delegate runs; done afterwards, it would wipe the request saved by a
  // transfer the delegate had just started.
  retryTimes_ = 0;
  kept_.reset();
  if (replyCode == 0) {
    delegate_->tranSuccessWithData(*answer);
  } else {
    delegate_->tranFailed(QuvokFailureRefused, std::nullopt);
  }
}

void QuvokTransport::channelDidReadBadPacket() { recvPkgError(); }

// A malformed answer ends the transfer at once; only a network failure leads to a retry.
void QuvokTransport::recvPkgError() {
  networkInfoReport(kQuvokBadPacket, std::string("return pkg error"));
  retryTimes_ = 0;
  kept_.reset();
  delegate_->tranFailed(QuvokFailureRefused, std::string("rsp pkg error"));
}

void QuvokTransport::channelDidFail(const platform::Error& error) {
  networkInfoReport(kQuvokNetworkError, error.description);
  if (retryTimes_ == 0 && kept_) {
    retryTimes_ = 1;
    // The send takes references into this local copy, so they stay valid even if kept_ is reset
    // while it runs.
    const Kept kept = *kept_;
    if (sendToQuvokTran(kept.uin, kept.appid, kept.role, kept.st ? &*kept.st : nullptr, kept.data, kept.time) ==
        QuvokSent) {
      return;
    }
  }
  // Reached when the second try has failed too, when the resend could not be started, or when no
  // request was kept.
  kept_.reset();
  retryTimes_ = 0;
  delegate_->tranFailed(QuvokFailureNetwork, std::nullopt);
}

// Completes the record that the send began. Without an error text, acErrorStr keeps what it held.
void QuvokTransport::networkInfoReport(int16_t result, const std::optional<std::string>& error) {
  stInfo_.dwUsed = static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startTime_).count());
  stInfo_.wRst = result;
  if (error) stInfo_.acErrorStr = truncatedText(*error, 63);
}

QuvokTranSdk::QuvokTranSdk(QuvokTranHost* host, QuvokTranCallbackProtocol* delegate)
    : host_(host),
      tranDelegate_(delegate),
      transport_(std::make_unique<QuvokTransport>(8001, host->sdkPubNoForApp(), host->sdkClientTypeForApp(), this)) {
  // Replaces the list the transport made for itself with the host's, so both work on the same try
  // order.
  transport_->setStServerinfo(host->sdkServerInfo());
}

int QuvokTranSdk::sendToQuvokTran(const std::string& account, uint32_t appid, uint32_t role, const Data& data) {
  if (iInTranProcess_) {
    quvokWarning("Has in Tran Process, return error");
    return Busy;
  }
  if (data.empty()) return BadRequest;
  std::string uinText = account;
  if (host_->isNameAccount(account)) {
    auto mapped = host_->uinTextForName(account);
    if (!mapped) return NoTicketOrConnection;
    uinText = *mapped;
  }
  // The ticket is looked up by the numeric account text, which is why a name has to be mapped
  // first.
  auto st = host_->stTicket(uinText, appid);
  if (!st) return NoTicketOrConnection;
  const uint32_t uin = static_cast<uint32_t>(std::strtoul(uinText.c_str(), nullptr, 10));
  return returnTranValue(transport_->sendToQuvokTran(uin, appid, role, st.get(), data, host_->serverTime()));
}

// Turns the transport's codes into Result values: 0 becomes Started, 1 and 3 become
// NoTicketOrConnection, and the rest, such as 4, become BadRequest. Only a sent request marks the
// transfer as running, so a refused one does not block the next call.
int QuvokTranSdk::returnTranValue(int engineResult) {
  switch (engineResult) {
    case QuvokSent: iInTranProcess_ = true; return Started;
    case 1:
    case QuvokNotConnected: return NoTicketOrConnection;
    default: return BadRequest;
  }
}

int QuvokTranSdk::resetTranProcess() {
  transport_->resetTransport();
  iInTranProcess_ = false;
  return 1;
}

void QuvokTranSdk::tranSuccessWithData(const Data& data) {
  if (!iInTranProcess_) {
    quvokDebug("Has Not In tran process");
    return;
  }
  // Resetting first lowers the busy flag; otherwise a send made from the delegate's callback would
  // return Busy. The answer belongs to the caller's frame, so the reset does not touch it.
  resetTranProcess();
  if (tranDelegate_) tranDelegate_->tranSuccessWithData(data);
}

void QuvokTranSdk::tranFailed(int type, const std::optional<std::string>& message) {
  if (!iInTranProcess_) {
    quvokDebug("Has Not In tran process");
    return;
  }
  resetTranProcess();
  if (tranDelegate_) tranDelegate_->tranFailed(type, message);
}

}  // namespace loginsdk
