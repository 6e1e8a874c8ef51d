/*
 * Signs a user in to one registered application by account and password, then trades the resulting
 * code for tokens. Codes, access tokens and refresh tokens sit in three maps from a random key to
 * a grant; store adds and prunes entries, live looks them up. answerAuthorize creates a code,
 * accessToken turns it into a refresh token and an access token, and refresh replaces the access
 * token. verify is the token check behind both userInfo and check. One mutex guards the maps and
 * the base address; live, store and issue do not lock, so their callers must already hold it.
 */
#include "service/pelory_platform_service.hpp"

#include <algorithm>

#include "platform/foundation/json.hpp"
#include "platform/security/secure_random.hpp"
#include "service/open_api_form.hpp"
#include "service/openplatform_oauth.hpp"

using platform::Value;

namespace {

constexpr std::string_view kAccessTokenPath = "sns/oauth2/access_token";
constexpr std::string_view kUserInfoPath = "sns/userinfo";
constexpr std::string_view kRefreshPath = "sns/oauth2/refresh_token";
constexpr std::string_view kCheckPath = "sns/auth";

// A value that cannot be written as JSON still gives a successful answer, with "{}" as its body.
ServiceAnswer json(const Value& value) {
  const auto text = platform::writeJSON(value);
  const std::string body = text.ok() ? *text : "{}";
  return ServiceAnswer::ok("application/json", std::vector<uint8_t>(body.begin(), body.end()));
}

ServiceAnswer refusal(int code, const char* why) { return json(Value::dictionary({{"errcode", code}, {"errmsg", why}})); }

// A missing parameter reads as an empty one, so callers refuse both the same way; live, for one,
// finds nothing for an empty key.
std::string field(const ServiceRequest& request, std::string_view key) {
  const std::string* value = request.value(key);
  return value ? *value : std::string();
}

// Collects the differences of all bytes instead of stopping at the first, so for equal lengths the
// time taken does not tell how much of a secret matched. Texts of different length fail at once.
bool sameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

// Gives 32 hexadecimal digits from 16 random bytes, high half first: the byte 0x3f becomes "3f".
// Without random bytes there is no key, and callers must give up rather than store one.
std::optional<std::string> randomKey() {
  std::vector<uint8_t> bytes(16);
  if (!platform::secureRandomBytes(bytes)) return std::nullopt;
  std::string key;
  for (uint8_t byte : bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    key += kDigits[byte >> 4];
    key += kDigits[byte & 15];
  }
  return key;
}

}  // namespace

PeloryPlatformService::PeloryPlatformService(std::shared_ptr<const loginservice::LoginAccounts> accounts,
                                             std::string appId, std::string appSecret)
    : accounts_(std::move(accounts)), appId_(std::move(appId)), appSecret_(std::move(appSecret)) {}

void PeloryPlatformService::setBaseAddress(std::string base) {
  std::lock_guard lock(mutex_);
  base_ = std::move(base);
}

// The authorize path is left out because its parameters come in a form body, which answerAuthorize
// takes instead of a ServiceRequest.
bool PeloryPlatformService::handlesPath(std::string_view path) {
  return path == kAccessTokenPath || path == kUserInfoPath || path == kRefreshPath || path == kCheckPath;
}

ServiceAnswer PeloryPlatformService::answer(const ServiceRequest& request, int64_t unixSeconds) {
  if (request.path == kAccessTokenPath) return accessToken(request, unixSeconds);
  if (request.path == kUserInfoPath) return userInfo(request, unixSeconds);
  if (request.path == kRefreshPath) return refresh(request, unixSeconds);
  if (request.path == kCheckPath) return check(request, unixSeconds);
  return ServiceAnswer::notFound("no such messaging platform service");
}

// The expiry second itself no longer counts: a code made at 1000 with 300 seconds to live is found
// at 1299 and gone at 1300. The pointer leads into the map, so it is good only under the mutex and
// until that entry is erased.
const PeloryPlatformService::Grant* PeloryPlatformService::live(const Grants& grants, std::string_view key,
                                                                int64_t unixSeconds) const {
  if (key.empty()) return nullptr;
  const auto found = grants.find(std::string(key));
  if (found == grants.end() || found->second.expiresAt <= unixSeconds) return nullptr;
  return &found->second;
}

