#pragma once
// PZWebViewKit: the SDK's popup web window. `open` puts a window of its own above the host: it
// slides in from the left over 0.2 s ("moveIntoFrame"), holds a navigation controller whose page
// screen shows the address (a remote page or the SDK's local page, which opens with the bar
// hidden) under a bar with the title and a "关闭" button, and moves the host's other windows off
// the screen while it shows. `doClose` moves them back and slides the window out to the left over
// 0.3 s ("moveOutOfFrame"); a close asked for while one runs does nothing.
//
// A page calls the window's native operations by loading "PZWebViewKit://…" (pz_page_call.hpp):
// the operations of that table run, every other address of the scheme is refused and logged, and
// no such address is ever loaded. Other navigations are the delegate's to allow. Load failures
// reach the delegate as content errors (a cancelled load, -999) or network errors (the rest); the
// window stays open.
//
// Main thread only. The delegate is not owned: whoever goes first clears it (setDelegate(nullptr)).
// A kit that goes away closes its window.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "openplatform/web/pz_page_call.hpp"
#include "openplatform/web/pz_web_navigation_controller.hpp"
#include "openplatform/web/pz_web_view_controller.hpp"
#include "platform/ui/window.hpp"

class PZWebViewKit;

class PZWebViewKitDelegate {
 public:
  virtual ~PZWebViewKitDelegate() = default;
  // The page was closed; the last load error, if any.
  virtual void webViewKitDidFinishedWithError(PZWebViewKit& kit, const std::optional<platform::Error>& error) {}
  virtual void webViewKitDidLoadWithContentError(PZWebViewKit& kit, const platform::Error& error) {}
  virtual void webViewKitDidLoadWithNetworkError(PZWebViewKit& kit, const platform::Error& error) {}
  // Nothing: no answer (the load goes ahead).
  virtual std::optional<bool> webViewKitShouldStartLoadWithRequest(PZWebViewKit& kit, const std::string& url,
                                                                   platform::WebNavigationType type) {
    return std::nullopt;
  }
  virtual std::optional<bool> webViewKitShouldAutorotateToInterfaceOrientation(PZWebViewKit& kit,
                                                                               platform::InterfaceOrientation o) {
    return std::nullopt;
  }
};

class PZWebViewKit : public PZWebViewControllerDelegate, public std::enable_shared_from_this<PZWebViewKit> {
 public:
  static constexpr double kSlideInSeconds = 0.2;
  static constexpr double kSlideOutSeconds = 0.3;
  static constexpr std::string_view kCloseTitle = "关闭";

  PZWebViewKit() = default;
  PZWebViewKit(std::string url, std::string title, PZWebViewKitDelegate* delegate);
  ~PZWebViewKit() override;
  PZWebViewKit(const PZWebViewKit&) = delete;
  PZWebViewKit& operator=(const PZWebViewKit&) = delete;

  const std::string& requestUrl() const { return requestUrl_; }
  void setRequestUrl(std::string url) { requestUrl_ = std::move(url); }
  const std::string& webTitle() const { return webTitle_; }
  void setWebTitle(std::string title) { webTitle_ = std::move(title); }
  PZWebViewKitDelegate* delegate() const { return delegate_; }
  void setDelegate(PZWebViewKitDelegate* delegate) { delegate_ = delegate; }
  PZWebViewController* webViewController() const { return webViewController_.get(); }
  PZWebNavigationController* navigationController() const { return navigation_.get(); }
  platform::Window* window() const { return window_.get(); }
  const std::vector<platform::Window*>& windowsArray() const { return windowsArray_; }
  bool isClosing() const { return isClosing_; }

  bool open();
  bool openWithUrl(std::string url, std::string title, PZWebViewKitDelegate* delegate);
  // A shown page loads the address in place; otherwise the window opens.
  void loadURL(std::string url, std::string title, PZWebViewKitDelegate* delegate);
  // The page screen alone, for the host to present (no window, no navigation controller).
  std::shared_ptr<PZWebViewController> getViewControllerWithUrl(std::string url, std::string title,
                                                                PZWebViewKitDelegate* delegate);
  void doClose();
  void doCloseWithNotAnimation();
  void onClickClose();

  // The page-callable operations.
  void setLeftNavigationBarButton(const std::optional<std::string>& title, const std::optional<std::string>& script);
  void setRightNavigationBarButton(const std::optional<std::string>& title, const std::optional<std::string>& script);
  void setNavigationTitle(const std::optional<std::string>& title);
  void setNavigationBarHidden(bool hidden, bool animated);

  // Runs the call an address of the kit's scheme names; false (and a log line) when it is refused.
  bool performPageCall(const std::string& url);
  // A bar button: "取消" and "完成" are the system Cancel and Done buttons, any other title a
  // bordered one; a tap runs the script in the page.
  std::shared_ptr<platform::BarButtonItem> createNavigationBarButton(const std::optional<std::string>& title,
                                                                     const std::optional<std::string>& script);

  // PZWebViewControllerDelegate.
  void webViewControllerDidCloseWithLastError(PZWebViewController& controller,
                                              const std::optional<platform::Error>& error) override;
  void webViewControllerDidFailLoadWithError(PZWebViewController& controller, const platform::Error& error) override;
  std::optional<bool> webViewControllerShouldStartLoadWithRequest(PZWebViewController& controller,
                                                                  const std::string& url,
                                                                  platform::WebNavigationType type) override;
  std::optional<bool> webViewControllerShouldAutorotateToInterfaceOrientation(
      PZWebViewController& controller, platform::InterfaceOrientation orientation) override;

 private:
  void close(bool animated);
  void closeWindow();
  void moveShuffledWindowsBack(bool animated);

  std::string requestUrl_;
  std::string webTitle_;
  PZWebViewKitDelegate* delegate_ = nullptr;
  std::shared_ptr<PZWebViewController> webViewController_;
  std::shared_ptr<PZWebNavigationController> navigation_;
  std::shared_ptr<platform::Window> window_;
  std::vector<platform::Window*> windowsArray_;
  platform::Window* keywindow_ = nullptr;
  bool isClosing_ = false;
  bool shifted_ = false;  // the other windows are off the screen
};
