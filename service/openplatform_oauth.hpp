#pragma once
// The open platform's sign-in, answered from the login server's accounts:
//   GET  "oauth2.0/m_authorize?client_id=…&redirect_uri=…&scope=…[&token_key=…&serial=…]"
//        the sign-in page: a form for the account's name (or uin) and password, and a cancel link
//   POST "oauth2.0/m_authorize" (form: the same keys plus "account" and "password")
//        a right password: a redirect (302) to redirect_uri + "#access_token=…&expires_in=…&openid=…"
//        (and "state", "serial" when given); with a "token_key" the token is scrambled with it
//        (each byte XOR the key's byte, as two hexadecimal digits), as the browser sign-in expects;
//        a wrong one: the page again with its error. "format=json" answers the fields as JSON instead
//        of a redirect (the partner apps' own sign-in).
//   GET  "oauth2.0/m_me?access_token=…"   "callback( {\"client_id\":…,\"openid\":…} );" or an error
//   GET  "oauth2.0/m_account_page?access_token=…"
//        the account page of a live token (openplatform_web_pages.hpp), or the page saying it lapsed
//   GET  "user/user_login_statis?oauth_consumer_key=…&access_token=…&openid=…"
//        "_Callback({\"ret\":0});" for a live token of that app and user, else a non-zero "ret"
// Tokens live in memory only, 90 days; the open id is the app's own name for a user (an MD5 of
// app id and uin). Any thread (the tokens under a mutex).
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <functional>
#include <optional>
#include "service/service_answer.hpp"
#include "service/service_request.hpp"

class OpenPlatformOAuthService {
 public:
  static constexpr std::string_view kAuthorizePath = "oauth2.0/m_authorize";
  static constexpr std::string_view kMePath = "oauth2.0/m_me";
  static constexpr std::string_view kLoginStatisPath = "user/user_login_statis";
  // The social-space website's start page (where the SDK leaves a signed-in user's encrypted token).
  static constexpr std::string_view kSocialSitePath = "social/";
  static constexpr std::string_view kAccountPagePath = "oauth2.0/m_account_page";
  static constexpr int64_t kTokenLifetimeSeconds = 90 * 24 * 3600;

  // The account's uin when the password is right (the login server's accounts, plugged in by the
  // program), else nothing.
  using PasswordCheck = std::function<std::optional<uint32_t>(const std::string& account, const std::string& password)>;

  // Told of every token granted (token, app id, open id, uin, expiry in unix seconds).
  using GrantListener = std::function<void(const std::string& token, const std::string& appId, const std::string& openId,
                                           uint32_t uin, int64_t expiresAt)>;
  explicit OpenPlatformOAuthService(PasswordCheck check) : check_(std::move(check)) {}
  void setGrantListener(GrantListener listener) { grantListener_ = std::move(listener); }

  static bool handlesPath(const std::string& path);
  ServiceAnswer answer(const ServiceRequest& request, int64_t unixSeconds);
  ServiceAnswer answerPost(const ServiceRequest& request, const std::vector<uint8_t>& body, int64_t unixSeconds);

  static std::string openIdFor(const std::string& appId, uint32_t uin);
  static std::string scrambleToken(const std::string& token, const std::string& key);

 private:
  struct Grant {
    std::string appId;
    std::string openId;
    uint32_t uin = 0;
    int64_t expiresAt = 0;
  };
  ServiceAnswer authorizePage(const ServiceRequest& request, const std::string& error) const;
  ServiceAnswer signIn(const ServiceRequest& form, int64_t unixSeconds);
  const Grant* liveGrant(const std::string& token, int64_t unixSeconds) const;

  PasswordCheck check_;
  GrantListener grantListener_;
  mutable std::mutex mutex_;
  std::map<std::string, Grant> grants_;
};
