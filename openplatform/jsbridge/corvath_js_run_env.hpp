#pragma once
// The hidden web view's delegate: it keeps the native objects the script may call by name and
// turns the script's bridge URLs ("corvathjsbridge://object/function?p0=..&p1=..&") into native
// calls, answering the converted result. Everything else (page loads, the "sendhttpurl" requests
// of the script) goes to the delegate it was given (the SDK facade), which it does not own.
//
// A native method runs while the page waits for its answer: it must not run the main loop or
// evaluate scripts itself (it queues such work on the main queue). Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "openplatform/jsbridge/corvath_js_object.hpp"
#include "platform/web/web_view.hpp"

class CorvathJSRunEnv : public platform::WebViewDelegate, public std::enable_shared_from_this<CorvathJSRunEnv> {
 public:
  static constexpr std::string_view kBridgeScheme = "corvathjsbridge";
  static constexpr std::string_view kHttpRequestScheme = "sendhttpurl";

  // Becomes the web view's delegate, and installs CorvathURLCache as the shared URL cache.
  static std::shared_ptr<CorvathJSRunEnv> create(std::shared_ptr<platform::WebView> webView,
                                                 std::weak_ptr<platform::WebViewDelegate> delegate);

  const std::shared_ptr<platform::WebView>& webview() const { return webview_; }
  const std::map<std::string, std::shared_ptr<CorvathJSObject>>& nativeObjPool() const { return nativeObjPool_; }

  // Pools the object under its script name (replacing one of that name) and creates its
  // namespace in the script; false without a target or a name.
  bool registNativeObj(std::shared_ptr<CorvathJSObject> object);
  bool removeRegistObjForKey(const std::string& jsName);

  // The native answer to one bridge URL: the result text, or nothing when the object or method
  // is unknown or its target is gone.
  std::optional<std::string> handleBridgeURL(const std::string& url);
  // True while a native method runs for the script (the page waits): script texts the native
  // side wants evaluated then must be queued, not evaluated.
  static bool isHandlingNativeCall();

  // WebViewDelegate.
  bool webViewShouldStartLoadWithRequest(platform::WebView& webView, const std::string& url,
                                         platform::WebNavigationType type) override;
  void webViewDidStartLoad(platform::WebView& webView) override;
  void webViewDidFinishLoad(platform::WebView& webView) override;
  void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;
  std::optional<std::string> webViewRunPrompt(platform::WebView& webView, const std::string& message,
                                              const std::string& defaultText) override;

 private:
  std::shared_ptr<platform::WebView> webview_;
  std::weak_ptr<platform::WebViewDelegate> theDelegate_;
  std::map<std::string, std::shared_ptr<CorvathJSObject>> nativeObjPool_;
};
