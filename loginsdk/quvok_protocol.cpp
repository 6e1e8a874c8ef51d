/*
 * Sends one login request after another to the server and files the records of the replies by tag.
 * A request goes through sendRequest, which connects if need be, encodes the records and notes the
 * function in flight; the channel later calls back with a body, a bad packet or a failure, which
 * ends in a delegate call unless a retry went out. Records set by the caller and records received
 * share basicInfoTlvList_, so what one reply brings can be part of the next request. Tickets are
 * filed under the appid of setLoginAppid, which therefore has to be called before the request.
 */
#include "loginsdk/quvok_protocol.hpp"

#include <ctime>
#include <set>

#include "loginsdk/quvok_log.hpp"

namespace loginsdk {
namespace {

constexpr uint16_t kPasswordTicketVersion = 1;

// Tags whose records are filed by appid under dwSigAppid_. 0x11d is not among them because it
// names its own appid, which addBasicTlv uses instead.
bool isTicketTag(uint16_t tag) {
  static const std::set<uint16_t> tags = {0x101, 0x102, 0x103, 0x106, 0x10a, 0x10b, 0x10c, 0x10d, 0x10e, 0x10f,
                                          0x110, 0x111, 0x114, 0x115, 0x117, 0x11c, 0x120, 0x121};
  return tags.contains(tag);
}

uint32_t localTime() { return static_cast<uint32_t>(std::time(nullptr)); }

struct RequestShape {
  uint16_t command;
  uint16_t subCommand;
  std::vector<uint16_t> tags;  // 0x106 and 0x10a come from the ticket argument
};

}  // namespace

// Puts 0x116 and 0x18 in place at once, since encodeRecords refuses a ping without 0x18 and a full
// login, lookup or exchange without 0x116. Later setters change these same objects rather than
// adding new ones.
QuvokProtocol::QuvokProtocol(uint32_t clientVer, uint32_t pubNo, uint32_t clientType, QuvokProtocolDelegate* delegate)
    : delegate_(delegate),
      pkgHead_(static_cast<uint16_t>(clientVer), pubNo, clientType),
      serverList_(std::make_shared<RemortServerList>()) {
  auto appids = std::make_shared<QuvokTlv_0x116>();
  appids->dwMiscBitmap = 12;
  addBasicTlv(appids);
  auto ping = std::make_shared<QuvokTlv_0x18>();
  ping->dwAppClientVer = clientVer;
  addBasicTlv(ping);
  channel_ = makeChannel();
}

QuvokProtocol::~QuvokProtocol() = default;

std::shared_ptr<QuvokChannel> QuvokProtocol::makeChannel() {
  return std::make_shared<QuvokChannel>(this, serverList_, std::nullopt, "Decrypt error");
}

// Drops the last reply and the request in flight, but keeps the clock offset, the client address
// and records such as 0x100 and 0x108 for the next login. If 0x104 stayed, the next login would
// send the short list {0x104, 0x106} instead of the full one.
int QuvokProtocol::resetProtocol() {
  pkgHead_.resetHead();
  channel_->disconnect();
  cReplyCode_ = 0;
  basicInfoTlvList_.erase("0x104");
  basicInfoTlvList_.erase("0x17");
  // The record itself must stay for the next request; emptying its appid list keeps the extra
  // appids of one login out of the following one.
  if (auto appids = tlv_cast<QuvokTlv_0x116>(basicTlvByTag(0x116))) {
    appids->dwGetAppSig = 0;
    appids->cAppidNum = 0;
  }
  resultSigTlvList_.clear();
  nowHost_.clear();
  nowPort_ = 0;
  retryTimes_ = 0;
  nowFunction_ = QuvokFunctionNone;
  retryPara_.reset();
  serverList_->resetTryOrder();
  return 1;
}

bool QuvokProtocol::setServerIp(const std::string* host, uint16_t port) {
  if (host) return serverList_->setHostType(RemortServerList::Fixed, *host, port);
  return serverList_->setHostType(RemortServerList::None);
}

// Without a 0x100 record nothing changes, not even the appid under which tickets are filed.
void QuvokProtocol::setLoginAppid(uint32_t appid, uint32_t subAppid) {
  auto ids = tlv_cast<QuvokTlv_0x100>(basicTlvByTag(0x100));
  if (!ids) return;
  ids->dwAppID = appid;
  ids->dwSubAppID = subAppid;
  dwSigAppid_ = appid;
}

void QuvokProtocol::setPkgHeadUin(uint32_t uin) {
  pkgHead_.setPkgUin(uin);
  if (auto ping = tlv_cast<QuvokTlv_0x18>(basicTlvByTag(0x18))) ping->dwUin = uin;
}

// With an empty list, a zero bitmap or no 0x116 record it returns true and leaves the earlier
// contents as they are.
bool QuvokProtocol::setOtherAppidList(const std::vector<uint32_t>& appids, uint32_t bitmap) {
  auto record = tlv_cast<QuvokTlv_0x116>(basicTlvByTag(0x116));
  if (!record || appids.empty() || bitmap == 0) return true;
  if (appids.size() > QuvokTlv_0x116::kMaximumAppids) return false;
  record->dwGetAppSig = bitmap;
  record->cAppidNum = static_cast<uint8_t>(appids.size());
  for (size_t i = 0; i < appids.size(); ++i) record->setAdwAppidList(appids[i], i);
  return true;
}

// Files a record in place of an older one with the same key. 0x17 and 0x130 also set the clock
// offset; 0x130 is then dropped, while 0x17 is stored too.
int QuvokProtocol::addBasicTlv(std::shared_ptr<QuvokTlv> record) {
  if (!record) return 1;
  const uint16_t tag = record->wTlvT;
  if (tag == 0x17) {
    auto time = tlv_cast<QuvokTlv_0x17>(record);
    if (time) {
      cPingRst_ = 2;
      // Server time minus local time, in seconds. With the server at 940 and the local clock at
      // 1000 the unsigned difference wraps, and the cast turns it into -60; serverTime adds that
      // back to the local clock.
      dwDiffTime_ = static_cast<int32_t>(time->dwTime - localTime());
      dwClientIP_ = time->dwClientIP;
    }
  }
  if (tag == 0x130) {
    if (auto time = tlv_cast<QuvokTlv_0x17>(record)) dwDiffTime_ = static_cast<int32_t>(time->dwTime - localTime());
    return 1;
  }
  if (isTicketTag(tag)) {
    resultSigTlvList_[record->getTlvTagString()][std::to_string(dwSigAppid_)] = record;
  } else if (tag == 0x11d) {
    if (auto other = tlv_cast<QuvokTlv_0x11d>(record)) {
      resultSigTlvList_["0x11d"][std::to_string(other->dwAppid)] = record;
    }
  } else {
    basicInfoTlvList_[record->getTlvTagString()] = record;
  }
  return 1;
}

std::shared_ptr<QuvokTlv> QuvokProtocol::basicTlvByTag(uint16_t tag) const {
  auto found = basicInfoTlvList_.find(tlvTagString(tag));
  return found == basicInfoTlvList_.end() ? nullptr : found->second;
}

// The pointer looks into resultSigTlvList_, so it must not be kept across resetProtocol, which
// clears that map.
const std::map<std::string, std::shared_ptr<QuvokTlv>>* QuvokProtocol::sigTlvDictByTag(uint16_t tag) const {
  auto found = resultSigTlvList_.find(tlvTagString(tag));
  return found == resultSigTlvList_.end() ? nullptr : &found->second;
}

// Zero unless the last ping state is 2, which a 0x17 record sets. A new ping sets the state to 1,
// so the time is unknown again until its answer.
uint32_t QuvokProtocol::serverTime() const { return cPingRst_ == 2 ? localTime() + dwDiffTime_ : 0; }

int QuvokProtocol::connectToRemortServer() {
  return channel_->connect(retryTimes_ != 0, stInfo_);
}

void QuvokProtocol::disconnect() { channel_->disconnect(); }

// The sealing key is the MD5 of the password digest, four zero bytes and the uin, 24 bytes in all.
// The sealed text carries a fresh random A1_Key_, also returned as out.sigKey, with which
// decodeTlvList later opens the reply's 0x119. Ticket and key therefore belong together and must
// be replaced together.
int QuvokProtocol::genTGTGTbyPasswd(const std::array<uint8_t, 16>& passwordMd5, uint32_t uin, uint8_t flag, MemSig& out) {
  auto ids = tlv_cast<QuvokTlv_0x100>(basicTlvByTag(0x100));
  if (!ids) return 0;
  out.sigName = "TGTGT";
  out.dwAppid = ids->dwAppID;
  Data keyInput(passwordMd5.begin(), passwordMd5.end());
  put_u32_be(keyInput, 0);
  put_u32_be(keyInput, uin);
  const auto sealingKey = md5_digest(keyInput);
  std::array<uint8_t, 4> salt{};
  if (!random_key_bytes(A1_Key_) || !random_key_bytes(salt)) return 0;
  out.sigKey.assign(A1_Key_.begin(), A1_Key_.end());
  Data plain;
  // The fields add up to 69 bytes: 2 for the version, 4 of salt, 28 in seven 32-bit numbers, 1
  // flag, 16 of digest, 16 of key and 2 zero bytes.
  plain.reserve(69);
  put_u16_be(plain, kPasswordTicketVersion);
  put_bytes(plain, salt);
  put_u32_be(plain, ids->wDBBufVer);
  put_u32_be(plain, ids->dwAppID);
  put_u32_be(plain, ids->dwAppClientVer);
  put_u32_be(plain, 0);
  put_u32_be(plain, uin);
  // The ticket carries server time; until a 0x17 or 0x130 record has come the offset is 0 and this
  // is plain local time.
  put_u32_be(plain, localTime() + dwDiffTime_);
  put_u32_be(plain, dwClientIP_);
  put_u8(plain, flag);
  put_bytes(plain, passwordMd5);
  put_bytes(plain, A1_Key_);
  put_u16_be(plain, 0);
  out.sig.clear();
  return quvok_seal(plain, sealingKey, out.sig) ? 1 : 0;
}

int QuvokProtocol::pingServer() {
  // A redirect names the next server once; an older one must not outlive the ping that sent it.
  basicInfoTlvList_.erase("0x140");
  return sendRequest(QuvokFunctionPing, nullptr);
}
int QuvokProtocol::loginWithPasswd(const MemSig& tgtgt) { return sendRequest(QuvokFunctionLogin, &tgtgt); }
int QuvokProtocol::checkPic() { return sendRequest(QuvokFunctionCheckPic, nullptr); }
int QuvokProtocol::refreshPic() { return sendRequest(QuvokFunctionRefreshPic, nullptr); }
int QuvokProtocol::nameToUin() { return sendRequest(QuvokFunctionNameToUin, nullptr); }
int QuvokProtocol::exchangeSig(const MemSig& tgt) { return sendRequest(QuvokFunctionExchange, &tgt); }

// Writes the sub-command, the record count and then the records in the order of tags. On false the
// body may hold part of the list, so the caller has to discard it.
bool QuvokProtocol::encodeRecords(QuvokFunction function, const MemSig* ticket, Data& body, uint16_t& subCommand) {
  const bool ksid = basicTlvByTag(0x108) != nullptr;
  const std::vector<uint16_t> session = {0x108, 0x109};
  std::vector<uint16_t> tags;
  // Once a 0x108 is stored, 0x108 and 0x109 go in front and both are required, so whoever adds the
  // first must add the second. A full login then grows from four records to six.
  auto withSession = [&](std::vector<uint16_t> rest) {
    if (ksid) tags = session;
    tags.insert(tags.end(), rest.begin(), rest.end());
  };
  switch (function) {
    case QuvokFunctionPing: subCommand = 0; tags = {0x18, 0x141}; break;
    case QuvokFunctionLogin:
      subCommand = 1;
      if (basicTlvByTag(0x104)) tags = {0x104, 0x106};
      else withSession({0x100, 0x107, 0x116, 0x106});
      break;
    case QuvokFunctionCheckPic: subCommand = 2; tags = {0x104, 0x2}; break;
    case QuvokFunctionRefreshPic: subCommand = 3; tags = {0x104}; break;
    case QuvokFunctionNameToUin: subCommand = 4; withSession({0x100, 0x107, 0x116, 0x112}); break;
    case QuvokFunctionExchange: subCommand = 5; withSession({0x100, 0x10a, 0x116}); break;
    case QuvokFunctionNone: return false;
  }
  put_u16_be(body, subCommand);
  put_u16_be(body, static_cast<uint16_t>(tags.size()));
  for (uint16_t tag : tags) {
    std::shared_ptr<QuvokTlv> record;
    if (tag == 0x106 || tag == 0x10a) {
      if (!ticket) return false;
      record = std::make_shared<QuvokTlv_Buff>(tag, ticket->sig);
    } else if (tag == 0x141) {
      auto carrier = std::make_shared<QuvokTlv_0x141>();
      carrier->sOperator = crtCarrierName_.empty() ? "Unknown" : crtCarrierName_;
      carrier->wNetType = static_cast<uint16_t>(serverList_->networkType());
      record = carrier;
    } else {
      record = basicTlvByTag(tag);
    }
    if (!record || record->encode(body) != 0) return false;
  }
  return true;
}

int QuvokProtocol::sendRequest(QuvokFunction function, const MemSig* ticket) {
  stInfo_ = {};
  // Connecting comes first: a request whose records are missing still opens the connection the
  // next one uses, and without a connection every request answers "not connected".
  if (!channel_->isOpen() && connectToRemortServer() != QuvokChannel::Started) {
    quvokError("Not connect yet");
    return QuvokNotConnected;
  }
  Data body;
  uint16_t subCommand = 0;
  if (!encodeRecords(function, ticket, body, subCommand)) {
    quvokWarning("a record of the request is missing");
    return QuvokRecordMissing;
  }
  // Time, function and ticket are noted before the send because the channel's callbacks read them.
  startTime_ = std::chrono::steady_clock::now();
  nowFunction_ = function;
  // The ticket cannot be null here: both functions list 0x106 or 0x10a, and encodeRecords fails on
  // those without one.
  if (function == QuvokFunctionLogin || function == QuvokFunctionExchange) {
    retryPara_ = *ticket;
    // The reply to this request is unsealed with A1_Key_, so the key must be the one that belongs
    // to the ticket being sent.
    std::copy_n(ticket->sigKey.begin(), std::min(ticket->sigKey.size(), A1_Key_.size()), A1_Key_.begin());
  }
  // State 1 makes hasPingServer false, which holds back logins until the ping is answered or given
  // up.
  if (function == QuvokFunctionPing) cPingRst_ = 1;
  pkgHead_.setPkgCmd(function == QuvokFunctionPing ? kQuvokPingCommand : kQuvokLoginCommand);
  stInfo_.wCmd = pkgHead_.pkgCmd();
  stInfo_.wSubCmd = subCommand;
  stInfo_.wTry = retryTimes_;
  if (!channel_->send(pkgHead_, body)) {
    quvokError("no request frame: no secure random key");
    // No reply will come, so the function in flight is taken back, and a ping moves to state 3;
    // left at 1 it would keep logins waiting.
    nowFunction_ = QuvokFunctionNone;
    retryPara_.reset();
    if (function == QuvokFunctionPing) cPingRst_ = 3;
    return QuvokRecordMissing;
  }
  cReplyCode_ = 0;
  return QuvokSent;
}

// Records are filed as they are read, so a list that breaks off halfway leaves its earlier records
// in place. A 0x119 is not filed itself: it is opened, and the list inside, with the same layout
// of count, tag and record, is filed instead.
int QuvokProtocol::decodeTlvList(const uint8_t*& cursor, int32_t& left) {
  uint16_t count = 0;
  if (read_u16_be(cursor, left, count) != 0) return 0;
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t tag = 0;
    if (read_u16_be(cursor, left, tag) != 0) return 0;
    auto record = QuvokTlvFactory::initTlvWithTag(tag);
    if (record->decode(cursor, left) != 0) return 0;
    if (tag != 0x119) {
      addBasicTlv(record);
      continue;
    }
    auto sealed = tlv_cast<QuvokTlv_Buff>(record);
    auto plain = quvok_unseal(sealed->acSigBuff, A1_Key_);
    if (!plain) {
      quvokError("0x119 Decrypt error");
      return 0;
    }
    const uint8_t* inner = plain->data();
    int32_t innerLeft = countOf(*plain);
    uint16_t innerCount = 0;
    if (read_u16_be(inner, innerLeft, innerCount) != 0) return 0;
    for (uint16_t j = 0; j < innerCount; ++j) {
      uint16_t innerTag = 0;
      if (read_u16_be(inner, innerLeft, innerTag) != 0) return 0;
      auto innerRecord = QuvokTlvFactory::initTlvWithTag(innerTag);
      if (innerRecord->decode(inner, innerLeft) != 0) return 0;
      addBasicTlv(innerRecord);
    }
  }
  return 1;
}

