#include "service/login/login_request_handler.hpp"

#include <cstdio>
#include <ctime>

#include "loginsdk/quvok_protocol.hpp"

namespace loginservice {
namespace {

using loginsdk::QuvokTlv;
using loginsdk::tlv_cast;

constexpr size_t kTicketLength = 32;
constexpr size_t kPasswordTicketLength = 69;
constexpr size_t kPasswordTicketUinOffset = 22;
constexpr size_t kPasswordTicketA1Offset = 51;
constexpr uint32_t kExchangeAfterSeconds = 86400;
constexpr uint32_t kSkeyBit = 0x1000;

Data randomBytes(size_t length) {
  Data bytes(length);
  if (!loginsdk::random_key_bytes(bytes)) return {};
  return bytes;
}

uint32_t readU32(const Data& bytes, size_t offset) {
  return (uint32_t{bytes[offset]} << 24) | (uint32_t{bytes[offset + 1]} << 16) | (uint32_t{bytes[offset + 2]} << 8) |
         uint32_t{bytes[offset + 3]};
}

std::shared_ptr<QuvokTlv> buff(uint16_t tag, Data bytes) {
  return std::make_shared<loginsdk::QuvokTlv_Buff>(tag, std::move(bytes));
}

// A small grey picture whose columns spell the code's characters: enough for a person to tell
// pictures apart; the code itself is checked on the server.
Data verifyPicture(const std::string& code) {
  const size_t width = std::max<size_t>(code.size(), 1) * 8;
  const size_t height = 8;
  std::string head = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  Data picture(head.begin(), head.end());
  for (size_t y = 0; y < height; ++y) {
    for (size_t x = 0; x < width; ++x) {
      const uint8_t c = code.empty() ? 0 : static_cast<uint8_t>(code[x / 8]);
      picture.push_back(((c >> (x % 8)) & 1) ? 40 : 220);
    }
  }
  return picture;
}

}  // namespace

LoginRequestHandler::LoginRequestHandler(LoginAccounts accounts) : accounts_(std::move(accounts)) {}

void LoginRequestHandler::setRedirect(std::optional<LoginRedirect> redirect) {
  std::lock_guard lock(mutex_);
  redirect_ = std::move(redirect);
}

std::vector<TransportDelivery> LoginRequestHandler::deliveries() const {
  std::lock_guard lock(mutex_);
  return deliveries_;
}

std::vector<std::string> LoginRequestHandler::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

LoginRequestHandler::Reply LoginRequestHandler::refusal(uint8_t code, const std::string& text) {
  Reply reply;
  reply.code = code;
  auto error = std::make_shared<loginsdk::QuvokTlv_0xa>();
  error->wErrorCode = code;
  error->sErrorInfo = text;
  reply.records.push_back(error);
  return reply;
}

std::optional<Data> LoginRequestHandler::handle(ByteView frame, uint32_t clientAddress, uint16_t clientPort) {
  auto request = loginsdk::parseRequestFrame(frame);
  if (!request) return std::nullopt;
  std::lock_guard lock(mutex_);
  loginsdk::QuvokServerPkgHead head;
  head.wVersion = request->head.wVersion;
  head.wCommand = request->head.wCommand;
  head.dwUin = request->head.dwUin;
  const uint16_t command = request->head.wCommand;
  if (command == loginsdk::kQuvokTransportCommand) {
    requests_.push_back("0x812");
    return transport(*request, head);
  }
  const uint8_t* cursor = request->body.data();
  int32_t left = loginsdk::countOf(request->body);
  uint16_t subCommand = 0;
  uint16_t count = 0;
  Records records;
  bool readable = loginsdk::read_u16_be(cursor, left, subCommand) == 0 && loginsdk::read_u16_be(cursor, left, count) == 0;
  for (uint16_t i = 0; readable && i < count; ++i) {
    uint16_t tag = 0;
    readable = loginsdk::read_u16_be(cursor, left, tag) == 0;
    if (!readable) break;
    auto record = loginsdk::QuvokTlvFactory::initTlvWithTag(tag);
    readable = record->decode(cursor, left) == 0;
    records[tag] = record;
  }
  char name[32];
  std::snprintf(name, sizeof name, "0x%x/%u", command, subCommand);
  requests_.push_back(name);
  Reply reply;
  if (!readable) {
    reply = refusal(LoginReplyBadRequest, "请求无法识别");
  } else if (command == loginsdk::kQuvokPingCommand) {
    reply = ping(clientAddress, clientPort);
  } else if (command != loginsdk::kQuvokLoginCommand) {
    reply = refusal(LoginReplyBadRequest, "请求无法识别");
  } else {
    switch (subCommand) {
      case 1: reply = passwordLogin(request->head.dwUin, records); break;
      case 2: reply = checkPicture(records); break;
      case 3: reply = refreshPicture(records); break;
      case 4: reply = nameToUin(records); break;
      case 5: reply = exchange(request->head.dwUin, records); break;
      default: reply = refusal(LoginReplyBadRequest, "请求无法识别"); break;
    }
  }
  return loginsdk::buildReplyFrame(head, loginReplyBody(subCommand, std::move(reply)), request->bodyKey);
}

Data LoginRequestHandler::loginReplyBody(uint16_t subCommand, Reply reply) {
  Data body;
  loginsdk::put_u16_be(body, subCommand);
  loginsdk::put_u8(body, reply.code);
  const bool sealed = !reply.sealedRecords.empty();
  loginsdk::put_u16_be(body, static_cast<uint16_t>(reply.records.size() + (sealed ? 1 : 0)));
  for (const auto& record : reply.records) record->encode(body);
  if (sealed) {
    Data inner;
    loginsdk::put_u16_be(inner, static_cast<uint16_t>(reply.sealedRecords.size()));
    for (const auto& record : reply.sealedRecords) record->encode(inner);
    Data sealedInner;
    loginsdk::QuvokKey key{};
    std::copy_n(reply.sealingKey.begin(), std::min(reply.sealingKey.size(), key.size()), key.begin());
    if (loginsdk::quvok_seal(inner, key, sealedInner)) buff(0x119, sealedInner)->encode(body);
  }
  return body;
}

LoginRequestHandler::Reply LoginRequestHandler::ping(uint32_t clientAddress, uint16_t clientPort) {
  Reply reply;
  auto time = std::make_shared<loginsdk::QuvokTlv_0x17>();
  time->dwTime = static_cast<uint32_t>(std::time(nullptr));
  time->dwClientIP = clientAddress;
  time->wClientPort = clientPort;
  reply.records.push_back(time);
  if (redirect_) {
    auto next = std::make_shared<loginsdk::QuvokTlv_0x140>();
    next->sLoginHost = redirect_->host;
    next->wLoginPort = redirect_->port;
    reply.records.push_back(next);
  }
  return reply;
}

LoginRequestHandler::Reply LoginRequestHandler::passwordLogin(uint32_t uin, const Records& records) {
  const LoginAccount* account = accounts_.byUin(uin);
  if (!account) return refusal(LoginReplyNoAccount, "帐号不存在");
  auto ticket = records.contains(0x106) ? tlv_cast<loginsdk::QuvokTlv_Buff>(records.at(0x106)) : nullptr;
  if (!ticket) return refusal(LoginReplyBadRequest, "请求无法识别");
  auto plain = loginsdk::quvok_unseal(ticket->acSigBuff, account->passwordKey);
  if (!plain || plain->size() != kPasswordTicketLength || readU32(*plain, kPasswordTicketUinOffset) != uin) {
    return refusal(LoginReplyWrongPassword, "密码错误，请重新输入");
  }
  if (account->locked) return refusal(LoginReplyLocked, "帐号已被冻结");
  const Data a1Key(plain->begin() + kPasswordTicketA1Offset, plain->begin() + kPasswordTicketA1Offset + 16);

  VerifySession login{uin, a1Key, 0, 0, {}, false};
  if (records.contains(0x104)) {
    auto session = tlv_cast<loginsdk::QuvokTlv_Buff>(records.at(0x104));
    auto found = session ? sessions_.find(session->acSigBuff) : sessions_.end();
    if (found == sessions_.end() || found->second.uin != uin) return refusal(LoginReplyBadRequest, "验证已过期");
    if (!found->second.verified) return pictureReply(found->first, *account);
    login = found->second;
    login.a1Key = a1Key;
    sessions_.erase(found);
  } else {
    auto ids = records.contains(0x100) ? tlv_cast<loginsdk::QuvokTlv_0x100>(records.at(0x100)) : nullptr;
    if (!ids) return refusal(LoginReplyBadRequest, "请求无法识别");
    login.appid = ids->dwAppID;
    login.sigBitmap = ids->dwGetSig;
    if (records.contains(0x116)) {
      if (auto others = tlv_cast<loginsdk::QuvokTlv_0x116>(records.at(0x116))) {
        for (size_t i = 0; i < others->cAppidNum; ++i) login.otherAppids.push_back(others->adwAppidList[i]);
      }
    }
    if (!account->verifyCode.empty()) {
      const Data session = randomBytes(16);
      sessions_[session] = login;
      return pictureReply(session, *account);
    }
  }
  return grantTickets(*account, login.a1Key, login.appid, login.sigBitmap, login.otherAppids, !records.contains(0x108));
}

LoginRequestHandler::Reply LoginRequestHandler::pictureReply(const Data& session, const LoginAccount& account) {
  Reply reply;
  reply.code = LoginReplyNeedPicture;
  reply.records.push_back(buff(0x104, session));
  auto picture = std::make_shared<loginsdk::QuvokTlv_0x105>();
  picture->acSig = randomBytes(8);
  picture->acPicData = verifyPicture(account.verifyCode);
  reply.records.push_back(picture);
  return reply;
}

LoginRequestHandler::Reply LoginRequestHandler::checkPicture(const Records& records) {
  auto session = records.contains(0x104) ? tlv_cast<loginsdk::QuvokTlv_Buff>(records.at(0x104)) : nullptr;
  auto answer = records.contains(0x2) ? tlv_cast<loginsdk::QuvokTlv_0x2>(records.at(0x2)) : nullptr;
  auto found = session ? sessions_.find(session->acSigBuff) : sessions_.end();
  if (!answer || found == sessions_.end()) return refusal(LoginReplyBadRequest, "验证已过期");
  const LoginAccount* account = accounts_.byUin(found->second.uin);
  if (!account) return refusal(LoginReplyNoAccount, "帐号不存在");
  if (answer->sCode != account->verifyCode) return pictureReply(found->first, *account);
  const VerifySession login = found->second;
  sessions_.erase(found);
  return grantTickets(*account, login.a1Key, login.appid, login.sigBitmap, login.otherAppids, true);
}

LoginRequestHandler::Reply LoginRequestHandler::refreshPicture(const Records& records) {
  auto session = records.contains(0x104) ? tlv_cast<loginsdk::QuvokTlv_Buff>(records.at(0x104)) : nullptr;
  auto found = session ? sessions_.find(session->acSigBuff) : sessions_.end();
  if (found == sessions_.end()) return refusal(LoginReplyBadRequest, "验证已过期");
  const LoginAccount* account = accounts_.byUin(found->second.uin);
  if (!account) return refusal(LoginReplyNoAccount, "帐号不存在");
  return pictureReply(found->first, *account);
}

LoginRequestHandler::Reply LoginRequestHandler::nameToUin(const Records& records) {
  auto name = records.contains(0x112) ? tlv_cast<loginsdk::QuvokTlv_String>(records.at(0x112)) : nullptr;
  const LoginAccount* account = name ? accounts_.byName(name->sString) : nullptr;
  if (!account) return refusal(LoginReplyNoAccount, "帐号不存在");
  Reply reply;
  auto uin = std::make_shared<loginsdk::QuvokTlv_0x113>();
  uin->dwUin = account->uin;
  uin->sName = account->name;
  reply.records.push_back(uin);
  return reply;
}

LoginRequestHandler::Reply LoginRequestHandler::exchange(uint32_t uin, const Records& records) {
  auto tgt = records.contains(0x10a) ? tlv_cast<loginsdk::QuvokTlv_Buff>(records.at(0x10a)) : nullptr;
  auto ids = records.contains(0x100) ? tlv_cast<loginsdk::QuvokTlv_0x100>(records.at(0x100)) : nullptr;
  auto grant = tgt ? tgts_.find(tgt->acSigBuff) : tgts_.end();
  if (!ids || grant == tgts_.end() || grant->second.uin != uin) return refusal(LoginReplyBadTicket, "登录已过期，请重新登录");
  const LoginAccount* account = accounts_.byUin(uin);
  if (!account) return refusal(LoginReplyNoAccount, "帐号不存在");
  if (account->locked) return refusal(LoginReplyLocked, "帐号已被冻结");
  std::vector<uint32_t> others;
  if (records.contains(0x116)) {
    if (auto list = tlv_cast<loginsdk::QuvokTlv_0x116>(records.at(0x116))) {
      for (size_t i = 0; i < list->cAppidNum; ++i) others.push_back(list->adwAppidList[i]);
    }
  }
  return grantTickets(*account, grant->second.key, ids->dwAppID, ids->dwGetSig, others, false);
}

LoginRequestHandler::Reply LoginRequestHandler::grantTickets(const LoginAccount& account, const Data& sealingKey,
                                                              uint32_t appid, uint32_t sigBitmap,
                                                              const std::vector<uint32_t>& otherAppids, bool withKsid) {
  Reply reply;
  reply.sealingKey = sealingKey;
  const Data tgt = randomBytes(kTicketLength), tgtKey = randomBytes(16);
  const Data st = randomBytes(kTicketLength), stKey = randomBytes(16);
  if (tgt.empty() || tgtKey.empty() || st.empty() || stKey.empty()) return refusal(LoginReplyBadRequest, "服务器忙");
  tgts_[tgt] = {account.uin, appid, tgtKey};
  sts_[st] = {account.uin, appid, stKey};
  auto& sealed = reply.sealedRecords;
  sealed.push_back(buff(0x10a, tgt));
  sealed.push_back(buff(0x10d, tgtKey));
  sealed.push_back(buff(0x114, st));
  sealed.push_back(buff(0x10e, stKey));
  if (sigBitmap & kSkeyBit) sealed.push_back(buff(0x120, randomBytes(12)));
  for (uint32_t other : otherAppids) {
    auto ticket = std::make_shared<loginsdk::QuvokTlv_0x11d>();
    ticket->dwAppid = other;
    ticket->acSig = randomBytes(kTicketLength);
    const Data key = randomBytes(16);
    if (ticket->acSig.empty() || key.empty()) continue;
    std::copy_n(key.begin(), std::min(key.size(), ticket->acSigKey.size()), ticket->acSigKey.begin());
    sts_[ticket->acSig] = {account.uin, other, key};
    sealed.push_back(ticket);
  }
  auto name = std::make_shared<loginsdk::QuvokTlv_0x118>();
  name->sName = account.name.empty() ? std::to_string(account.uin) : account.name;
  sealed.push_back(name);
  auto profile = std::make_shared<loginsdk::QuvokTlv_0x11a>();
  profile->wFaceId = account.face;
  profile->cAge = account.age;
  profile->cGender = account.gender;
  profile->sNickName = account.nick;
  sealed.push_back(profile);
  auto priority = std::make_shared<loginsdk::QuvokTlv_0x11f>();
  priority->dwExchangeTime = kExchangeAfterSeconds;
  sealed.push_back(priority);
  if (withKsid) sealed.push_back(buff(0x108, randomBytes(16)));
  return reply;
}

std::optional<Data> LoginRequestHandler::transport(const loginsdk::QuvokRequestFrame& request,
                                                   loginsdk::QuvokServerPkgHead head) {
  const uint8_t* cursor = request.body.data();
  int32_t left = loginsdk::countOf(request.body);
  uint8_t sealedFlag = 0, reservedLength = 0;
  uint16_t dataLength = 0, ticketLength = 0;
  uint32_t appid = 0, role = 0;
  Data ticket, reserved, part;
  const bool readable =
      loginsdk::read_u8(cursor, left, sealedFlag) == 0 && loginsdk::read_u16_be(cursor, left, dataLength) == 0 &&
      loginsdk::read_u32_be(cursor, left, appid) == 0 && loginsdk::read_u32_be(cursor, left, role) == 0 &&
      loginsdk::read_u16_be(cursor, left, ticketLength) == 0 &&
      loginsdk::read_bytes(cursor, left, ticketLength, ticket) == 0 && loginsdk::read_u8(cursor, left, reservedLength) == 0 &&
      loginsdk::read_bytes(cursor, left, reservedLength, reserved) == 0 &&
      loginsdk::read_bytes(cursor, left, dataLength, part) == 0;
  Data body;
  auto grant = readable ? sts_.find(ticket) : sts_.end();
  if (!readable || sealedFlag != 1 || grant == sts_.end() || grant->second.uin != request.head.dwUin ||
      grant->second.appid != appid) {
    loginsdk::put_u8(body, LoginReplyBadTicket);
    loginsdk::put_u8(body, sealedFlag);
    loginsdk::put_u16_be(body, 0);
    loginsdk::put_u8(body, 0);
    return loginsdk::buildReplyFrame(head, body, request.bodyKey);
  }
  loginsdk::QuvokKey key{};
  std::copy_n(grant->second.key.begin(), std::min(grant->second.key.size(), key.size()), key.begin());
  auto plain = loginsdk::quvok_unseal(part, key);
  if (!plain || plain->size() < 4) return std::nullopt;
  deliveries_.push_back({request.head.dwUin, appid, role, Data(plain->begin() + 4, plain->end())});
  Data answer;
  const std::string ok = "ok";
  if (!loginsdk::quvok_seal(ByteView(reinterpret_cast<const uint8_t*>(ok.data()), ok.size()), key, answer)) {
    return std::nullopt;
  }
  loginsdk::put_u8(body, LoginReplySuccess);
  loginsdk::put_u8(body, sealedFlag);
  loginsdk::put_u16_be(body, static_cast<uint16_t>(answer.size()));
  loginsdk::put_u8(body, 0);
  loginsdk::put_bytes(body, answer);
  return loginsdk::buildReplyFrame(head, body, request.bodyKey);
}

}  // namespace loginservice
