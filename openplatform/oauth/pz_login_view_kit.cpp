/*
 * Runs a sign-in either on a page in the SDK's web window or in the desktop's browser, and tells
 * the PZLoginViewDelegate how it ended. In the window, openWithExtraParams loads the page,
 * webWindowShouldStartLoad reads the answer out of a navigation, and webWindowDidFinish reports
 * it, guarded by reported_. For the browser, openWithSafariAndExtraParams stores a key and a
 * delegate in loginDict_ under serial_, and handleOpenURL looks them up by the serial in the
 * returning URL. A serial must therefore be set before the browser is used. While isUseSafari_ is
 * set, a window closing without a token reports nothing.
 */
#include "openplatform/oauth/pz_login_view_kit.hpp"

#include <chrono>

#include "openplatform/apprequest/corvath_api_util.hpp"
#include "openplatform/http/pz_api_tool.hpp"
#include "openplatform/oauth/corvath_sign_in_text.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/ui/url_scheme_registry.hpp"

using platform::Value;

namespace {

constexpr const char* kLogTag = "PZLoginViewKit";

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) text += (text.empty() ? "" : ",") + item;
  return text;
}

// Values are URL-encoded but keys go in as they are, so keys must already fit a URL. No parameters
// give the base without a "?".
std::string generateUrlString(const std::string& base, const Value& params) {
  if (params.size() == 0) return base;
  std::string url = base + "?";
  bool first = true;
  for (const auto& [key, value] : params.asDictionary()) {
    url += (first ? "" : "&") + key + "=" + CorvathSignInText::stringByEncodeUrl(value.asString());
    first = false;
  }
  return url;
}

double now() { return platform::Clock::current()->wallTime(); }

}  // namespace

// "oauth2.0/" is appended directly, so the setting has to end in a slash.
std::string PZLoginViewKit::signInBase() {
  return platform::Settings::shared().string("OpenPlatformAuthServer", "http://127.0.0.1:8620/") + "oauth2.0/";
}
std::string PZLoginViewKit::returnHost() { return platform::Settings::shared().string("OpenPlatformReturnHost", "signinreturn"); }
std::string PZLoginViewKit::defaultRedirectAddress() {
  return platform::Settings::shared().string("OpenPlatformRedirectAddress", "auth.vurnmap.local/return");
}

PZLoginViewKit::PZLoginViewKit(std::string appId, std::string redirectURI, std::vector<std::string> permissions,
                               PZLoginViewDelegate* loginDelegate)
    : appId_(std::move(appId)), redirectURI_(std::move(redirectURI)), permissions_(std::move(permissions)), loginDelegate_(loginDelegate) {}

void PZLoginViewKit::setAuthorData(std::string appId, std::string redirectURI, std::vector<std::string> permissions) {
  appId_ = std::move(appId);
  redirectURI_ = std::move(redirectURI);
  permissions_ = std::move(permissions);
}

// Leaves appId_, loginDelegate_, serial_ and loginDict_ alone, so a pending browser sign-in keeps
// its entry. With redirectURI_ empty, redirectAddress falls back to the default address.
void PZLoginViewKit::clearData() {
  cleanUp();
  errorUrl_.clear();
  newLoginDelegate_ = nullptr;
  permissions_.clear();
  redirectURI_.clear();
}

// webWindowDidFinish takes a non-empty token with an expiry date for a success, so what an earlier
// answer left must go before a new one is read.
void PZLoginViewKit::cleanUp() {
  accessToken_.reset();
  openId_.reset();
  expirationDate_.reset();
}

std::string PZLoginViewKit::redirectAddress() const {
  std::string address = redirectURI_.empty() ? defaultRedirectAddress() : redirectURI_;
  if (size_t at = address.find("://"); at != std::string::npos) address = address.substr(at + 3);
  return address;
}

std::string PZLoginViewKit::getOwnBaseUrl() const { return "corvath" + appId_ + "://" + redirectAddress(); }

