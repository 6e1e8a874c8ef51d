/*
 * Opens map sessions from two kinds of login, answers favourites requests under those sessions and
 * draws head pictures. A POST enters at answerPost, which sends a login to login or peloryLogin;
 * both verify the caller, then call open to store a session and return its id. Other requests are
 * parsed first, matched to a session, and only then reach the favourites store, under the account
 * the session names. The verifiers, the base address and the session table share one mutex, which
 * open, sessionsOf and closeOldest expect to be held already. The verifiers must be set before
 * logins can succeed, because an unset one refuses them.
 */
#include "service/map_user_service.hpp"

#include <algorithm>

#include "platform/foundation/json.hpp"
#include "platform/graphics/image.hpp"
#include "platform/security/secure_random.hpp"
#include "service/open_api_form.hpp"

using platform::Value;

namespace {

// ORs the differences of all byte pairs together instead of stopping at the first mismatch, so the
// time taken does not tell how many leading characters were right. Only a difference in length
// returns early.
bool sameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

// Turns pairs of hex digits of either case into bytes: "1f" gives 1 * 16 + 15 = 31. An odd length,
// a foreign character or more than 1024 digits (512 bytes) gives nothing. Empty text gives an
// empty vector, not a failure, so the caller has to test for that itself.
std::optional<std::vector<uint8_t>> fromHex(std::string_view text) {
  if (text.size() % 2 != 0 || text.size() > 1024) return std::nullopt;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < text.size(); i += 2) {
    const auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    const int high = digit(text[i]), low = digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return bytes;
}

ServiceAnswer json(const Value& value, int status = 200) {
  const auto text = platform::writeJSON(value);
  // A value that cannot be written as JSON still yields a readable body, an empty object, and
  // keeps the given status.
  const std::string body = text.ok() ? *text : "{}";
  ServiceAnswer answer = ServiceAnswer::ok("application/json", std::vector<uint8_t>(body.begin(), body.end()));
  answer.status = status;
  return answer;
}

ServiceAnswer compressed(const Value& value, int status = 200) {
  ServiceAnswer answer = ServiceAnswer::ok("application/octet-stream", FavoriteCloudStore::encodeAnswer(value));
  answer.status = status;
  // A failure also carries its message outside the encoded body, so a value sent with another
  // status than 200 should hold "msg".
  if (status != 200) answer.error = value["msg"].asString();
  return answer;
}

}  // namespace

MapUserService::MapUserService(std::filesystem::path favoritesFolder) : favorites_(std::move(favoritesFolder)) {}

void MapUserService::setTicketVerifier(TicketVerifier verifier) {
  std::lock_guard lock(mutex_);
  verifier_ = std::move(verifier);
}

void MapUserService::setPeloryVerifier(PeloryVerifier verifier) {
  std::lock_guard lock(mutex_);
  peloryVerifier_ = std::move(verifier);
}

// The address is joined directly with "face?uin=", so it has to end in a slash.
void MapUserService::setBaseAddress(std::string base) {
  std::lock_guard lock(mutex_);
  base_ = std::move(base);
}

bool MapUserService::handles(const ServiceRequest& request) {
  const std::string* s = request.value("s");
  return request.path.empty() && s && *s == "2";
}

// The caller holds the mutex. The id is 16 random bytes written as 32 hex digits; without random
// bytes nothing is stored or closed. The caller leaves expires and opening at 0, since both are
// set here.
std::optional<std::string> MapUserService::open(Session session, int64_t unixSeconds) {
  std::vector<uint8_t> random(16);
  if (!platform::secureRandomBytes(random)) return std::nullopt;
  std::string id;
  for (uint8_t byte : random) {
    static constexpr char kDigits[] = "0123456789abcdef";
    id += kDigits[byte >> 4];
    id += kDigits[byte & 15];
  }
  // Expired sessions go first, so that the two limits below count live ones only and no live
  // session is closed while dead ones take up room.
  std::erase_if(sessions_, [unixSeconds](const auto& entry) { return entry.second.expires <= unixSeconds; });
  // An account makes room among its own sessions: replaying one account's login ends that
  // account's oldest sessions and nobody else's.
  while (sessionsOf(session.account) >= kMaximumSessionsPerAccount) closeOldest(&session.account);
  // The table fills only with many accounts' sessions; the one holding the most gives way first.
  while (sessions_.size() >= kMaximumSessions) closeOldest(nullptr);
  // Room was made before the insertion, so the new session cannot be the one closed: an account
  // with 8 sessions drops to 7 and is back at 8 afterwards.
  session.expires = unixSeconds + kSessionLifetimeSeconds;
  // A counter orders the sessions because several can open within one second and would share the
  // same expiry time.
  session.opening = ++openings_;
  sessions_[id] = std::move(session);
  return id;
}

size_t MapUserService::sessionsOf(const std::string& account) const {
  return static_cast<size_t>(std::count_if(sessions_.begin(), sessions_.end(),
                                           [&](const auto& entry) { return entry.second.account == account; }));
}

