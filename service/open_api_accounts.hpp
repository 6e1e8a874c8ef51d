#pragma once
// The open platform's accounts: the login server's accounts signed in for an application. A
// sign-in with an account's name (or uin) and password gives an access token (random, 32
// hexadecimal digits) and the account's open id for that application (MD5 of the app id and the
// uin, 32 upper-case hexadecimal digits). Tokens live in memory for kTokenSeconds, at most
// kMaximumTokens at once (the oldest goes first). Passwords and tokens are never logged.
//
// Any thread (under its mutex).
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "service/login/login_accounts.hpp"

class OpenApiAccounts {
 public:
  static constexpr size_t kMaximumTokens = 4096;
  static constexpr int64_t kTokenSeconds = 7776000;  // 90 days

  struct Session {
    std::string token;
    std::string openid;
    std::string appid;
    uint32_t uin = 0;
    int64_t expiresAt = 0;
  };

  explicit OpenApiAccounts(loginservice::LoginAccounts accounts) : accounts_(std::move(accounts)) {}

  // Nothing for an unknown account or a wrong password.
  std::optional<Session> signIn(std::string_view nameOrUin, std::string_view password, std::string_view appid,
                                int64_t nowSeconds);
  // The session of a token for that app id and open id; nothing when unknown or expired.
  std::optional<Session> verify(std::string_view token, std::string_view appid, std::string_view openid,
                                int64_t nowSeconds) const;
  std::optional<Session> verifyToken(std::string_view token, int64_t nowSeconds) const;
  // Takes a session signed in elsewhere (the sign-in pages), so its token calls the API too.
  void adopt(Session session);

  static std::string openidFor(std::string_view appid, uint32_t uin);
  const loginservice::LoginAccount* account(uint32_t uin) const { return accounts_.byUin(uin); }
  const loginservice::LoginAccounts& accounts() const { return accounts_; }
  // The account whose open id for `appid` this is.
  const loginservice::LoginAccount* byOpenid(std::string_view appid, std::string_view openid) const;

 private:
  loginservice::LoginAccounts accounts_;
  mutable std::mutex mutex_;
  std::deque<Session> sessions_;
};