// Later values win over earlier ones: the SDK's info and then extraParams may replace the basic
// ones, while scope and browser_error, when they apply, are set last and so override both.
Value PZLoginViewKit::authorizeParameters(const Value& extraParams, bool browser, const std::string& tokenKey) const {
  Value params = Value::dictionary({{"response_type", "token"}, {"client_id", appId_}, {"redirect_uri", "auth://" + redirectAddress()},
                                    {"display", "mobile"}, {"state", "test"}});
  if (browser) params.set("browser", "1");
  params.set("switch", "1");
  if (browser) {
    // Wall time in whole milliseconds: 1.5 seconds goes out as "1500".
    params.set("b_time", std::to_string(static_cast<uint64_t>(now() * 1000)));
    params.set("token_key", tokenKey);
    params.set("serial", serial_);
  }
  const Value info = PzApiTool::SDKInfo();
  for (const auto& [key, value] : info.asDictionary()) params.set(key, value);
  for (const auto& [key, value] : extraParams.asDictionary()) params.set(key, value);
  if (!permissions_.empty()) params.set("scope", joined(permissions_));
  if (isBrowserError_ && !browser) params.set("browser_error", "1");
  return params;
}

bool PZLoginViewKit::openWithExtraParams(const Value& extraParams) {
  isUseSafari_ = false;
  if (appId_.empty()) {
    isBrowserError_ = false;
    return false;
  }
  if (!window_) window_ = makeCorvathWebWindow();
  if (!window_) {
    platform::log(platform::LogLevel::Warning, kLogTag, "no web window for the sign-in page in this build");
    return false;
  }
  extraParams_ = extraParams;
  const Value params = authorizeParameters(extraParams, false, {});
  // authorizeParameters has just read the flag, so browser_error goes out with this page request
  // and not with the next.
  isBrowserError_ = false;
  requestUrl_ = generateUrlString(signInBase() + "m_authorize", params);
  // A new round may report again. This and requestUrl_ are set before the load, because the window
  // asks webWindowShouldStartLoad about the page, which compares the URL with requestUrl_.
  reported_ = false;
  isUserCancel_ = false;
  window_->load(requestUrl_, "", this);
  return true;
}

bool PZLoginViewKit::openWithSafariAndExtraParams(const Value& extraParams) {
  if (appId_.empty() || serial_.empty()) return false;
  // Without a key from the system's random source the token could not travel scrambled: no sign-in.
  const std::optional<std::string> randomKey = PzApiTool::random16Str();
  if (!randomKey) return false;
  const std::string& key = *randomKey;
  // Lets handleOpenURL find the key and delegate by serial. An earlier entry under the same serial
  // is replaced, and both failures below take the entry out again, so a sign-in the browser did
  // not take is not left pending.
  loginDict_[serial_] = BrowserSignIn{key, newLoginDelegate_};
  Value params = authorizeParameters(extraParams, true, key);
  const std::string ownScheme = "corvath" + appId_;
  // The browser hands its answer back through this scheme; if it is not registered the answer
  // cannot reach us, so the sign-in is not started.
  if (!CorvathApiUtil::isRegisteredScheme(ownScheme)) {
    loginDict_.erase(serial_);
    return false;
  }
  params.set("redirect_uri", getOwnBaseUrl());
  const std::string url = CorvathApiUtil::GetURLWithParam(signInBase() + "m_authorize", params);
  isUseSafari_ = platform::URLSchemeRegistry::shared().openURL(url);
  if (!isUseSafari_) loginDict_.erase(serial_);
  return isUseSafari_;
}

