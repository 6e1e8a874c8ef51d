/*
 * Answers login frames one at a time: handle parses a frame, decodes its records, runs the
 * subcommand and builds the reply under the request's body key. A password login either grants
 * tickets at once or files a session under a random id, which the picture subcommands carry until
 * the code is right. One granted ticket can be exchanged for new tickets without a password; the
 * other kind is what transport and serviceTicketHolder check. One mutex guards the tables and
 * logs. The steps that handle calls run with it held and share now_, set once per frame.
 */
#include "service/login/login_request_handler.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "loginsdk/quvok_protocol.hpp"
#include "service/login/verify_picture.hpp"

namespace loginservice {
namespace {

using loginsdk::QuvokTlv;
using loginsdk::tlv_cast;

constexpr size_t kTicketLength = 32;
// The exact length is checked before any offset below is used. The last field read, 16 bytes from
// offset 51, ends at 67 and so fits in the 69.
constexpr size_t kPasswordTicketLength = 69;
constexpr size_t kPasswordTicketUinOffset = 22;
constexpr size_t kPasswordTicketTimeOffset = 26;
constexpr size_t kPasswordTicketFlagOffset = 34;
constexpr uint8_t kRememberedTicketFlag = 1;
constexpr size_t kPasswordTicketA1Offset = 51;
constexpr uint32_t kSkeyBit = 0x1000;

// An empty result means that the random generator failed; where a key or a ticket depends on it,
// the caller tests for that.
Data randomBytes(size_t length) {
  Data bytes(length);
  if (!loginsdk::random_key_bytes(bytes)) return {};
  return bytes;
}

// Reads big-endian: 00 00 27 11 gives 10001. There is no bounds check, so the caller must know
// that four bytes follow the offset.
uint32_t readU32(const Data& bytes, size_t offset) {
  return (uint32_t{bytes[offset]} << 24) | (uint32_t{bytes[offset + 1]} << 16) | (uint32_t{bytes[offset + 2]} << 8) |
         uint32_t{bytes[offset + 3]};
}

std::shared_ptr<QuvokTlv> buff(uint16_t tag, Data bytes) {
  return std::make_shared<loginsdk::QuvokTlv_Buff>(tag, std::move(bytes));
}

}  // namespace

LoginRequestHandler::LoginRequestHandler(LoginAccounts accounts)
    : accounts_(std::move(accounts)), clock_([] { return static_cast<int64_t>(std::time(nullptr)); }) {}

void LoginRequestHandler::setClock(Clock clock) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(clock);
}

// Accepts bytes once, and only while their stamp is within the window on either side of now. The
// stamp is widened to 64 bits so that one ahead of the clock gives a negative difference and does
// not wrap.
bool LoginRequestHandler::acceptOnce(uint32_t stamp, ByteView bytes, int64_t now) {
  if (std::llabs(static_cast<int64_t>(stamp) - now) > kReplayWindowSeconds) return false;
  // A mark is needed only while its stamp is timely; after that the clock refuses the bytes.
  return mark(bytes, static_cast<int64_t>(stamp) + kReplayWindowSeconds + 1, now);
}

// Returns true when the bytes have no live mark and one could be filed. Marks are keyed by MD5
// digest, so a mark takes the same space for a long frame as for a short ticket.
bool LoginRequestHandler::mark(ByteView bytes, int64_t forgetAt, int64_t now) {
  const auto digest = loginsdk::md5_digest(bytes);
  const Data key(digest.begin(), digest.end());
  // Expired marks are swept only when the table is full. Until then they stay, which is why an
  // entry found below may be out of date and is then renewed as if it were new.
  if (seen_.size() >= kMaximumSeen) std::erase_if(seen_, [now](const auto& mark) { return mark.second <= now; });
  auto [mark, inserted] = seen_.emplace(key, forgetAt);
  if (!inserted) {
    if (mark->second > now) return false;  // seen before: a replay
    mark->second = forgetAt;
    return true;
  }
  if (seen_.size() > kMaximumSeen) {  // full of live marks: refuse rather than forget one
    seen_.erase(mark);
    return false;
  }
  return true;
}

