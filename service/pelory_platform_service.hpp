#pragma once
// The messaging platform's web API, answered for the login server's accounts (the messaging
// app signs its user in with the same account names and passwords):
//   POST "sns/oauth2/authorize"   form "appid", "scope", "state", "account", "password": the
//        messaging app's own request when its user agrees to a sign-in; {"code":…,"state":…}
//   GET  "sns/oauth2/access_token?appid=…&secret=…&code=…&grant_type=authorization_code"
//        {"access_token","expires_in","refresh_token","openid","scope"}; a code works once
//   GET  "sns/userinfo?access_token=…&openid=…"
//        {"openid","nickname","sex","province","city","country","headimgurl"}
//   GET  "sns/oauth2/refresh_token?appid=…&grant_type=refresh_token&refresh_token=…"
//        a new access token for the same grant (the refresh token stays)
//   GET  "sns/auth?access_token=…&openid=…"   {"errcode":0,"errmsg":"ok"} for a live token
// A refusal is {"errcode":N,"errmsg":…} with status 200, as the platform answers.
// The registered application is the settings "DunamiAppId" and "DunamiAppSecret" (the app's own
// defaults). Codes, access and refresh tokens are random (128 bits, hexadecimal), live
// kCodeSeconds, kAccessSeconds and kRefreshSeconds, in memory only, at most kMaximumGrants of
// each (the soonest to expire goes first); the service log hides them. The open id is the app's
// own name for a user (as the open platform makes it). The head picture is the map user server's
// ("face?uin=N").
//
// Any thread (under one mutex).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "service/login/login_accounts.hpp"
#include "service/service_answer.hpp"
#include "service/service_request.hpp"

class PeloryPlatformService {
 public:
  static constexpr std::string_view kAuthorizePath = "sns/oauth2/authorize";
  static constexpr int64_t kCodeSeconds = 300;
  static constexpr int64_t kAccessSeconds = 7200;
  static constexpr int64_t kRefreshSeconds = 30 * 24 * 3600;
  static constexpr size_t kMaximumGrants = 4096;

  // Who holds a live access token (for the map user server's sign-in).
  struct Holder {
    uint32_t uin = 0;
    std::string nick;
    std::string openId;
  };

  PeloryPlatformService(std::shared_ptr<const loginservice::LoginAccounts> accounts, std::string appId,
                        std::string appSecret);

  // Where the head pictures are served ("http://127.0.0.1:PORT/").
  void setBaseAddress(std::string base);

  static bool handlesPath(std::string_view path);
  ServiceAnswer answer(const ServiceRequest& request, int64_t unixSeconds);
  ServiceAnswer answerAuthorize(const std::vector<uint8_t>& body, int64_t unixSeconds);

  // The holder of a live access token of this app and open id; nothing otherwise.
  std::optional<Holder> verify(std::string_view accessToken, std::string_view openId, std::string_view appId,
                               int64_t unixSeconds) const;

 private:
  struct Grant {
    uint32_t uin = 0;
    std::string openId;
    std::string scope;
    int64_t expiresAt = 0;
    std::string refreshToken;  // of an access token: the refresh token it came from
  };
  using Grants = std::map<std::string, Grant>;

  ServiceAnswer accessToken(const ServiceRequest& request, int64_t unixSeconds);
  ServiceAnswer userInfo(const ServiceRequest& request, int64_t unixSeconds) const;
  ServiceAnswer refresh(const ServiceRequest& request, int64_t unixSeconds);
  ServiceAnswer check(const ServiceRequest& request, int64_t unixSeconds) const;
  // A new access token for the grant (under the mutex); the answer of 261 and 265.
  ServiceAnswer issue(const Grant& grant, const std::string& refreshToken, int64_t unixSeconds);
  const Grant* live(const Grants& grants, std::string_view key, int64_t unixSeconds) const;
  static bool store(Grants& grants, const std::string& key, Grant grant, int64_t unixSeconds);

  std::shared_ptr<const loginservice::LoginAccounts> accounts_;
  std::string appId_, appSecret_;
  mutable std::mutex mutex_;
  std::string base_;
  Grants codes_, accessTokens_, refreshTokens_;
};