void QuvokProtocol::channelDidConnect(const std::string& host, uint16_t port) {
  nowHost_ = host;
  nowPort_ = port;
  stInfo_.acHostIp = truncatedText(host, QuvokServerEntry::kMaximumHostLength);
}

void QuvokProtocol::channelDidReadBody(const Data& body) {
  const uint8_t* cursor = body.data();
  int32_t left = countOf(body);
  uint16_t subCommand = 0;
  uint8_t replyCode = 0;
  if (read_u16_be(cursor, left, subCommand) != 0 || read_u8(cursor, left, replyCode) != 0 ||
      decodeTlvList(cursor, left) != 1) {
    return recvPkgError();
  }
  cReplyCode_ = replyCode;
  // Tells the server list which server answered the ping and, if the reply brought a 0x140, which
  // one to use next.
  if (nowFunction_ == QuvokFunctionPing && !nowHost_.empty() && nowPort_ != 0) {
    auto next = tlv_cast<QuvokTlv_0x140>(basicTlvByTag(0x140));
    serverList_->setNowIp(nowHost_, nowPort_, next ? &next->sLoginHost : nullptr, next ? next->wLoginPort : 0);
  }
  networkInfoReport(replyCode, std::nullopt);
  // The request is closed before the delegate hears of it, because the delegate may send the next
  // one at once and its state would otherwise be wiped here.
  finishRequest();
  // The pointers are null because the records are already filed, and the delegate reads them from
  // the engine. A ping's success arrives through the same call.
  if (replyCode == QuvokReplySuccess) {
    delegate_->loginSuccessSig(nullptr, nullptr, nullptr);
  } else if (replyCode == QuvokReplyNeedPicture) {
    delegate_->showPicture(nullptr);
  } else {
    delegate_->loginFailed(QuvokFailureRefused, std::string("显示提示语"));
  }
}

