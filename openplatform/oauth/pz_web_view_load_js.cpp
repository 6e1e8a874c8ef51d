/*
 * Puts a token into a website's local storage by running a script in a web view of no size. loadJS
 * keeps the two ids and the token, builds a new view and loads the site; the view's delegate calls
 * then run storageScript, before a navigation within the site and again when a load has finished.
 * The script is built from the members at that moment, so they must be set before the load starts.
 * One shared instance serves callers until clear() drops it.
 */
#include "openplatform/oauth/pz_web_view_load_js.hpp"

#include "openplatform/jsbridge/corvath_js_values.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "platform/ui/window.hpp"

namespace {

std::shared_ptr<PZWebViewLoadJs>& instance() {
  static platform::NeverDestroyed<std::shared_ptr<PZWebViewLoadJs>> shared;
  return *shared;
}

// The host of an http(s) URL ("" for anything else).
std::string hostOf(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return {};
  const size_t start = scheme + 3;
  size_t end = url.find_first_of(":/?#", start);
  if (end == std::string::npos) end = url.size();
  return url.substr(start, end - start);
}

}  // namespace

// After clear() the next call makes a new instance. It must be owned by a shared_ptr, because the
// delegate and the script callbacks get their reference from weak_from_this.
std::shared_ptr<PZWebViewLoadJs> PZWebViewLoadJs::getInstance() {
  auto& shared = instance();
  if (!shared) shared = std::make_shared<PZWebViewLoadJs>();
  return shared;
}

void PZWebViewLoadJs::clear() {
  auto& shared = instance();
  if (shared && shared->webView_) {
    // The delegate goes first, so a load still running reports nothing to an instance being
    // dropped.
    shared->webView_->setDelegate({});
    shared->webView_->removeFromSuperview();
  }
  shared.reset();
}

std::string PZWebViewLoadJs::siteURL() { return platform::Settings::shared().string(kSiteSetting, "http://127.0.0.1:8620/social/"); }

void PZWebViewLoadJs::loadJS(const std::string& appId, const std::string& openId, const std::string& key) {
  if (appId.empty() || openId.empty() || key.empty()) return;
  appId_ = appId;
  openId_ = openId;
  key_ = key;
  if (webView_) {
    webView_->setDelegate({});
    webView_->removeFromSuperview();
  }
  webView_ = std::make_shared<platform::WebView>(platform::Rect(0, 0, 0, 0));
  webView_->setDelegate(weak_from_this());
  webView_->loadRequest(siteURL());
  // The load does not depend on this step: without a key window the view is simply not shown, and
  // webView_ still owns it.
  if (platform::Window* window = platform::Window::keyWindow()) {
    if (platform::ViewController* root = window->rootViewController()) root->view()->addSubview(webView_);
  }
}

// An empty result means nothing was thrown; a caught exception comes back as its text, which the
// callers show. Open id "A" and app id "7" store under "A_7". The texts are escaped because they
// stand inside quoted script strings.
std::string PZWebViewLoadJs::storageScript() const {
  const std::string domain = corvath_js::escapeScriptString(hostOf(siteURL()));
  const std::string name = corvath_js::escapeScriptString(openId_ + "_" + appId_);
  const std::string token = corvath_js::escapeScriptString(key_);
  return "(function(){try{if(window.localStorage){if(document.domain!=='" + domain + "'){document.domain='" + domain +
         "';}window.localStorage.setItem('" + name + "',encodeURIComponent('" + token +
         "'));}return '';}catch(e){return String(e&&e.message||e);}})()";
}

bool PZWebViewLoadJs::webViewShouldStartLoadWithRequest(platform::WebView& webView, const std::string& url,
                                                        platform::WebNavigationType) {
  // Only the site gets the token; a page of the site already there keeps it now (the first load
  // starts on a blank page, which has no storage: the finished load stores it).
  if (hostOf(url) != hostOf(siteURL())) return false;
  if (hostOf(webView.currentURL()) != hostOf(siteURL())) return true;
  std::weak_ptr<PZWebViewLoadJs> weak = weak_from_this();
  // The instance is held weakly, since clear() may have dropped it before the script answers.
  webView.evaluateJavaScript(storageScript(), [weak](platform::Result<std::string> result) {
    auto self = weak.lock();
    if (!self) return;
    if (!result.ok()) {
      self->showScriptError(result.error().description);
    } else if (!result->empty()) {
      self->showScriptError(*result);
    }
  });
  return true;
}

void PZWebViewLoadJs::webViewDidFinishLoad(platform::WebView& webView) {
  // Stored again now that the site's page is there, then off screen.
  std::weak_ptr<PZWebViewLoadJs> weak = weak_from_this();
  webView.evaluateJavaScript(storageScript(), [weak](platform::Result<std::string> result) {
    auto self = weak.lock();
    if (self && result.ok() && !result->empty()) self->showScriptError(*result);
  });
  // Goes off screen whether or not the script has answered; the view lives on in webView_.
  webView.removeFromSuperview();
}

void PZWebViewLoadJs::webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error&) {
  webView.removeFromSuperview();
}

void PZWebViewLoadJs::showScriptError(const std::string& message) {
  auto alert = std::make_shared<platform::AlertView>("", message, std::weak_ptr<platform::AlertViewDelegate>(), std::string("OK"));
  alert->show();
}
