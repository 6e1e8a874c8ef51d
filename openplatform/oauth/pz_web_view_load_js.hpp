#pragma once
// Hands a signed-in user's encrypted token (from a maker's app) to the social-space website: a
// zero-size web view loads the site's start page (the setting "OpenPlatformSocialSite") and, as
// each load starts, a script stores the URI-encoded token in the site's local storage under
// "<open id>_<app id>" (setting the document's domain to the site's first, as the site expects).
// A script error shows an alert with its message. The view is taken off screen once a load ends.
//
// The token goes to the site's own storage only: it is never logged, and the view loads nothing
// but the site (any other navigation is refused).
//
// Main thread only; one process-wide instance (getInstance), dropped by clear().
#include <memory>
#include <string>

#include "platform/web/web_view.hpp"

class PZWebViewLoadJs : public platform::WebViewDelegate, public std::enable_shared_from_this<PZWebViewLoadJs> {
 public:
  static constexpr std::string_view kSiteSetting = "OpenPlatformSocialSite";

  static std::shared_ptr<PZWebViewLoadJs> getInstance();
  static void clear();

  // Nothing happens unless all three are given.
  void loadJS(const std::string& appId, const std::string& openId, const std::string& key);
  const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
  // The script a load runs (for the site's storage).
  std::string storageScript() const;

  bool webViewShouldStartLoadWithRequest(platform::WebView& webView, const std::string& url,
                                         platform::WebNavigationType type) override;
  void webViewDidFinishLoad(platform::WebView& webView) override;
  void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;

 private:
  static std::string siteURL();
  void showScriptError(const std::string& message);

  std::string key_;
  std::string openId_;
  std::string appId_;
  std::shared_ptr<platform::WebView> webView_;
};