// Files a value under a fresh random secret and returns the secret. When the table does not take
// it, another is drawn, up to four times; the value is therefore passed on as it is and not moved
// away. Empty means that the generator failed or that all four tries were turned down, and callers
// must check for it.
template <typename T>
Data LoginRequestHandler::fileSecret(SecretTable<T>& table, size_t length, T value, int64_t expires) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    Data secret = randomBytes(length);
    if (secret.empty()) return {};
    if (table.put(secret, value, expires, now_)) return secret;
  }
  return {};
}

void LoginRequestHandler::setRedirect(std::optional<LoginRedirect> redirect) {
  std::lock_guard lock(mutex_);
  redirect_ = std::move(redirect);
}

// Returns a copy, so the caller can read it after the lock is released while new frames are being
// recorded.
std::vector<TransportDelivery> LoginRequestHandler::deliveries() const {
  std::lock_guard lock(mutex_);
  return {deliveries_.begin(), deliveries_.end()};
}

std::vector<std::string> LoginRequestHandler::requests() const {
  std::lock_guard lock(mutex_);
  return {requests_.begin(), requests_.end()};
}

// The code goes out twice, in the reply's header and in the error record beside the text. The
// record is a plain one, since a refusal has no sealing key.
LoginRequestHandler::Reply LoginRequestHandler::refusal(uint8_t code, const std::string& text) {
  Reply reply;
  reply.code = code;
  auto error = std::make_shared<loginsdk::QuvokTlv_0xa>();
  error->wErrorCode = code;
  error->sErrorInfo = text;
  reply.records.push_back(error);
  return reply;
}

// Called from outside handle, so it takes the lock itself and reads the clock afresh: now_ is only
// as recent as the last frame. A step that runs inside handle already holds this lock and must not
// call it.
std::optional<LoginRequestHandler::TicketHolder> LoginRequestHandler::serviceTicketHolder(ByteView st, uint32_t appid) {
  std::lock_guard lock(mutex_);
  const TicketGrant* grant = sts_.find(st, clock_());
  if (!grant || grant->appid != appid) return std::nullopt;
  // The account is looked up again at each use, so a ticket alone is not enough when its account
  // is missing or locked.
  const LoginAccount* account = accounts_.byUin(grant->uin);
  if (!account || account->locked) return std::nullopt;
  return TicketHolder{grant->uin, account->nick, account->employee};
}

// Returning nothing means that no reply is sent: the frame did not parse, or transport gave none.
std::optional<Data> LoginRequestHandler::handle(ByteView frame, uint32_t clientAddress, uint16_t clientPort) {
  auto request = loginsdk::parseRequestFrame(frame);
  if (!request) return std::nullopt;
  std::lock_guard lock(mutex_);
  // One reading serves the whole frame, so expiry tests, replay marks and new lifetimes all agree
  // on the time.
  now_ = clock_();
  loginsdk::QuvokServerPkgHead head;
  head.wVersion = request->head.wVersion;
  head.wCommand = request->head.wCommand;
  head.dwUin = request->head.dwUin;
  const uint16_t command = request->head.wCommand;
  // A transport body has its own layout without tagged records, so it must leave before the record
  // loop below.
  if (command == loginsdk::kQuvokTransportCommand) {
    record(requests_, std::string("0x812"));
    return transport(*request, head);
  }
  const uint8_t* cursor = request->body.data();
  int32_t left = loginsdk::countOf(request->body);
  uint16_t subCommand = 0;
  uint16_t count = 0;
  Records records;
  // The body is a 16-bit subcommand, a 16-bit record count and then the records, each a 16-bit tag
  // followed by its contents.
  bool readable = loginsdk::read_u16_be(cursor, left, subCommand) == 0 && loginsdk::read_u16_be(cursor, left, count) == 0;
  for (uint16_t i = 0; readable && i < count; ++i) {
    uint16_t tag = 0;
    readable = loginsdk::read_u16_be(cursor, left, tag) == 0;
    if (!readable) break;
    auto record = loginsdk::QuvokTlvFactory::initTlvWithTag(tag);
    readable = record->decode(cursor, left) == 0;
    // A tag that occurs twice keeps its last record. A record that failed to decode lands here
    // too, but the request is then refused before any step looks at the records.
    records[tag] = record;
  }
  char name[32];
  std::snprintf(name, sizeof name, "0x%x/%u", command, subCommand);
  record(requests_, std::string(name));
  Reply reply;
  // An unreadable body still gets an answer, because the frame itself parsed and its body key is
  // known. The reply carries the subcommand as far as it was read, or 0.
  if (!readable) {
    reply = refusal(LoginReplyBadRequest, "请求无法识别");
  } else if (command == loginsdk::kQuvokPingCommand) {
    reply = ping(clientAddress, clientPort);
  } else if (command != loginsdk::kQuvokLoginCommand) {
    reply = refusal(LoginReplyBadRequest, "请求无法识别");
  } else {
    switch (subCommand) {
      // The whole frame goes along because a remembered ticket is marked by its frame and not by
      // its own bytes.
      case 1: reply = passwordLogin(request->head.dwUin, records, frame); break;
      case 2: reply = checkPicture(records); break;
      case 3: reply = refreshPicture(records); break;
      case 4: reply = nameToUin(records); break;
      case 5: reply = exchange(request->head.dwUin, records); break;
      default: reply = refusal(LoginReplyBadRequest, "请求无法识别"); break;
    }
  }
  return loginsdk::buildReplyFrame(head, loginReplyBody(subCommand, std::move(reply)), request->bodyKey);
}