// Expired entries go first, and only if the map is still full does the one closest to expiry make
// room, so a live grant can be dropped early. The size is below kMaximumGrants before the insert
// and at most equal to it after. False means the key was already there; the old grant then stays
// untouched.
bool PeloryPlatformService::store(Grants& grants, const std::string& key, Grant grant, int64_t unixSeconds) {
  std::erase_if(grants, [unixSeconds](const auto& entry) { return entry.second.expiresAt <= unixSeconds; });
  while (grants.size() >= kMaximumGrants) {
    grants.erase(std::min_element(grants.begin(), grants.end(), [](const auto& a, const auto& b) {
      return a.second.expiresAt < b.second.expiresAt;
    }));
  }
  return grants.emplace(key, std::move(grant)).second;
}

ServiceAnswer PeloryPlatformService::answerAuthorize(const std::vector<uint8_t>& body, int64_t unixSeconds) {
  const auto form = OpenApiForm::fromBody(body);
  if (!form) return ServiceAnswer::badRequest("the form cannot be read");
  const auto text = [&](std::string_view name) {
    const std::string* value = form->field(name);
    return value ? *value : std::string();
  };
  if (!sameText(text("appid"), appId_)) return refusal(40013, "invalid appid");
  if (text("scope").empty()) return refusal(10005, "scope is needed");
  const std::string account = text("account");
  const loginservice::LoginAccount* found = accounts_ ? accounts_->byName(account) : nullptr;
  // The name is tried first, so an account whose name is all digits wins over the account with
  // that number.
  if (!found && accounts_) {
    if (auto uin = parseDecimal(account, 1, UINT32_MAX)) found = accounts_->byUin(static_cast<uint32_t>(*uin));
  }
  // An unknown account, a locked one and a wrong password share one refusal, so the answer does
  // not tell which it was. The password is never compared as text: a key is derived from it and
  // the uin and compared with the stored key.
  if (!found || found->locked ||
      loginservice::LoginAccounts::passwordKeyFor(found->uin, text("password")) != found->passwordKey) {
    return refusal(40003, "wrong account or password");
  }
  const auto code = randomKey();
  if (!code) return ServiceAnswer::dataError("no random bytes for a code");
  {
    std::lock_guard lock(mutex_);
    // A code's grant has an empty refreshToken; only issue fills that field, for access tokens.
    const Grant grant{found->uin, OpenPlatformOAuthService::openIdFor(appId_, found->uin), text("scope"),
                      unixSeconds + kCodeSeconds, {}};
    if (!store(codes_, *code, grant, unixSeconds)) return ServiceAnswer::dataError("a code came twice");
  }
  return json(Value::dictionary({{"code", *code}, {"state", text("state")}}));
}

// Copies the user, open id and scope from the grant but sets a fresh expiry, so the remaining life
// of the code or refresh token does not matter. The stored refreshToken is what lets refresh find
// and remove this access token later.
ServiceAnswer PeloryPlatformService::issue(const Grant& grant, const std::string& refreshToken, int64_t unixSeconds) {
  const auto token = randomKey();
  if (!token) return ServiceAnswer::dataError("no random bytes for a token");
  Grant access = grant;
  access.expiresAt = unixSeconds + kAccessSeconds;
  access.refreshToken = refreshToken;
  if (!store(accessTokens_, *token, std::move(access), unixSeconds)) return ServiceAnswer::dataError("a token came twice");
  return json(Value::dictionary({{"access_token", *token},
                                 {"expires_in", kAccessSeconds},
                                 {"refresh_token", refreshToken},
                                 {"openid", grant.openId},
                                 {"scope", grant.scope}}));
}

