#pragma once
// The page screen of the SDK's web window: a web view filling the screen with a grey spinner while
// a page loads. The address is a remote page, or the SDK's local page "local.html" (host
// "localhost" or a file address, last path component "local.html"), which is read from its file
// and shown with a base address on the social-space web host (setting
// "OpenPlatformSocialWebServer") carrying the local address's query, so its relative links
// resolve there. Each navigation is asked of the delegate; failures and the close are told to it.
// The screen also holds its navigation item: a title and a left and a right bar button, which the
// navigation controller shows in its bar.
//
// Main thread only. The delegate is not owned; it clears itself when it goes.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/error.hpp"
#include "platform/foundation/timer.hpp"
#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/bar_button_item.hpp"
#include "platform/ui/view_controller.hpp"
#include "platform/web/web_view.hpp"

inline constexpr std::string_view kSocialWebServerSetting = "OpenPlatformSocialWebServer";
inline constexpr double kPZWebRequestTimeoutSeconds = 30;

class PZWebViewController;

class PZWebViewControllerDelegate {
 public:
  virtual ~PZWebViewControllerDelegate() = default;
  virtual void webViewControllerDidCloseWithLastError(PZWebViewController& controller,
                                                      const std::optional<platform::Error>& error) {}
  virtual void webViewControllerDidFailLoadWithError(PZWebViewController& controller, const platform::Error& error) {}
  // Nothing: no answer (the load goes ahead).
  virtual std::optional<bool> webViewControllerShouldStartLoadWithRequest(PZWebViewController& controller,
                                                                          const std::string& url,
                                                                          platform::WebNavigationType type) {
    return std::nullopt;
  }
  virtual std::optional<bool> webViewControllerShouldAutorotateToInterfaceOrientation(
      PZWebViewController& controller, platform::InterfaceOrientation orientation) {
    return std::nullopt;
  }
};

class PZWebViewController : public platform::ViewController, public platform::WebViewDelegate {
 public:
  PZWebViewController();
  ~PZWebViewController() override;

  // Whether an address is the SDK's local page.
  static bool isLocalPage(const std::string& url);

  const std::string& requestURLStr() const { return requestURLStr_; }
  void setRequestURLStr(std::string url) { requestURLStr_ = std::move(url); }
  const std::string& webTitle() const { return webTitle_; }
  void setWebTitle(std::string title) { webTitle_ = std::move(title); }
  PZWebViewControllerDelegate* delegate() const { return delegate_; }
  void setDelegate(PZWebViewControllerDelegate* delegate) { delegate_ = delegate; }
  const std::optional<platform::Error>& error() const { return error_; }
  bool finished() const { return finished_; }

  platform::WebView* webview() const { return webview_.get(); }
  platform::ActivityIndicatorView* activityIndicatorView() const { return activityIndicatorView_.get(); }

  // Silence allowed, in seconds, before a remote page's load fails as timed out (a network error).
  double requestTimeoutInterval() const { return requestTimeoutSeconds_; }
  void setRequestTimeoutInterval(double seconds) { requestTimeoutSeconds_ = seconds; }

  void loadURL();
  void doClose();
  void stopLoad();

  // The navigation item.
  const std::string& navigationTitle() const { return navigationTitle_; }
  void setNavigationTitle(std::string title);
  const std::shared_ptr<platform::BarButtonItem>& leftBarButtonItem() const { return leftItem_; }
  void setLeftBarButtonItem(std::shared_ptr<platform::BarButtonItem> item);
  const std::shared_ptr<platform::BarButtonItem>& rightBarButtonItem() const { return rightItem_; }
  void setRightBarButtonItem(std::shared_ptr<platform::BarButtonItem> item);

  // ViewController.
  void loadView() override;
  void viewDidLoad() override;
  void viewDidDisappear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
  unsigned supportedInterfaceOrientations() override { return platform::InterfaceOrientationMaskAll; }

  // WebViewDelegate.
  bool webViewShouldStartLoadWithRequest(platform::WebView& webView, const std::string& url,
                                         platform::WebNavigationType type) override;
  void webViewDidStartLoad(platform::WebView& webView) override;
  void webViewDidFinishLoad(platform::WebView& webView) override;
  void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;

 private:
  void navigationItemChanged();
  void tellClosed();
  void startRequestTimer();
  void stopRequestTimer();
  void requestTimedOut();

  std::string requestURLStr_;
  std::string webTitle_;
  std::string navigationTitle_;
  std::shared_ptr<platform::BarButtonItem> leftItem_;
  std::shared_ptr<platform::BarButtonItem> rightItem_;
  PZWebViewControllerDelegate* delegate_ = nullptr;
  std::optional<platform::Error> error_;
  bool finished_ = false;
  double requestTimeoutSeconds_ = kPZWebRequestTimeoutSeconds;
  // Runs while a remote page asked for by loadURL has neither loaded nor failed.
  std::shared_ptr<platform::Timer> requestTimer_;
  // The stop after a time-out reports a cancelled load, which nobody needs to hear.
  bool swallowStopAfterTimeout_ = false;
  std::shared_ptr<platform::WebView> webview_;
  std::shared_ptr<platform::ActivityIndicatorView> activityIndicatorView_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