void MapUserService::closeOldest(const std::string* account) {
  std::string whose;
  if (account) {
    whose = *account;
  } else {
    std::map<std::string, size_t> counts;
    size_t most = 0;
    for (const auto& [id, session] : sessions_) {
      // The strict comparison means that among accounts with equal counts the one reaching that
      // count first in id order is chosen. As the ids are random, a tie falls on no particular
      // account.
      if (const size_t count = ++counts[session.account]; count > most) {
        most = count;
        whose = session.account;
      }
    }
  }
  auto oldest = sessions_.end();
  for (auto entry = sessions_.begin(); entry != sessions_.end(); ++entry) {
    if (entry->second.account != whose) continue;
    // The smallest opening number marks the oldest session. When the account has none, the
    // iterator stays at the end and nothing is erased.
    if (oldest == sessions_.end() || entry->second.opening < oldest->second.opening) oldest = entry;
  }
  if (oldest != sessions_.end()) sessions_.erase(oldest);
}

// Reads the form by hand without percent-decoding, which decimal and hex values do not need. If a
// field is repeated, the last one counts.
ServiceAnswer MapUserService::login(const std::vector<uint8_t>& body, int64_t unixSeconds) {
  std::string_view form(reinterpret_cast<const char*>(body.data()), body.size());
  // The two logins share one action and are told apart by the first field alone, so "openid" has
  // to lead the body.
  if (form.starts_with("openid=")) return peloryLogin(body, unixSeconds);
  std::optional<int64_t> uin;
  std::optional<std::vector<uint8_t>> st;
  while (!form.empty()) {
    const size_t amp = form.find('&');
    const std::string_view field = form.substr(0, amp);
    // Without a further ampersand the rest becomes empty, which ends the loop after the last
    // field.
    form = amp == std::string_view::npos ? std::string_view() : form.substr(amp + 1);
    if (field.starts_with("uin=")) uin = parseDecimal(field.substr(4), 0, UINT32_MAX);
    if (field.starts_with("skey=")) st = fromHex(field.substr(5));
  }
  const auto refuse = [](const char* why) { return json(Value::dictionary({{"error", -1}, {"msg", why}})); };
  if (!uin || !st || st->empty()) return refuse("uin and skey are needed");
  // Parsing needs no shared state, so the lock starts here and is held through the verifier, open
  // and the use of base_. The mutex is not recursive: a verifier must not call back into a method
  // of this object that locks.
  std::lock_guard lock(mutex_);
  const auto holder = verifier_ ? verifier_(*st, kMapAppid) : std::nullopt;
  // A live ticket is not enough: it must belong to the uin the form claims, or one account's
  // ticket would open another's session.
  if (!holder || holder->uin != static_cast<uint64_t>(*uin)) return refuse("the ticket is not valid");
  const std::string userID = "u" + std::to_string(holder->uin);
  // For uin 10001 the user id is "u10001" and the favourites account "10001". The fields are given
  // by position, so reordering Session would change their meaning here.
  const auto id = open(Session{holder->uin, userID, 0, std::to_string(holder->uin), 0}, unixSeconds);
  if (!id) return ServiceAnswer::dataError("no random bytes for a session");
  return json(Value::dictionary(
      {{"error", 0},
       {"detail", Value::dictionary({{"uin", std::to_string(holder->uin)},
                                     {"nick", holder->nick},
                                     {"face", base_ + "face?uin=" + std::to_string(holder->uin)},
                                     {"session_id", *id},
                                     {"user_id", userID},
                                     {"employee_tag", holder->employee ? 1 : 0}})}}));
}

ServiceAnswer MapUserService::peloryLogin(const std::vector<uint8_t>& body, int64_t unixSeconds) {
  const auto form = OpenApiForm::fromBody(body);
  const auto text = [&](std::string_view name) {
    const std::string* value = form ? form->field(name) : nullptr;
    // An unreadable form and a missing field both become empty text, so one check below refuses
    // either.
    return value ? *value : std::string();
  };
  const auto refuse = [](const char* why) {
    return json(Value::dictionary({{"info", Value::dictionary({{"error", -1}, {"type", 2}, {"msg", why}})}}));
  };
  const std::string openId = text("openid"), token = text("access_token");
  if (openId.empty() || token.empty() || text("hj_appid").empty()) return refuse("openid, access_token and hj_appid are needed");
  std::lock_guard lock(mutex_);
  const auto holder = peloryVerifier_ ? peloryVerifier_(token, openId, text("hj_appid"), unixSeconds) : std::nullopt;
  if (!holder) return refuse("the access token is not valid");
  const std::string userID = "hj" + openId.substr(0, 16);
  // The session's uin is 0, and later requests must send 0 to match it. The holder's real uin
  // appears only in the picture address. The "hj_" prefix keeps these accounts apart from the
  // all-digit ones of the ticket login.
  const auto id = open(Session{0, userID, 0, "hj_" + openId, 0}, unixSeconds);
  if (!id) return ServiceAnswer::dataError("no random bytes for a session");
  return json(Value::dictionary({{"info", Value::dictionary({{"error", 0}, {"type", 2}})},
                                 {"detail", Value::dictionary({{"nick", holder->nick},
                                                               {"face", base_ + "face?uin=" + std::to_string(holder->uin)},
                                                               {"session_id", *id},
                                                               {"user_id", userID}})}}));
}

