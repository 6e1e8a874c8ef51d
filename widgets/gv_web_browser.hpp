#pragma once
// The in-app browser: the application's title bar over a web view, with either a bottom tool bar
// (back, forward, refresh/stop) or, in the navigation-bar mode, the title bar's left button
// walking back through the page history and a full-size retry button when a page fails.
// Configure it through the properties, then push it; it loads `urlString` when its view loads.
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/view_controller.hpp"
#include "platform/web/web_view.hpp"
#include "widgets/gv_navigation_bar.hpp"

class GVWebBrowser;

class GVWebBrowserDelegate {
 public:
  virtual ~GVWebBrowserDelegate() = default;
  virtual void didClickLeftButton(GVWebBrowser& browser) = 0;
};

class GVWebBrowser : public platform::ViewController, public platform::WebViewDelegate {
 public:
  static constexpr double kToolBarHeight = 43;
  static inline const char* const kLoadingTitle = "正在载入...";
  static inline const char* const kRetryTitle = "加载失败，点击重试";
  static inline const char* const kNoNetworkMessage = "您的网络不可用，请检查网络设置!";
  static inline const char* const kNoNetworkButton = "我知道了";

  GVWebBrowser();

  // Whether the device has no network now; set once by the application at launch (the offline
  // map manager knows). Unset: the network counts as reachable.
  static void setNetworkUnreachableProvider(std::function<bool()> provider);
  // The provider's answer now (false while none is set).
  static bool isNetworkUnreachable();

  const std::string& urlString() const { return urlString_; }
  void setUrlString(std::string url) { urlString_ = std::move(url); }
  const std::string& leftButtonText() const { return leftButtonText_; }
  void setLeftButtonText(std::string text) { leftButtonText_ = std::move(text); }
  const std::optional<std::string>& preLoadingTitle() const { return preLoadingTitle_; }
  void setPreLoadingTitle(std::optional<std::string> title) { preLoadingTitle_ = std::move(title); }
  bool isBackStyleForLeftButton() const { return isBackStyleForLeftButton_; }
  void setIsBackStyleForLeftButton(bool back) { isBackStyleForLeftButton_ = back; }
  std::weak_ptr<GVWebBrowserDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<GVWebBrowserDelegate> delegate) { delegate_ = std::move(delegate); }
  bool useNavigationBarAsWebViewControl() const { return useNavigationBarAsWebViewControl_; }
  void setUseNavigationBarAsWebViewControl(bool use) { useNavigationBarAsWebViewControl_ = use; }

  platform::ActivityIndicatorView* waitingView() const { return waitingView_.get(); }
  GVNavigationBar* navigationBar() const { return navigationBar_.get(); }
  platform::WebView* webView() const { return webView_.get(); }
  platform::Button* goBackButton() const { return goBackButton_.get(); }
  platform::Button* goForwardButton() const { return goForwardButton_.get(); }
  platform::Button* refreshButton() const { return refreshButton_.get(); }
  platform::Button* stopButton() const { return stopButton_.get(); }
  platform::Button* retryButton() const { return retryButton_.get(); }

  void viewDidLoad() override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;

  void handleBackButton();
  void handleWebControlButton(platform::Button& sender);
  void handleRetryButton();
  void refressButtons();
  void releaseOutlets();

  // The web view's delegate.
  void webViewDidStartLoad(platform::WebView& webView) override;
  void webViewDidFinishLoad(platform::WebView& webView) override;
  void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;

 private:
  std::shared_ptr<platform::Button> makeToolButton(double x, const std::string& name);

  std::string urlString_;
  std::string leftButtonText_;
  std::optional<std::string> preLoadingTitle_ = std::string(kLoadingTitle);
  bool isBackStyleForLeftButton_ = true;
  std::weak_ptr<GVWebBrowserDelegate> delegate_;
  bool useNavigationBarAsWebViewControl_ = false;

  std::shared_ptr<platform::ActivityIndicatorView> waitingView_;
  std::shared_ptr<GVNavigationBar> navigationBar_;
  std::shared_ptr<platform::WebView> webView_;
  std::shared_ptr<platform::Button> goBackButton_;
  std::shared_ptr<platform::Button> goForwardButton_;
  std::shared_ptr<platform::Button> refreshButton_;
  std::shared_ptr<platform::Button> stopButton_;
  std::shared_ptr<platform::Button> retryButton_;
};