bool PZLoginViewKit::webWindowShouldStartLoad(const std::string& url) {
  // Counts loads of the sign-in page and the two fallbacks at the end, not other pages. Once 21
  // are counted, the next navigation is refused and the count starts over, which breaks a loop
  // between page and fallback.
  if (loginCount_ >= kMaximumPageLoads) {
    loginCount_ = 0;
    return false;
  }
  if (url.empty()) return false;
  if (url == requestUrl_) {
    ++loginCount_;
    return true;
  }
  // The in-app answer. Its parameters are read after the "#", or from the query when that gives
  // none. Without access_token nothing is read, and webWindowDidFinish decides what the closing
  // means. The navigation itself is refused, as the address only carries the answer.
  if (url.find("auth://" + redirectAddress()) != std::string::npos) {
    if (url.find("access_token") != std::string::npos) {
      Value params = CorvathSignInText::dictionaryByParseUrlFromSeparator(url, "#");
      if (params.size() == 0) params = CorvathSignInText::dictionaryByParseUrlFromSeparator(url, "?");
      if (params["access_token"].isString()) accessToken_ = params["access_token"].asString();
      if (params["openid"].isString()) openId_ = params["openid"].asString();
      // expires_in counts seconds from now: 7200 read at time 1000 gives 8200.
      expirationDate_ = now() + static_cast<double>(params["expires_in"].asInt());
    }
    doClose();
    return false;
  }
  if (url.find("corvath" + appId_ + "://" + returnHost() + "/") != std::string::npos) {
    handleOpenURL(url);
    loginCount_ = 0;
    return false;
  }
  // Clearing isUseSafari_ lets webWindowDidFinish report, and isUserCancel_ makes it drop any
  // error, so the delegate hears a cancel.
  if (url == "corvath" + appId_ + "://cancel") {
    isUseSafari_ = false;
    isUserCancel_ = true;
    loginCount_ = 0;
    doClose();
    return false;
  }
  if (url.find("auth://browser") == std::string::npos) return true;
  // The page asks for the browser. If that cannot be opened, "fall_to_wv=1" reloads the sign-in
  // page with browser_error set; otherwise the page named by "redir" is shown, if one is known.
  Value params = CorvathSignInText::dictionaryByParseUrlFromSeparator(url, "?");
  if (params["redir"].isString()) errorUrl_ = params["redir"].asString();
  if (openWithSafariAndExtraParams(extraParams_)) {
    loginCount_ = 0;
    return true;
  }
  if (params["fall_to_wv"].asString() == "1") {
    isBrowserError_ = true;
    ++loginCount_;
    openWithExtraParams(extraParams_);
    return false;
  }
  if (!errorUrl_.empty() && window_) {
    ++loginCount_;
    window_->load(errorUrl_, "错误", this);
    return false;
  }
  return true;
}

// An open window calls webWindowDidFinish as it closes. With none open that call would not come,
// so it is made here.
void PZLoginViewKit::doClose() {
  if (window_ && window_->isOpen()) {
    window_->close();
  } else {
    webWindowDidFinish(std::nullopt);
  }
}

void PZLoginViewKit::webWindowDidFinish(const std::optional<platform::Error>& error) {
  if (reported_) return;
  if (accessToken_ && !accessToken_->empty() && expirationDate_) {
    reported_ = true;
    isUseSafari_ = false;
    if (loginDelegate_) loginDelegate_->loginViewKitDidSucceedLogin(*this, serial_);
    return;
  }
  // The sign-in has moved to the browser and its answer comes through handleOpenURL, so closing
  // the window is no failure.
  if (isUseSafari_) return;
  // Closed without an answer: the last load error, or none when the user closed it (a cancel).
  std::optional<platform::Error> reported = error;
  if (isUserCancel_) {
    isUserCancel_ = false;
    reported.reset();
  }
  report(reported);
}

void PZLoginViewKit::webWindowDidLoadWithNetworkError(const platform::Error& error) {
  if (isUseSafari_) return;
  // Reported before the close: closing calls webWindowDidFinish, which then finds reported_ set
  // and cannot report a second ending.
  report(error);
  if (window_ && window_->isOpen()) window_->close();
}

