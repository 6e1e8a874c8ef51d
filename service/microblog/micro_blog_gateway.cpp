/*
 * Answers the microblog client's sealed packets and shows the posts received. answerPost checks
 * the client licence from the open part before it unseals the rest, then follows the path and
 * function name. A sign-in goes through the verifier and ends in openSession, either at once or
 * after a picture challenge handled by askVerifyCode and answerVerifyCode. The upload path stores
 * a post only for a known pair of sid and ksid, and answerGet reads the stored posts back.
 * Sessions, challenges and posts share one non-recursive mutex, so openSession must be called
 * without holding it.
 */
#include "service/microblog/micro_blog_gateway.hpp"

#include <random>

#include "platform/foundation/json.hpp"
#include "platform/foundation/value.hpp"
#include "service/login/verify_picture.hpp"
#include "share/microblog/wire/micro_blog_packets.hpp"
#include "share/microblog/wire/micro_blog_sealing.hpp"

namespace {

constexpr const char* kApiPath = "g/api";
constexpr const char* kUploadPath = "fileupload_vantor/api";
constexpr const char* kPostsPath = "microblog/posts";

// Writes each random byte as two digits, 0x3c as "3c", so 16 bytes give 32 characters. The device
// is shared by all callers and has its own lock, because the standard does not promise that
// concurrent calls on one random_device work.
std::string randomHex(size_t bytes) {
  static std::mutex mutex;
  static std::random_device device;
  std::lock_guard lock(mutex);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < bytes; ++i) {
    const unsigned value = device() & 0xFF;
    text += kDigits[value >> 4];
    text += kDigits[value & 15];
  }
  return text;
}

MicroBlogGateway::Answer bad(std::string why) {
  return {400, "text/plain", platform::Data(why.begin(), why.end())};
}

}  // namespace

MicroBlogGateway::MicroBlogGateway(std::string licence, std::string sealingKey, Verifier verifier)
    : licence_(std::move(licence)), key_(std::move(sealingKey)), verifier_(std::move(verifier)) {}

bool MicroBlogGateway::handlesPostPath(const std::string& path) { return path == kApiPath || path == kUploadPath; }

// Matches by prefix, so it also accepts paths that answerGet then turns down with 404.
bool MicroBlogGateway::handlesGetPath(const std::string& path) { return path.starts_with(kPostsPath); }

// Builds an answer with "iRet" readable in the open part and "ret" with all other fields in the
// sealed one. It touches no guarded state, so it may be called with or without the lock.
MicroBlogGateway::Answer MicroBlogGateway::reply(int32_t requestId, const std::string& funcName, int32_t iRet, int32_t ret,
                                                 const std::map<std::string, std::string>& strings,
                                                 const platform::Data* verifyByte) {
  // The key is dereferenced below without a test: answerPost has already returned 500 if the
  // settings give no key, and the replies all start from there.
  const auto key = microblog::sealingKey(key_);
  microblog::Packet packet;
  packet.requestId = requestId;
  packet.funcName = funcName.empty() ? "reply" : funcName;
  packet.open.put("iRet", int(iRet));
  packet.sealed.put("ret", int(ret));
  for (const auto& [name, value] : strings) packet.sealed.put(name, value);
  if (verifyByte) packet.sealed.put("verifyByte", microblog::byteList(*verifyByte));
  return {200, "application/octet-stream", microblog::encodePacket(packet, *key)};
}

// Earlier sessions of the same account stay valid, and a session has no time limit; it ends only
// when newer ones push it out.
std::map<std::string, std::string> MicroBlogGateway::openSession(uint32_t uin) {
  const std::string sid = randomHex(16);
  const std::string ksid = randomHex(16);
  std::lock_guard lock(mutex_);
  sessions_[sid] = {uin, ksid};
  sessionOrder_.push_back(sid);
  // The map and the order list gain and lose the same ids together, so the front is always the
  // oldest stored session. The 257th sign-in removes the first.
  while (sessionOrder_.size() > kMaxSessions) {
    sessions_.erase(sessionOrder_.front());
    sessionOrder_.pop_front();
  }
  return {{"sid", sid}, {"ksid", ksid}};
}