void QuvokProtocol::channelDidReadBadPacket() { recvPkgError(); }

void QuvokProtocol::recvPkgError() {
  quvokError("return pkg error");
  networkInfoReport(kQuvokBadPacket, std::string("return pkg error"));
  // Has to come before finishRequest, which clears nowFunction_.
  if (nowFunction_ == QuvokFunctionPing) cPingRst_ = 3;
  finishRequest();
  delegate_->loginFailed(QuvokFailureBadPacket, std::nullopt);
}

// Reports network info for each failed try but calls loginFailed only when no retry goes out.
// Lookup and password login are repeated once, picture requests and exchanges not at all.
void QuvokProtocol::channelDidFail(const platform::Error& error) {
  networkInfoReport(kQuvokNetworkError, error.description);
  switch (nowFunction_) {
    case QuvokFunctionPing:
      // The counter allows a resend at 0 to 4, so a ping goes out at most six times. It is raised
      // before the resend, which passes it on as wTry and tells the channel that this is a retry.
      if (retryTimes_ < kMaximumPingRetries) {
        ++retryTimes_;
        if (pingServer() == QuvokSent) return;
      }
      cPingRst_ = 3;
      break;
    case QuvokFunctionNameToUin:
    case QuvokFunctionLogin:
      if (retryTimes_ == 0) {
        retryTimes_ = 1;
        const auto function = nowFunction_;
        // A copy, because sendRequest writes or resets retryPara_ while it works with the ticket
        // it was given.
        const auto ticket = retryPara_;
        const int sent = function == QuvokFunctionLogin && ticket ? loginWithPasswd(*ticket) : nameToUin();
        if (sent == QuvokSent) return;
      }
      break;
    default:
      break;
  }
  finishRequest();
  delegate_->loginFailed(QuvokFailureNetwork, std::nullopt);
}

void QuvokProtocol::finishRequest() {
  retryTimes_ = 0;
  nowFunction_ = QuvokFunctionNone;
  retryPara_.reset();
}

// The time runs from startTime_, which each resend sets anew, so it covers the current try and not
// the whole request.
void QuvokProtocol::networkInfoReport(int16_t result, const std::optional<std::string>& error) {
  const auto used = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startTime_);
  stInfo_.dwUsed = static_cast<uint32_t>(used.count());
  stInfo_.wRst = result;
  if (error) stInfo_.acErrorStr = truncatedText(*error, 63);
  delegate_->networkInfo(stInfo_);
}

}  // namespace loginsdk