void PZLoginViewKit::report(const std::optional<platform::Error>& error) {
  if (reported_) return;
  // Set before the delegate is called, so a close made from inside that call reports nothing more.
  reported_ = true;
  if (loginDelegate_) loginDelegate_->loginViewKitDidFailuredWithError(*this, error, serial_);
}

bool PZLoginViewKit::canHandleOpenURL(const std::string& url) const {
  return url.starts_with("corvath" + appId_ + "://" + returnHost()) || url.starts_with(getOwnBaseUrl());
}

// True means the URL was taken as an answer, even one that carries an error.
bool PZLoginViewKit::handleOpenURL(const std::string& url) {
  if (!canHandleOpenURL(url) || loginDict_.empty()) return false;
  const size_t hash = url.find('#');
  const size_t mark = url.find('?');
  Value params;
  // The fragment wins over the query: from "?a=1#b=2" only b is read.
  if (hash != std::string::npos) {
    params = CorvathSignInText::parseURLParams(std::string_view(url).substr(hash + 1));
  } else if (mark != std::string::npos) {
    params = CorvathSignInText::parseURLParams(std::string_view(url).substr(mark + 1));
  }
  if (!params.isDictionary()) return false;
  // The answer must belong to a browser sign-in of ours, and is read once.
  auto entry = loginDict_.find(params["serial"].asString());
  if (entry == loginDict_.end()) {
    platform::log(platform::LogLevel::Warning, kLogTag, "a sign-in answer for no sign-in of ours is refused");
    return false;
  }
  if (params["cb"].isString()) {
    const std::string call = params["cb"].asString() + "(" + platform::writeJSON(params).valueOr(std::string("{}")) + ")";
    platform::MainQueue::async([this, call] { doJsFun(call); });
  } else if (window_ && window_->isOpen()) {
    window_->close();
  }
  // Copies, since erase destroys the entry. It goes before the delegate hears the answer, so the
  // same URL handled again finds nothing.
  const BrowserSignIn signIn = entry->second;
  const std::string serial = entry->first;
  loginDict_.erase(entry);
  // The answer may belong to another sign-in than the one last prepared, so the kit's serial and
  // delegate are switched to the answer's own.
  serial_ = serial;
  newLoginDelegate_ = signIn.delegate;
  cleanUp();
  if (params["access_token"].isString()) {
    accessToken_ = PzApiTool::decodeAccessToken(params["access_token"].asString(), signIn.tokenKey);
    if (params["openid"].isString()) openId_ = params["openid"].asString();
    if (const int64_t seconds = params["expires_in"].asInt(); seconds != 0) expirationDate_ = now() + static_cast<double>(seconds);
    if (accessToken_ && !accessToken_->empty() && expirationDate_) {
      isUseSafari_ = false;
      if (loginDelegate_) loginDelegate_->loginViewKitDidSucceedLogin(*this, serial);
    }
    return true;
  }
  const std::string error = params["error"].asString();
  // serial_ and newLoginDelegate_ already hold this entry's values, so the retry keeps both and
  // stores a fresh key under the same serial.
  if (error == "service_disabled_use_browser") {
    loginDict_[serial] = signIn;
    openWithSafari();
    return true;
  }
  // No error_code, and an error that is empty or "access_denied", is a cancel and told as no
  // error. "access_denied" with an error_code goes out as an Error with that text. Both go
  // straight to the delegate, past reported_, which guards the window's reports.
  if (!params.contains("error_code") && (error.empty() || error == "access_denied")) {
    if (loginDelegate_) loginDelegate_->loginViewKitDidFailuredWithError(*this, std::nullopt, serial);
  } else if (loginDelegate_) {
    loginDelegate_->loginViewKitDidFailuredWithError(*this, platform::Error{"PZLoginViewKit", 0, error, Value()}, serial);
  }
  return true;
}

void PZLoginViewKit::doJsFun(const std::string& script) {
  if (!window_) return;
  window_->evaluateScript(script);
  window_->close();
}
