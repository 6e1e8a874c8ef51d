/*
 * Signs users in through a web page and answers the checks made with the resulting token. The
 * authorize page posts its form back to the same path, where signIn checks the account, stores a
 * Grant under a new token and sends the browser to the app's redirect address. Later requests
 * present that token, and liveGrant finds the grant as long as it has not expired. The grants are
 * the shared state and are read and written under mutex_. Times are passed in by the caller, so
 * one request is judged by one clock value.
 */
#include "service/openplatform_oauth.hpp"

#include "service/open_api_accounts.hpp"

#include <cstdio>
#include <random>

#include "platform/foundation/json.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/foundation/value.hpp"
#include "platform/security/digest.hpp"
#include "core/html_escape.hpp"
#include "service/openplatform_web_pages.hpp"

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

std::string jsonText(const platform::Value& value) { return platform::writeJSON(value).valueOr(std::string("{}")); }

// The buffer holds two digits and the closing zero. The width of two keeps leading zeros, so 0x0a
// gives "0a" or "0A" and the text is always twice as long as the bytes.
std::string hexDigits(std::span<const uint8_t> bytes, bool upper) {
  std::string text;
  char digits[3];
  for (uint8_t b : bytes) {
    std::snprintf(digits, sizeof digits, upper ? "%02X" : "%02x", b);
    text += digits;
  }
  return text;
}

// Sixteen bytes from the random device become 32 uppercase hex digits.
std::string newToken() {
  std::random_device device;
  std::vector<uint8_t> bytes(16);
  for (auto& b : bytes) b = static_cast<uint8_t>(device() & 0xff);
  return hexDigits(bytes, true);
}

// Makes a missing parameter look like an empty one. Code that has to tell them apart, as for
// "state", asks the request directly.
std::string valueOf(const ServiceRequest& request, std::string_view key) {
  const std::string* value = request.value(key);
  return value ? *value : std::string();
}

// Text that cannot be escaped gives an empty string, so the parameter is sent without a value.
std::string escapedArgument(const std::string& text) {
  return platform::addingPercentEscapes(text, platform::TextEncoding::UTF8, {}, platform::kURLArgumentCharactersToEscape)
      .value_or(std::string());
}

// Wraps the JSON in a function call, such as callback( {...} ); with the name chosen by the
// endpoint, not by the request.
ServiceAnswer jsonp(const std::string& function, const platform::Value& value) {
  return ServiceAnswer::ok("text/javascript", bytesOf(function + "( " + jsonText(value) + " );\n"));
}

}  // namespace

bool OpenPlatformOAuthService::handlesPath(const std::string& path) {
  return path == kAuthorizePath || path == kMePath || path == kLoginStatisPath || path == kSocialSitePath ||
         path == kAccountPagePath;
}

// The same open id as the open API's accounts give, so a token from the pages calls the API.
std::string OpenPlatformOAuthService::openIdFor(const std::string& appId, uint32_t uin) { return OpenApiAccounts::openidFor(appId, uin); }

// XORs the token with the repeated key and writes lowercase hex, so whoever holds the key can undo
// it. Token "AB" with key "a" gives 0x41^0x61 and 0x42^0x61, which is "2023". A token of 32
// characters becomes 64 digits. An empty key returns the token as it is, which also keeps the
// remainder from dividing by zero.
std::string OpenPlatformOAuthService::scrambleToken(const std::string& token, const std::string& key) {
  if (key.empty()) return token;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < token.size(); ++i) bytes.push_back(static_cast<uint8_t>(token[i]) ^ static_cast<uint8_t>(key[i % key.size()]));
  return hexDigits(bytes, false);
}