MicroBlogGateway::Answer MicroBlogGateway::askVerifyCode(int32_t requestId, const std::string& funcName, uint32_t uin,
                                                         int64_t unixSeconds) {
  const auto code = loginservice::randomVerifyCode();
  const platform::Data picture = code ? loginservice::verifyPicturePng(*code) : platform::Data();
  // An empty picture stands for a failed code as well as a failed drawing, so past this line the
  // code is known to exist.
  if (picture.empty()) return {500, "text/plain", {}};
  const std::string key = randomHex(16);
  {
    std::lock_guard lock(mutex_);
    // A new picture replaces the account's earlier one: only the newest code counts.
    for (auto it = challenges_.begin(); it != challenges_.end();) {
      // erase returns the following element, which keeps the loop valid while it removes entries.
      it = it->second.uin == uin ? challenges_.erase(it) : std::next(it);
    }
    // The expiry second itself still counts: a picture asked for at 1000 can be answered up to
    // 1600 and is refused from 1601.
    challenges_[key] = {uin, *code, unixSeconds + kChallengeSeconds};
    challengeOrder_.push_back(key);
    // The order list also holds keys already answered; trim it while it runs past the bound.
    while (challengeOrder_.size() > kMaxChallenges) {
      // Erasing a key that was already answered or replaced does nothing. Since such keys still
      // take up places in the list, an open challenge goes once 256 newer ones have been issued,
      // even if few of those are still open.
      challenges_.erase(challengeOrder_.front());
      challengeOrder_.pop_front();
    }
  }
  // The 101 tells the client to show the picture; the key returned with it has to come back with
  // the typed code.
  return reply(requestId, funcName, 0, 101, {{"verifyKey", key}}, &picture);
}

MicroBlogGateway::Answer MicroBlogGateway::answerVerifyCode(int32_t requestId, const std::string& funcName, uint32_t uin,
                                                            const std::string& key, const std::string& code,
                                                            int64_t unixSeconds) {
  bool right = false;
  {
    std::lock_guard lock(mutex_);
    const auto found = challenges_.find(key);
    // A key that belongs to another account gets the same answer as an unknown one, and that
    // challenge stays open for its owner.
    if (found == challenges_.end() || found->second.uin != uin || found->second.expires < unixSeconds) {
      return reply(requestId, funcName, 0, -5, {{"errorstring", "验证码已过期"}});
    }
    right = found->second.code == code;
    // One answer a picture, right or wrong, so that codes cannot be tried one after another.
    challenges_.erase(found);
  }
  // The outcome is carried out of the locked block because openSession takes the same mutex and
  // would deadlock inside it.
  if (!right) return reply(requestId, funcName, 0, -4, {{"errorstring", "验证码错误"}});
  return reply(requestId, funcName, 0, 0, openSession(uin));
}

MicroBlogGateway::Answer MicroBlogGateway::answerPost(const std::string& path, const platform::Data& body,
                                                      int64_t unixSeconds) {
  const auto key = microblog::sealingKey(key_);
  if (!key) return {500, "text/plain", {}};
  // The first pass is used only for the open part, so the licence can be judged, and the refusal
  // can name the request, before anything sealed is needed.
  const auto head = microblog::decodePacket(body, *key, false);
  if (!head) return bad("not a gateway packet");
  const auto licence = microblog::readBytes(head->open, "licence");
  std::string expected(licence_);
  // The client sends its licence with a terminating zero byte, so the expected text needs one too;
  // a licence without it does not match.
  expected.push_back('\0');
  if (!licence || std::string(licence->begin(), licence->end()) != expected) {
    // A wrong licence is reported through "iRet" 3 in a normal packet with HTTP status 200, not as
    // an HTTP error.
    return reply(head->requestId, head->funcName, 3, 0, {});
  }
  const auto packet = microblog::decodePacket(body, *key, true);
  if (!packet) return bad("the sealed part does not unseal");
  if (path == kApiPath) {
    if (packet->funcName == microblog::kLoginFunction) {
      const auto uin = microblog::readInt64(packet->sealed, "uin");
      const auto pwd = microblog::readString(packet->sealed, "pwd");
      // The range is checked before the cast to 32 bits; otherwise 4294967297 would be cut down to
      // account 1.
      if (!uin || !pwd || *uin <= 0 || *uin > UINT32_MAX) return bad("the sign-in names no account");
      // The verifier runs without the lock, so a slow check does not hold up other requests.
      switch (verifier_(static_cast<uint32_t>(*uin), *pwd)) {
        case Account::Unknown: return reply(packet->requestId, packet->funcName, 0, -100, {});
        case Account::WrongPassword:
          return reply(packet->requestId, packet->funcName, 0, -1, {{"errorstring", "密码错误"}});
        case Account::AsksVerifyCode:
          return askVerifyCode(packet->requestId, packet->funcName, static_cast<uint32_t>(*uin), unixSeconds);
        case Account::SignedIn: break;
      }
      return reply(packet->requestId, packet->funcName, 0, 0, openSession(static_cast<uint32_t>(*uin)));
    }
    if (packet->funcName == microblog::kVerifyCodeFunction) {
      const auto uin = microblog::readInt64(packet->sealed, "uin");
      // This key is the challenge's name and hides the sealing key of the outer scope, which is
      // not needed any more here.
      const auto key = microblog::readString(packet->sealed, "verifyKey");
      const auto code = microblog::readString(packet->sealed, "verifyCode");
      if (!uin || !key || !code || *uin <= 0 || *uin > UINT32_MAX) return bad("the verify code names no challenge");
      return answerVerifyCode(packet->requestId, packet->funcName, static_cast<uint32_t>(*uin), *key, *code,
                              unixSeconds);
    }
    return reply(packet->requestId, packet->funcName, 0, -11, {});
  }
  // From here on the path is taken to be the upload path, as anything other than the API path
  // lands here; callers filter with handlesPostPath.
  if (packet->funcName != microblog::kPostFunction) return reply(packet->requestId, packet->funcName, 0, -11, {});
  const auto sid = microblog::readString(packet->open, "sid");
  const auto ksid = microblog::readString(packet->open, "ksid");
  const auto content = microblog::readString(packet->sealed, "content");
  const auto picture = microblog::readBytes(packet->sealed, "picData");
  // Both fields must be present but may be empty: a post without a picture sends an empty one.
  if (!content || !picture) return bad("the post has no content or picture field");
  int32_t ret = 0;
  std::map<std::string, std::string> strings;
  {
    std::lock_guard lock(mutex_);
    const auto session = sid ? sessions_.find(*sid) : sessions_.end();
    // The session is judged before the sizes, and a missing sid or ksid counts as an unknown
    // session. The checks and the storing share one lock, so the session cannot be pushed out in
    // between.
    if (session == sessions_.end() || !ksid || session->second.ksid != *ksid) {
      // The limit counts bytes, not characters: 1365 characters of three bytes each make 4095 and
      // still fit, one more does not.
      ret = 1;  // an unknown or expired session: the client signs in again
    } else if (content->size() > kMaxTextBytes) {
      ret = -3;
      strings["errorstring"] = "内容太长";
    } else if (picture->size() > kMaxPictureBytes) {
      ret = -2;
      strings["errorstring"] = "图片太大";
    } else {
      posts_.push_back({session->second.uin, *content, *picture, unixSeconds});
      // The counter grows with each stored post and is never lowered when old posts are dropped;
      // answerGet derives the post numbers from it.
      ++serial_;
      while (posts_.size() > kMaxPosts) posts_.pop_front();
    }
  }
  return reply(packet->requestId, packet->funcName, 0, ret, strings);
}

