/*
 * Recognises the addresses a share page returns to, turns them into result messages and closes the
 * page. For an address opened from outside, messageWithSafariUrl checks that it is meant for this
 * app, reads the parameters behind "?#" and builds a message from them. For a page inside the web
 * view, shouldStartLoadWithRequest looks at the same parameters but only triggers closePage.
 * Opening and closing are handed to the main thread.
 */
#include "share/sdk/kx/kx_web_view_kit.hpp"

#include "platform/foundation/json.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "share/sdk/kx/js_kx_api.hpp"
#include "share/sdk/kx/kx_api_datastore.hpp"

// The object is never deleted, so the delegate pointer that setWebViewKit gives to the web view
// stays valid until the process ends.
KXWebViewKit& KXWebViewKit::instance() {
  static auto* kit = new KXWebViewKit();
  return *kit;
}

std::string KXWebViewKit::authorizeHost() {
  return platform::Settings::shared().string("kx.authorizeHost", "openmobile.corvath.com");
}

bool KXWebViewKit::canHanleOpenUrlFromSafari(const std::string& url) {
  if (url.empty()) return false;
  const std::string marker = "corvath" + KXApiDatastore::instance().appId.value_or("");
  // Both texts may stand anywhere in the address; for the app id "100" the marker is "corvath100".
  return url.find(marker) != std::string::npos && url.find(authorizeHost()) != std::string::npos;
}

platform::Value KXWebViewKit::dictionaryByParseUrlFromSeparator(const std::string& url, const std::string& separator) {
  platform::Value parameters = platform::Value::dictionary();
  const size_t at = url.find(separator);
  // An empty separator is found at position 0, so it needs a test of its own.
  if (separator.empty() || at == std::string::npos) return parameters;
  const std::string rest = url.substr(at + separator.size());
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find('&', start);
    if (end == std::string::npos) end = rest.size();
    const std::string piece = rest.substr(start, end - start);
    const size_t equals = piece.find('=');
    // Exactly two parts and a key; both percent-decoded as UTF-8.
    if (equals != std::string::npos && equals > 0 && piece.find('=', equals + 1) == std::string::npos) {
      // Decoding comes after the splitting, so an escaped "&" or "=" inside a value does not cut
      // it. If either half cannot be decoded, the pair is dropped.
      auto key = platform::replacingPercentEscapes(piece.substr(0, equals));
      auto value = platform::replacingPercentEscapes(piece.substr(equals + 1));
      if (key && value) parameters.set(*key, *value);
    }
    start = end + 1;
  }
  return parameters;
}

std::optional<platform::Value> KXWebViewKit::JSONValue(const std::string& text) {
  auto parsed = platform::parseJSON(text);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

std::shared_ptr<KXApiMessage> KXWebViewKit::messageWithSafariUrl(const std::string& url) {
  if (!canHanleOpenUrlFromSafari(url)) return nullptr;
  const platform::Value parameters = dictionaryByParseUrlFromSeparator(url, "?#");
  const std::string action = parameters["action"].asString();
  if (action != "shareToKX" && action != "share") return nullptr;
  auto result = std::make_shared<KXApiResultObject>();
  const std::string outcome = parameters["result"].asString();
  if (outcome == "cancel") {
    result->error = "-4";
    result->errorDescription = "the user give up the current operation";
  } else if (outcome == "complete") {
    const auto response = JSONValue(parameters["response"].asString());
    // Only the fields present in the answer are copied; without a JSON dictionary the result
    // object keeps the values it was created with.
    if (response && response->isDictionary()) {
      if (response->contains("ret")) result->error = (*response)["ret"].asString();
      if (response->contains("msg")) result->errorDescription = (*response)["msg"].asString();
    }
  } else {
    result->error = "-5";
    result->errorDescription = "unknown error";
  }
  return KXApiMessage::messageWithObject(result, 6);
}

bool KXWebViewKit::shouldStartLoadWithRequest(const std::string& url) {
  if (url.empty()) return true;
  const auto& store = KXApiDatastore::instance();
  const std::string appId = store.appId.value_or("");
  // One of three marks is enough. The scheme and the bare app id are tested for being empty first,
  // because an empty text is found in every address.
  const bool ours = url.find("corvath" + appId) != std::string::npos ||
                    (store.scheme && !store.scheme->empty() && url.find(*store.scheme) != std::string::npos) ||
                    (!appId.empty() && url.find(appId) != std::string::npos);
  // Unlike messageWithSafariUrl, this takes only "shareToKX" and not "share". The load itself goes
  // ahead in either case, as every path returns true.
  if (ours && url.find(authorizeHost()) != std::string::npos &&
      dictionaryByParseUrlFromSeparator(url, "?#")["action"].asString() == "shareToKX") {
    closePage();
  }
  return true;
}

void KXWebViewKit::closePage() {
  // A close function that has been set takes precedence over the web view. The lambda holds its
  // own reference to the web view, which keeps it alive until doClose has run.
  if (close_) {
    platform::performOnMainThread(close_, true);
  } else if (auto kit = webViewKit_) {
    platform::performOnMainThread([kit] { kit->doClose(); }, true);
  }
}

void KXWebViewKit::setWebViewKit(std::shared_ptr<PZWebViewKit> kit) {
  // The old web view is released only if it still reports to this object; a delegate someone else
  // has set since then stays in place.
  if (webViewKit_ && webViewKit_->delegate() == this) webViewKit_->setDelegate(nullptr);
  webViewKit_ = std::move(kit);
  if (webViewKit_) webViewKit_->setDelegate(this);
}

void KXWebViewKit::openWebKit() {
  if (auto kit = webViewKit_) platform::performOnMainThread([kit] { kit->open(); }, true);
}

bool KXWebViewKit::isNewKXBrowserInstall() { return JSKXApi::isNewKXBrowserInstall(); }
bool KXWebViewKit::isOldKXBrowserInstall() { return JSKXApi::isOldKXBrowserInstall(); }