// The login statistics have no test of their path and take whatever the earlier branches leave, so
// requests should first pass handlesPath.
ServiceAnswer OpenPlatformOAuthService::answer(const ServiceRequest& request, int64_t unixSeconds) {
  if (request.path == kAuthorizePath) return authorizePage(request, {});
  if (request.path == kSocialSitePath) {
    return ServiceAnswer::ok("text/html; charset=utf-8",
                             bytesOf("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>social space</title></head>"
                                     "<body><p>social space</p></body></html>"));
  }
  if (request.path == kAccountPagePath) {
    const Grant* grant = liveGrant(valueOf(request, "access_token"), unixSeconds);
    if (!grant) return ServiceAnswer::ok("text/html; charset=utf-8", bytesOf(openPlatformAccountPageRefused()));
    return ServiceAnswer::ok("text/html; charset=utf-8",
                             bytesOf(openPlatformAccountPage(grant->appId, grant->openId, grant->expiresAt - unixSeconds)));
  }
  if (request.path == kMePath) {
    const Grant* grant = liveGrant(valueOf(request, "access_token"), unixSeconds);
    if (!grant) return jsonp("callback", platform::Value::dictionary({{"error", 100016}, {"error_description", "access token check failed"}}));
    return jsonp("callback", platform::Value::dictionary({{"client_id", grant->appId}, {"openid", grant->openId}}));
  }
  // Login statistics: a live token of this app and this user counts as signed in.
  const Grant* grant = liveGrant(valueOf(request, "access_token"), unixSeconds);
  // A live token is not enough: it must also have been issued for this app and this user. A
  // parameter left out is compared as empty.
  const bool live = grant && grant->appId == valueOf(request, "oauth_consumer_key") && grant->openId == valueOf(request, "openid");
  return jsonp("_Callback", platform::Value::dictionary({{"ret", live ? 0 : 100014}, {"msg", live ? "ok" : "token is invalid"}}));
}

ServiceAnswer OpenPlatformOAuthService::answerPost(const ServiceRequest& request, const std::vector<uint8_t>& body,
                                                   int64_t unixSeconds) {
  if (request.path != kAuthorizePath) return ServiceAnswer::notFound("no endpoint here");
  std::string text(body.begin(), body.end());
  // Forms write a space as "+". The swap is done on the raw text, so a plus typed by the user,
  // which arrives as %2B, is not touched.
  for (char& c : text) {
    if (c == '+') c = ' ';
  }
  // The body is given the shape of a request target, so the query parser reads the form and signIn
  // can use the same lookups as for a GET.
  auto form = ServiceRequest::parse("/?" + text);
  if (!form) return ServiceAnswer::badRequest("malformed sign-in form");
  return signIn(*form, unixSeconds);
}

ServiceAnswer OpenPlatformOAuthService::signIn(const ServiceRequest& form, int64_t unixSeconds) {
  const std::string appId = valueOf(form, "client_id");
  const std::string redirect = valueOf(form, "redirect_uri");
  if (appId.empty() || appId.size() > 32 || redirect.empty() || redirect.size() > 1024) {
    return ServiceAnswer::badRequest("a sign-in needs client_id and redirect_uri");
  }
  // Without a check function nobody can sign in; the result is the same as for a wrong password.
  const auto uin = check_ ? check_(valueOf(form, "account"), valueOf(form, "password")) : std::nullopt;
  const bool json = valueOf(form, "format") == "json";
  if (!uin) {
    if (json) {
      return ServiceAnswer{401, "application/json", bytesOf(jsonText(platform::Value::dictionary({{"error", "access_denied"}}))), "wrong account or password"};
    }
    // The posted form stands in for the request, so the new page keeps client_id, redirect_uri and
    // the other hidden values. The account and password are not among them and have to be typed
    // again.
    return authorizePage(form, "帐号或密码不正确");
  }
  const std::string token = newToken();
  Grant grant{appId, openIdFor(appId, *uin), *uin, unixSeconds + kTokenLifetimeSeconds};
  {
    // The lock ends with this block, before the listener is called, so a listener that comes back
    // to look up a grant does not deadlock. By then the token is already stored.
    std::lock_guard lock(mutex_);
    grants_[token] = grant;
  }
  if (grantListener_) grantListener_(token, grant.appId, grant.openId, grant.uin, grant.expiresAt);
  const std::string tokenKey = valueOf(form, "token_key");
  // Grants are stored under the plain token, so an app that sent a token_key must undo the
  // scrambling before it uses the token. The JSON answer below carries the plain one.
  const std::string sentToken = tokenKey.empty() ? token : scrambleToken(token, tokenKey);
  if (json) {
    return ServiceAnswer::ok("application/json", bytesOf(jsonText(platform::Value::dictionary(
                                                     {{"access_token", token}, {"openid", grant.openId}, {"expires_in", kTokenLifetimeSeconds}}))));
  }
  // The values stand behind "#", a part that browsers keep to themselves and do not send to the
  // server of the redirect address.
  std::string location = redirect + "#access_token=" + escapedArgument(sentToken) +
                         "&expires_in=" + std::to_string(kTokenLifetimeSeconds) + "&openid=" + grant.openId;
  // Returned only if they were sent, so the app can match the answer to its own request.
  for (std::string_view key : {"state", "serial"}) {
    if (const std::string* value = form.value(key)) location += "&" + std::string(key) + "=" + escapedArgument(*value);
  }
  // The link in the body serves clients that do not follow the redirect. It is escaped for HTML
  // because the address contains "&"; the location field takes the address unescaped.
  ServiceAnswer answer{302, "text/html; charset=utf-8", bytesOf("<a href=\"" + escapeHTML(location) + "\">signed in</a>"), {}};
  answer.location = location;
  return answer;
}