// Walks the table and compares with sameSecret rather than using the map's find, whose ordering
// comparison stops at the first differing character. The result is a copy, so it stays valid once
// the lock is released. An expired entry is refused here but removed only by the next open.
std::optional<MapUserService::Session> MapUserService::session(const std::string& id, int64_t unixSeconds) {
  std::lock_guard lock(mutex_);
  for (const auto& [key, value] : sessions_) {
    if (sameSecret(key, id)) {
      if (value.expires <= unixSeconds) return std::nullopt;
      return value;
    }
  }
  return std::nullopt;
}

ServiceAnswer MapUserService::answerPost(const ServiceRequest& request, const std::vector<uint8_t>& body,
                                         int64_t unixMilliseconds) {
  const int64_t unixSeconds = unixMilliseconds / 1000;
  const std::string* action = request.value("action");
  if (action && *action == "login") return login(body, unixSeconds);
  const std::string* qt = request.value("qt");
  const std::string* command = request.value("cmd_no");
  FavoriteCloudStore::Kind kind;
  if (qt && *qt == "favdown") {
    kind = FavoriteCloudStore::Kind::IdList;
  } else if (qt && *qt == "favbatch") {
    kind = FavoriteCloudStore::Kind::Get;
  } else if (command && *command == "upfavbatch") {
    kind = FavoriteCloudStore::Kind::Update;
  } else {
    return ServiceAnswer::notFound("no such map user service");
  }
  std::string error;
  const auto parsed = FavoriteCloudStore::parseBody(kind, body, error);
  if (!parsed) return compressed(Value::dictionary({{"error", -4}, {"msg", error}}), 400);
  const auto found = session(parsed->sessionID, unixSeconds);
  // The id, user id and uin must all agree, and one answer covers every mismatch, so the client
  // cannot tell which of them was wrong.
  if (!found || !sameSecret(found->userID, parsed->userID) || found->uin != parsed->uin) {
    return compressed(Value::dictionary({{"error", -2}, {"msg", "the session is not valid"}}), 401);
  }
  // The account comes from the session and not from the body, so a request reaches only the
  // favourites of whoever signed in. The session lock is no longer held at this point.
  const Value answer = favorites_.answer(found->account, *parsed, unixMilliseconds);
  return compressed(answer, answer["error"].asInt() == -3 ? 500 : 200);
}

// A symmetric 5 × 5 pattern in one colour, both from the uin, on white, 60 × 60 pixels.
ServiceAnswer MapUserService::answerFace(const ServiceRequest& request) const {
  const std::string* text = request.value("uin");
  const auto uin = text ? parseDecimal(*text, 0, UINT32_MAX) : std::nullopt;
  if (!uin) return ServiceAnswer::badRequest("uin is needed");
  // The product wraps modulo 2^64, and the shift then mixes high bits into the low ones. Uin 0
  // stays 0, which sets no cell and leaves the picture all white.
  uint64_t hash = static_cast<uint64_t>(*uin) * 0x9E3779B97F4A7C15ull;
  hash ^= hash >> 29;
  constexpr int kSide = 60, kCell = 12;
  // Filling with 255 makes the picture white and opaque; the loop changes only the three colour
  // bytes, so alpha stays 255.
  std::vector<uint8_t> rgba(kSide * kSide * 4, 255);
  const uint8_t r = static_cast<uint8_t>(hash >> 8), g = static_cast<uint8_t>(hash >> 16),
                b = static_cast<uint8_t>(hash >> 24);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // Columns 0 to 4 map to 0, 1, 2, 1, 0, which mirrors the pattern. At x = 50, y = 30 the
      // column is 4, so cx is 0 and cy is 2, and bit 32 + 6 + 0 = 38 decides. The 15 cells use
      // bits 32 to 46, clear of the colour in bits 8 to 31.
      const int cx = std::min(x / kCell, 4 - x / kCell), cy = y / kCell;
      if ((hash >> (32 + cy * 3 + cx)) & 1) {
        uint8_t* pixel = &rgba[(y * kSide + x) * 4];
        pixel[0] = r;
        pixel[1] = g;
        pixel[2] = b;
      }
    }
  }
  const auto image = platform::Image::fromRgba(kSide, kSide, rgba, false);
  const auto png = image ? image->pngData() : std::nullopt;
  if (!png) return ServiceAnswer::dataError("the head picture cannot be drawn");
  return ServiceAnswer::ok("image/png", *png);
}