// Writes the subcommand, the code, the record count and the plain records. The sealed records are
// packed with a count of their own, encrypted together and sent as the single record 0x119.
Data LoginRequestHandler::loginReplyBody(uint16_t subCommand, Reply reply) {
  Data body;
  loginsdk::put_u16_be(body, subCommand);
  loginsdk::put_u8(body, reply.code);
  const bool sealed = !reply.sealedRecords.empty();
  // The sealed bundle counts as one record however many it holds: a grant, with no plain records,
  // writes 1 here, and so does a refusal with its one error record.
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

// Opening the ticket with the account's stored key is the password check. After that come the
// lock, the replay check and the picture, and tickets are granted only at the end.
LoginRequestHandler::Reply LoginRequestHandler::passwordLogin(uint32_t uin, const Records& records, ByteView frame) {
  const LoginAccount* account = accounts_.byUin(uin);
  if (!account) return refusal(LoginReplyNoAccount, "帐号不存在");
  // The tag is tested first because at() throws for a missing key. A record of another type than
  // expected is treated like a missing one; the other steps fetch their records the same way.
  auto ticket = records.contains(0x106) ? tlv_cast<loginsdk::QuvokTlv_Buff>(records.at(0x106)) : nullptr;
  if (!ticket) return refusal(LoginReplyBadRequest, "请求无法识别");
  auto plain = loginsdk::quvok_unseal(ticket->acSigBuff, account->passwordKey);
  // The size must be tested before readU32 looks inside. A ticket that does not open, has another
  // length or names another uin gets the same answer.
  if (!plain || plain->size() != kPasswordTicketLength || readU32(*plain, kPasswordTicketUinOffset) != uin) {
    return refusal(LoginReplyWrongPassword, "密码错误，请重新输入");
  }
  // Tested after the ticket has opened, so the locked state is told only to someone who has the
  // password.
  if (account->locked) return refusal(LoginReplyLocked, "帐号已被冻结");
  const Data a1Key(plain->begin() + kPasswordTicketA1Offset, plain->begin() + kPasswordTicketA1Offset + 16);
  const uint32_t stamp = readU32(*plain, kPasswordTicketTimeOffset);

  VerifySession login{uin, a1Key, 0, 0, {}, false, {}};
  if (records.contains(0x104)) {
    // The ticket of a login that a verify picture interrupted comes back with its session,
    // which is good for one login.
    auto session = tlv_cast<loginsdk::QuvokTlv_Buff>(records.at(0x104));
    VerifySession* found = session ? sessions_.find(session->acSigBuff, now_) : nullptr;
    if (!found || found->uin != uin) return refusal(LoginReplyBadRequest, "验证已过期");
    // Only the clock is tested here. acceptOnce would refuse a ticket that the interrupted login
    // had already marked.
    if (std::llabs(static_cast<int64_t>(stamp) - now_) > kReplayWindowSeconds) {
      return refusal(LoginReplyBadTicket, "登录已过期，请重新登录");
    }
    if (!found->verified) return pictureReply(session->acSigBuff);
    login = *found;
    login.a1Key = a1Key;
    sessions_.erase(session->acSigBuff);
  } else {
    // A captured login sent again, or one stamped far from the server's time, gets nothing. A
    // remembered ticket is the app's stored sign-in and comes back days later by design: its
    // own stamp is old, so the frame that carries it (under a fresh body key each time) is
    // what may be accepted only once.
    const bool accepted = (*plain)[kPasswordTicketFlagOffset] == kRememberedTicketFlag
                              ? mark(frame, now_ + kFrameMarkSeconds, now_)
                              : acceptOnce(stamp, *plain, now_);
    if (!accepted) return refusal(LoginReplyBadTicket, "登录已过期，请重新登录");
    auto ids = records.contains(0x100) ? tlv_cast<loginsdk::QuvokTlv_0x100>(records.at(0x100)) : nullptr;
    if (!ids) return refusal(LoginReplyBadRequest, "请求无法识别");
    login.appid = ids->dwAppID;
    login.sigBitmap = ids->dwGetSig;
    if (records.contains(0x116)) {
      if (auto others = tlv_cast<loginsdk::QuvokTlv_0x116>(records.at(0x116))) {
        for (size_t i = 0; i < others->cAppidNum; ++i) login.otherAppids.push_back(others->adwAppidList[i]);
      }
    }
    // The session keeps the a1 key, the app ids and the signature bits, so checkPicture can grant
    // the tickets without seeing the password ticket again.
    if (!account->verifyCode.empty()) {
      const Data session = fileSecret(sessions_, 16, login, now_ + kSessionLifetimeSeconds);
      if (session.empty()) return refusal(LoginReplyBadRequest, "服务器忙");
      return pictureReply(session);
    }
  }
  // The last argument asks for a new 0x108 record only when the request did not bring one.
  return grantTickets(*account, login.a1Key, login.appid, login.sigBitmap, login.otherAppids, !records.contains(0x108));
}

// Each call replaces the session's code, so only the newest picture can be answered. The call
// after the last allowed picture erases the session, and the login must start again.
LoginRequestHandler::Reply LoginRequestHandler::pictureReply(const Data& session) {
  VerifySession* found = sessions_.find(session, now_);
  if (!found) return refusal(LoginReplyBadRequest, "验证已过期");
  if (found->pictures >= kMaximumVerifyPictures) {
    sessions_.erase(session);
    return refusal(LoginReplyBadRequest, "验证码获取次数过多，请重新登录");
  }
  // Drawn before the session changes, so a failure leaves the previous code and the picture count
  // as they were.
  auto code = randomVerifyCode();
  if (!code) return refusal(LoginReplyBadRequest, "服务器忙");
  found->code = *code;
  ++found->pictures;
  Reply reply;
  reply.code = LoginReplyNeedPicture;
  reply.records.push_back(buff(0x104, session));
  auto picture = std::make_shared<loginsdk::QuvokTlv_0x105>();
  picture->acSig = randomBytes(8);
  picture->acPicData = verifyPicturePng(*code);
  reply.records.push_back(picture);
  return reply;
}

// A right answer ends the session and grants the tickets at once. A wrong one gets a new picture
// until the answer limit or the picture limit ends the session.
LoginRequestHandler::Reply LoginRequestHandler::checkPicture(const Records& records) {
  auto session = records.contains(0x104) ? tlv_cast<loginsdk::QuvokTlv_Buff>(records.at(0x104)) : nullptr;
  auto answer = records.contains(0x2) ? tlv_cast<loginsdk::QuvokTlv_0x2>(records.at(0x2)) : nullptr;
  VerifySession* found = session ? sessions_.find(session->acSigBuff, now_) : nullptr;
  if (!answer || !found) return refusal(LoginReplyBadRequest, "验证已过期");
  const LoginAccount* account = accounts_.byUin(found->uin);
  if (!account) return refusal(LoginReplyNoAccount, "帐号不存在");
  const auto bytesOf = [](const std::string& text) {
    return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  };
  // A session starts with no code; without the first test an empty answer would match it.
  if (found->code.empty() || !constantTimeEqual(bytesOf(answer->sCode), bytesOf(found->code))) {
    // Counts before comparing: with a limit of 3, the first two wrong answers lead to another
    // picture and the third erases the session.
    if (++found->wrongAnswers >= kMaximumVerifyAnswers) {
      sessions_.erase(session->acSigBuff);
      return refusal(LoginReplyBadRequest, "验证码错误次数过多，请重新登录");
    }
    return pictureReply(session->acSigBuff);
  }
  // Copied because found points into the table and the erase ends that entry. Erasing before the
  // grant makes the session good for one login.
  const VerifySession login = *found;
  sessions_.erase(session->acSigBuff);
  return grantTickets(*account, login.a1Key, login.appid, login.sigBitmap, login.otherAppids, true);
}

// Asks for another picture without counting a wrong answer, so here only the picture limit
// applies.
LoginRequestHandler::Reply LoginRequestHandler::refreshPicture(const Records& records) {
  auto session = records.contains(0x104) ? tlv_cast<loginsdk::QuvokTlv_Buff>(records.at(0x104)) : nullptr;
  VerifySession* found = session ? sessions_.find(session->acSigBuff, now_) : nullptr;
  if (!found) return refusal(LoginReplyBadRequest, "验证已过期");
  if (!accounts_.byUin(found->uin)) return refusal(LoginReplyNoAccount, "帐号不存在");
  return pictureReply(session->acSigBuff);
}

// A request without a name record and one with an unknown name get the same refusal.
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

// The ticket from record 0x10a replaces the password here. It must be live and belong to the uin
// in the frame's head; the app id is the one asked for now and need not be the grant's. The old
// ticket is not erased by the exchange.
LoginRequestHandler::Reply LoginRequestHandler::exchange(uint32_t uin, const Records& records) {
  auto tgt = records.contains(0x10a) ? tlv_cast<loginsdk::QuvokTlv_Buff>(records.at(0x10a)) : nullptr;
  auto ids = records.contains(0x100) ? tlv_cast<loginsdk::QuvokTlv_0x100>(records.at(0x100)) : nullptr;
  const TicketGrant* grant = tgt ? tgts_.find(tgt->acSigBuff, now_) : nullptr;
  if (!ids || !grant || grant->uin != uin) return refusal(LoginReplyBadTicket, "登录已过期，请重新登录");
  const LoginAccount* account = accounts_.byUin(uin);
  if (!account) return refusal(LoginReplyNoAccount, "帐号不存在");
  if (account->locked) return refusal(LoginReplyLocked, "帐号已被冻结");
  std::vector<uint32_t> others;
  if (records.contains(0x116)) {
    if (auto list = tlv_cast<loginsdk::QuvokTlv_0x116>(records.at(0x116))) {
      for (size_t i = 0; i < list->cAppidNum; ++i) others.push_back(list->adwAppidList[i]);
    }
  }
  const Data sealingKey = grant->key;  // grantTickets files new tickets, which may move this one
  // Sealing under the old ticket's key means that only a client that could open the earlier grant
  // can read the new tickets.
  return grantTickets(*account, sealingKey, ids->dwAppID, ids->dwGetSig, others, false);
}

// Files two tickets, each with a key of its own, and puts everything the client receives into the
// sealed part. The ticket in 0x10a goes with the key in 0x10d, and the one in 0x114 with the key
// in 0x10e.
LoginRequestHandler::Reply LoginRequestHandler::grantTickets(const LoginAccount& account, const Data& sealingKey,
                                                              uint32_t appid, uint32_t sigBitmap,
                                                              const std::vector<uint32_t>& otherAppids, bool withKsid) {
  Reply reply;
  reply.sealingKey = sealingKey;
  // Both keys are drawn before a ticket is filed, so a generator failure here leaves nothing
  // behind in the tables.
  const Data tgtKey = randomBytes(16), stKey = randomBytes(16);
  if (tgtKey.empty() || stKey.empty()) return refusal(LoginReplyBadRequest, "服务器忙");
  // The two kinds live in separate tables, so exchange does not find a service ticket, nor
  // transport an exchange ticket.
  const Data tgt = fileSecret(tgts_, kTicketLength, TicketGrant{account.uin, appid, tgtKey}, now_ + kTgtLifetimeSeconds);
  const Data st = fileSecret(sts_, kTicketLength, TicketGrant{account.uin, appid, stKey}, now_ + kStLifetimeSeconds);
  if (tgt.empty() || st.empty()) return refusal(LoginReplyBadRequest, "服务器忙");
  auto& sealed = reply.sealedRecords;
  sealed.push_back(buff(0x10a, tgt));
  sealed.push_back(buff(0x10d, tgtKey));
  sealed.push_back(buff(0x114, st));
  sealed.push_back(buff(0x10e, stKey));
  // A bit test: a bitmap of 0x1040 asks for this record, 0x0fff does not.
  if (sigBitmap & kSkeyBit) sealed.push_back(buff(0x120, randomBytes(12)));
  // Each further app gets a service ticket bound to its own app id. If a key or ticket cannot be
  // made, that app is left out and the rest of the grant stands.
  for (uint32_t other : otherAppids) {
    auto ticket = std::make_shared<loginsdk::QuvokTlv_0x11d>();
    ticket->dwAppid = other;
    const Data key = randomBytes(16);
    if (key.empty()) continue;
    ticket->acSig = fileSecret(sts_, kTicketLength, TicketGrant{account.uin, other, key}, now_ + kStLifetimeSeconds);
    if (ticket->acSig.empty()) continue;
    std::copy_n(key.begin(), std::min(key.size(), ticket->acSigKey.size()), ticket->acSigKey.begin());
    sealed.push_back(ticket);
  }
  auto name = std::make_shared<loginsdk::QuvokTlv_0x118>();
  // An account without a name goes by its number, so uin 10001 is sent as "10001".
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

// Takes data sealed under a service ticket's key and records it as a delivery. A bad ticket or a
// replay gets a refusal; data that does not open, or an answer that cannot be sealed, gets no
// reply at all.
std::optional<Data> LoginRequestHandler::transport(const loginsdk::QuvokRequestFrame& request,
                                                   loginsdk::QuvokServerPkgHead head) {
  const uint8_t* cursor = request.body.data();
  int32_t left = loginsdk::countOf(request.body);
  uint8_t sealedFlag = 0, reservedLength = 0;
  uint16_t dataLength = 0, ticketLength = 0;
  uint32_t appid = 0, role = 0;
  Data ticket, reserved, part;
  // The data length comes near the front but the data itself last. With a 32-byte ticket and no
  // reserved bytes, the data starts at 13 + 32 + 1 = 46.
  const bool readable =
      loginsdk::read_u8(cursor, left, sealedFlag) == 0 && loginsdk::read_u16_be(cursor, left, dataLength) == 0 &&
      loginsdk::read_u32_be(cursor, left, appid) == 0 && loginsdk::read_u32_be(cursor, left, role) == 0 &&
      loginsdk::read_u16_be(cursor, left, ticketLength) == 0 &&
      loginsdk::read_bytes(cursor, left, ticketLength, ticket) == 0 && loginsdk::read_u8(cursor, left, reservedLength) == 0 &&
      loginsdk::read_bytes(cursor, left, reservedLength, reserved) == 0 &&
      loginsdk::read_bytes(cursor, left, dataLength, part) == 0;
  Data body;
  // Has the same layout as the success reply, with a data length of 0. It appends to the shared
  // body, so it must run before anything else is written there.
  const auto refused = [&] {
    loginsdk::put_u8(body, LoginReplyBadTicket);
    loginsdk::put_u8(body, sealedFlag);
    loginsdk::put_u16_be(body, 0);
    loginsdk::put_u8(body, 0);
    return loginsdk::buildReplyFrame(head, body, request.bodyKey);
  };
  const TicketGrant* grant = readable ? sts_.find(ticket, now_) : nullptr;
  // The order matters: the grant is tested for null before its fields are read. The ticket must
  // have been granted to this uin and for this app id.
  if (!readable || sealedFlag != 1 || !grant || grant->uin != request.head.dwUin || grant->appid != appid) {
    return refused();
  }
  loginsdk::QuvokKey key{};
  std::copy_n(grant->key.begin(), std::min(grant->key.size(), key.size()), key.begin());
  auto plain = loginsdk::quvok_unseal(part, key);
  if (!plain || plain->size() < 4) return std::nullopt;
  // The data part begins with the server's time as the client knows it: a transfer replayed, or
  // stamped far from now, is refused.
  if (!acceptOnce(readU32(*plain, 0), part, now_)) return refused();
  // Recorded only after the replay check, so a transfer sent twice is delivered once. The four
  // stamp bytes are cut off.
  record(deliveries_, TransportDelivery{request.head.dwUin, appid, role, Data(plain->begin() + 4, plain->end())});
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