// The end time itself no longer counts: a grant expiring at 1000 is live at 999 and gone at 1000.
// Unknown and expired tokens both give null, so callers cannot tell them apart.
const OpenPlatformOAuthService::Grant* OpenPlatformOAuthService::liveGrant(const std::string& token, int64_t unixSeconds) const {
  std::lock_guard lock(mutex_);
  auto it = grants_.find(token);
  if (it == grants_.end() || it->second.expiresAt <= unixSeconds) return nullptr;
  return &it->second;  // grants are never removed, so the pointer stays valid
}

// Serves the first visit, with an empty error, and the return after a failed sign-in, with the
// message shown above the form.
ServiceAnswer OpenPlatformOAuthService::authorizePage(const ServiceRequest& request, const std::string& error) const {
  const std::string appId = valueOf(request, "client_id");
  if (appId.empty()) return ServiceAnswer::badRequest("the sign-in page needs client_id");
  std::string hidden;
  // The sign-in request keeps no state on the server, so these parameters travel through the page
  // as hidden inputs and come back with the post. One missing from this list would be lost to
  // signIn.
  for (std::string_view key : {"client_id", "redirect_uri", "scope", "state", "token_key", "serial", "response_type"}) {
    if (const std::string* value = request.value(key)) {
      hidden += "<input type=\"hidden\" name=\"" + std::string(key) + "\" value=\"" + escapeHTML(*value) + "\">\n";
    }
  }
  std::string page =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\">"
      "<title>登录</title>\n" + openPlatformPageCallScript() + "</head>\n<body>\n<h1>授权登录</h1>\n";
  if (!error.empty()) page += "<p id=\"error\">" + escapeHTML(error) + "</p>\n";
  page += "<form id=\"signin\" method=\"post\" action=\"/" + std::string(kAuthorizePath) + "\">\n" + hidden +
          "<input id=\"account\" name=\"account\" placeholder=\"帐号\" autofocus>\n"
          "<input id=\"password\" name=\"password\" type=\"password\" placeholder=\"密码\">\n"
          "<button id=\"submit\" type=\"submit\">授权并登录</button>\n</form>\n"
          "<a id=\"cancel\" href=\"corvath" + escapeHTML(appId) + "://cancel\">取消</a>\n"
          // The account field takes the keys at once (autofocus alone waits for the next rendering).
          // Return in it moves on to the password.
          "<script>\ndocument.getElementById('account').focus();\n"
          "document.getElementById('account').addEventListener('keydown', function (e) {\n"
          "  if (e.key === 'Enter') { e.preventDefault(); document.getElementById('password').focus(); }\n"
          "});\n"
          // In the SDK's window the bar carries a "完成" that sends the form, and the title, named
          // last, tells the window the page is ready for typing.
          "pzCall('setRightNavigationBarButton-bindingJS-', '完成', \"document.getElementById('submit').click()\");\n"
          "pzCall('setNavigationTitle-', '授权登录');\n"
          "</script>\n</body></html>\n";
  return ServiceAnswer::ok("text/html; charset=utf-8", bytesOf(page));
}
