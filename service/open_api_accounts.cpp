/*
 * Issues and checks access tokens for login accounts. signIn checks the password, then stores a
 * session in a bounded queue, where adopt also puts sessions made elsewhere; verify and
 * verifyToken look tokens up there. Open ids are computed from the app id and uin instead of being
 * stored. The mutex guards the queue, not the accounts.
 */
#include "service/open_api_accounts.hpp"

#include <algorithm>
#include <array>

#include "platform/security/digest.hpp"
#include "platform/security/secure_random.hpp"

namespace {

std::string hex(std::span<const uint8_t> bytes, bool upper) {
  static constexpr char kLower[] = "0123456789abcdef";
  static constexpr char kUpper[] = "0123456789ABCDEF";
  const char* digits = upper ? kUpper : kLower;
  std::string text;
  for (uint8_t byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

}  // namespace

std::string OpenApiAccounts::openidFor(std::string_view appid, uint32_t uin) {
  // The same app id and uin give the same open id on each call. Changing this text would change
  // the open ids clients already hold, and byOpenid would no longer find them.
  const std::string seed = "openid:" + std::string(appid) + ":" + std::to_string(uin);
  const auto digest = platform::md5Digest(std::span(reinterpret_cast<const uint8_t*>(seed.data()), seed.size()));
  return hex(digest, true);
}

void OpenApiAccounts::adopt(Session session) {
  std::lock_guard lock(mutex_);
  // Dropping the oldest before adding keeps the queue within kMaximumTokens.
  if (sessions_.size() >= kMaximumTokens) sessions_.pop_front();
  sessions_.push_back(std::move(session));
}

std::optional<OpenApiAccounts::Session> OpenApiAccounts::signIn(std::string_view nameOrUin, std::string_view password,
                                                                std::string_view appid, int64_t nowSeconds) {
  const loginservice::LoginAccount* account = accounts_.byName(nameOrUin);
  // A name match wins over a uin. Ten digits cannot overflow stoull, but can exceed 32 bits:
  // 4294967296 is one too many, hence the second check.
  if (!account && !nameOrUin.empty() && std::all_of(nameOrUin.begin(), nameOrUin.end(), ::isdigit) &&
      nameOrUin.size() <= 10) {
    const uint64_t uin = std::stoull(std::string(nameOrUin));
    if (uin <= UINT32_MAX) account = accounts_.byUin(uint32_t(uin));
  }
  if (!account || account->locked || appid.empty()) return std::nullopt;
  if (loginservice::LoginAccounts::passwordKeyFor(account->uin, password) != account->passwordKey) return std::nullopt;
  std::array<uint8_t, 16> random{};
  if (!platform::secureRandomBytes(random)) return std::nullopt;
  Session session{hex(random, false), openidFor(appid, account->uin), std::string(appid), account->uin,
                  nowSeconds + kTokenSeconds};
  std::lock_guard lock(mutex_);
  if (sessions_.size() >= kMaximumTokens) sessions_.pop_front();
  sessions_.push_back(session);
  return session;
}

std::optional<OpenApiAccounts::Session> OpenApiAccounts::verifyToken(std::string_view token, int64_t nowSeconds) const {
  if (token.empty()) return std::nullopt;
  std::lock_guard lock(mutex_);
  for (const auto& session : sessions_) {
    if (session.token == token) {
      // A token expiring at 1000 works at 999 and fails at 1000. Expired sessions stay queued
      // until newer ones push them out.
      if (session.expiresAt <= nowSeconds) return std::nullopt;
      return session;
    }
  }
  return std::nullopt;
}

std::optional<OpenApiAccounts::Session> OpenApiAccounts::verify(std::string_view token, std::string_view appid,
                                                                std::string_view openid, int64_t nowSeconds) const {
  // verifyToken takes the mutex itself, so it must not be held here. The comparisons use the
  // returned copy.
  auto session = verifyToken(token, nowSeconds);
  if (!session || session->appid != appid || session->openid != openid) return std::nullopt;
  return session;
}

const loginservice::LoginAccount* OpenApiAccounts::byOpenid(std::string_view appid, std::string_view openid) const {
  for (const auto& account : accounts_.all()) {
    if (openidFor(appid, account.uin) == openid) return &account;
  }
  return nullptr;
}