// Returns copies taken under the lock, so the caller can keep them while new posts arrive.
std::vector<MicroBlogGateway::Post> MicroBlogGateway::posts() const {
  std::lock_guard lock(mutex_);
  return {posts_.begin(), posts_.end()};
}

MicroBlogGateway::Answer MicroBlogGateway::answerGet(const std::string& path) const {
  std::lock_guard lock(mutex_);
  // Posts are numbered from the first ever kept, so a number stays the same post.
  const uint64_t first = serial_ - posts_.size();
  if (path == kPostsPath) {
    platform::Value list = platform::Value::array();
    for (size_t i = 0; i < posts_.size(); ++i) {
      const Post& post = posts_[i];
      // After 70 posts the newest 64 remain and first is 70 - 64 = 6, so the list runs from id 6
      // to 69. Only the picture's size is listed; the picture itself has its own address.
      list.push(platform::Value::dictionary({{"id", static_cast<int64_t>(first + i)},
                                             {"uin", static_cast<int64_t>(post.uin)},
                                             {"content", post.content},
                                             {"pictureBytes", static_cast<int64_t>(post.picture.size())},
                                             {"time", post.unixSeconds}}));
    }
    const auto text = platform::writeJSON(list);
    if (!text) return {500, "text/plain", {}};
    return {200, "application/json", platform::Data(text->begin(), text->end())};
  }
  const std::string prefix = std::string(kPostsPath) + "/";
  if (!path.starts_with(prefix) || !path.ends_with(".jpg")) return {404, "text/plain", {}};
  // The prefix ends in a slash and ".jpg" contains none, so the two cannot overlap and the length
  // does not go below zero. "microblog/posts/12.jpg" leaves "12".
  const std::string number = path.substr(prefix.size(), path.size() - prefix.size() - 4);
  // Digits only, and at most 18 of them, keep the number within 64 bits, so stoull cannot throw.
  if (number.empty() || number.size() > 18 || number.find_first_not_of("0123456789") != std::string::npos) {
    return {404, "text/plain", {}};
  }
  const uint64_t id = std::stoull(number);
  // Both bounds are tested before the indexing. A post already dropped, one not yet made and one
  // without a picture all answer 404.
  if (id < first || id >= serial_ || posts_[id - first].picture.empty()) return {404, "text/plain", {}};
  return {200, "image/jpeg", posts_[id - first].picture};
}