ServiceAnswer PeloryPlatformService::accessToken(const ServiceRequest& request, int64_t unixSeconds) {
  if (field(request, "grant_type") != "authorization_code") return refusal(40002, "invalid grant_type");
  if (!sameText(field(request, "appid"), appId_)) return refusal(40013, "invalid appid");
  if (!sameText(field(request, "secret"), appSecret_)) return refusal(40001, "invalid secret");
  std::lock_guard lock(mutex_);
  const std::string code = field(request, "code");
  const Grant* grant = live(codes_, code, unixSeconds);
  if (!grant) return refusal(40029, "invalid code");
  // The copy must come before the erase, which destroys the entry that grant points to. From here
  // on the code is spent, even if a later step fails.
  const Grant granted = *grant;
  codes_.erase(code);  // a code works once
  const auto refreshToken = randomKey();
  if (!refreshToken) return ServiceAnswer::dataError("no random bytes for a token");
  Grant refreshGrant = granted;
  refreshGrant.expiresAt = unixSeconds + kRefreshSeconds;
  if (!store(refreshTokens_, *refreshToken, refreshGrant, unixSeconds)) return ServiceAnswer::dataError("a token came twice");
  return issue(granted, *refreshToken, unixSeconds);
}

// The refresh token's own entry is not changed, so it keeps its first expiry however often it is
// used. After kRefreshSeconds the user has to authorize again.
ServiceAnswer PeloryPlatformService::refresh(const ServiceRequest& request, int64_t unixSeconds) {
  if (field(request, "grant_type") != "refresh_token") return refusal(40002, "invalid grant_type");
  if (!sameText(field(request, "appid"), appId_)) return refusal(40013, "invalid appid");
  std::lock_guard lock(mutex_);
  const std::string refreshToken = field(request, "refresh_token");
  const Grant* grant = live(refreshTokens_, refreshToken, unixSeconds);
  if (!grant) return refusal(40030, "invalid refresh_token");
  // The access tokens of this refresh token go: only the newest one stays usable.
  const Grant granted = *grant;
  std::erase_if(accessTokens_, [&](const auto& entry) { return entry.second.refreshToken == refreshToken; });
  return issue(granted, refreshToken, unixSeconds);
}

// Takes the mutex itself, so it must not be called with the mutex held. The token has to belong to
// the given open id, and the account must still exist; an account without a nick is shown by its
// name.
std::optional<PeloryPlatformService::Holder> PeloryPlatformService::verify(std::string_view accessToken,
                                                                           std::string_view openId,
                                                                           std::string_view appId,
                                                                           int64_t unixSeconds) const {
  if (!sameText(appId, appId_)) return std::nullopt;
  std::lock_guard lock(mutex_);
  const Grant* grant = live(accessTokens_, accessToken, unixSeconds);
  if (!grant || !sameText(grant->openId, openId)) return std::nullopt;
  const loginservice::LoginAccount* account = accounts_ ? accounts_->byUin(grant->uin) : nullptr;
  if (!account) return std::nullopt;
  return Holder{grant->uin, account->nick.empty() ? account->name : account->nick, grant->openId};
}

ServiceAnswer PeloryPlatformService::check(const ServiceRequest& request, int64_t unixSeconds) const {
  if (!verify(field(request, "access_token"), field(request, "openid"), appId_, unixSeconds)) {
    return refusal(42001, "access_token expired");
  }
  return json(Value::dictionary({{"errcode", 0}, {"errmsg", "ok"}}));
}

ServiceAnswer PeloryPlatformService::userInfo(const ServiceRequest& request, int64_t unixSeconds) const {
  const auto holder = verify(field(request, "access_token"), field(request, "openid"), appId_, unixSeconds);
  if (!holder) return refusal(42001, "access_token expired");
  // accounts_ needs no null test here, because verify gives a holder only after finding the
  // account through it.
  const loginservice::LoginAccount* account = accounts_->byUin(holder->uin);
  std::string base;
  {
    // verify has released the mutex by now; std::mutex cannot be locked twice by one thread, so
    // this lock must not enclose that call.
    std::lock_guard lock(mutex_);
    base = base_;
  }
  // The sample accounts live in one city; gender 2 is a woman's account, else a man's.
  return json(Value::dictionary({{"openid", holder->openId},
                                 {"nickname", holder->nick},
                                 {"sex", account && account->gender == 2 ? 2 : 1},
                                 {"province", "Anhui"},
                                 {"city", "Hefei"},
                                 {"country", "CN"},
                                 {"headimgurl", base + "face?uin=" + std::to_string(holder->uin)}}));
}
