/*
 * Shows a web page in a window of its own over the host application and brings the host's windows
 * back afterwards. open() builds the page screen, navigation controller and window, slides the
 * window in, then moves the other windows aside; a close ends in closeWindow(), which restores the
 * key window and drops the page. The page screen reports its close, failures and navigations here,
 * and they become delegate calls or, for addresses of the kit's scheme, the kit's own operations.
 * The kit must be owned by a shared_ptr, since its callbacks hold weak references to it.
 */
#include "openplatform/web/pz_web_view_kit.hpp"

#include <algorithm>

#include "openplatform/web/pz_window_shifter.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/net/url_error.hpp"
#include "platform/ui/screen.hpp"

using namespace platform;

namespace {

constexpr const char* kWebViewKitTag = "PZWebViewKit";

// Compares addresses only and never reads through the pointer, so it can be asked about a window
// the host has since destroyed. Null gives false.
bool stillExists(Window* window) {
  const auto all = Window::allWindows();
  return window && std::find(all.begin(), all.end(), window) != all.end();
}

}  // namespace

PZWebViewKit::PZWebViewKit(std::string url, std::string title, PZWebViewKitDelegate* delegate)
    : requestUrl_(std::move(url)), webTitle_(std::move(title)), delegate_(delegate) {}

PZWebViewKit::~PZWebViewKit() {
  // The page must not call back from here: webViewControllerDidCloseWithLastError takes
  // shared_from_this(), which throws once the last shared_ptr is gone. closeWindow() below still
  // tells the page to close.
  if (webViewController_) webViewController_->setDelegate(nullptr);
  if (window_) moveShuffledWindowsBack(false);
  closeWindow();
}

bool PZWebViewKit::openWithUrl(std::string url, std::string title, PZWebViewKitDelegate* delegate) {
  requestUrl_ = std::move(url);
  webTitle_ = std::move(title);
  delegate_ = delegate;
  return open();
}

bool PZWebViewKit::open() {
  assertMainThread("PZWebViewKit::open");
  if (window_) {
    // The host's windows come back before the window goes, or the new window would count them as
    // already off the screen and leave them there when it closes.
    moveShuffledWindowsBack(false);
    closeWindow();
  }
  // Read before makeKeyAndVisible() below, after which the key window would be the kit's own and
  // closeWindow() would have nothing of the host's to restore.
  keywindow_ = Window::keyWindow();
  const Rect screen = Screen::mainScreen().bounds();
  // Starts one screen width to the left: on a 320 by 480 screen at the origin the frame is (-320,
  // 0, 320, 480), and the animation below takes it to (0, 0, 320, 480).
  window_ = std::make_shared<Window>(Rect(screen.minX() - screen.width(), screen.minY(), screen.width(), screen.height()));
  window_->setWindowLevel(WindowLevelNormal);

  webViewController_ = std::make_shared<PZWebViewController>();
  webViewController_->setRequestURLStr(requestUrl_);
  webViewController_->setWebTitle(webTitle_);
  webViewController_->setDelegate(this);
  webViewController_->setNavigationTitle(webTitle_);
  // Weak, because the kit owns the page screen and the page screen is given this button: a strong
  // reference could form a cycle that keeps the kit from being destroyed.
  std::weak_ptr<PZWebViewKit> weak = weak_from_this();
  webViewController_->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
      std::string(kCloseTitle), BarButtonItemStyle::Bordered, [weak](BarButtonItem&) {
        if (auto kit = weak.lock()) kit->onClickClose();
      }));
  navigation_ = std::make_shared<PZWebNavigationController>(webViewController_);
  if (PZWebViewController::isLocalPage(requestUrl_)) navigation_->setNavigationBarHidden(true, false);
  window_->setRootViewController(navigation_);
  navigation_->showNavigationItemOf(*webViewController_);
  window_->makeKeyAndVisible();

  View::beginAnimations("moveIntoFrame");
  View::setAnimationDuration(kSlideInSeconds);
  window_->setFrame(screen);
  View::commitAnimations();

  // The list must be made before the move, while a window's frame still tells whether it was on
  // the screen. It is kept for the way back.
  windowsArray_ = PzWindowShifter::windowsToLeave(window_.get());
  PzWindowShifter::MoveAllWindowOutOfScreen(windowsArray_, false);
  shifted_ = true;
  return true;
}

void PZWebViewKit::loadURL(std::string url, std::string title, PZWebViewKitDelegate* delegate) {
  requestUrl_ = std::move(url);
  webTitle_ = std::move(title);
  delegate_ = delegate;
  // A page screen from getViewControllerWithUrl counts as well: it has no window, yet the address
  // loads in it and no window opens.
  if (!webViewController_) {
    open();
    return;
  }
  webViewController_->setWebTitle(webTitle_);
  webViewController_->setDelegate(this);
  webViewController_->setRequestURLStr(requestUrl_);
  webViewController_->loadURL();
}

std::shared_ptr<PZWebViewController> PZWebViewKit::getViewControllerWithUrl(std::string url, std::string title,
                                                                             PZWebViewKitDelegate* delegate) {
  requestUrl_ = std::move(url);
  webTitle_ = std::move(title);
  delegate_ = delegate;
  // The earlier page screen may live on in the host's hands; cut off here, its late events are not
  // taken for those of the new one.
  if (webViewController_) webViewController_->setDelegate(nullptr);
  webViewController_ = std::make_shared<PZWebViewController>();
  webViewController_->setRequestURLStr(requestUrl_);
  webViewController_->setWebTitle(webTitle_);
  webViewController_->setDelegate(this);
  return webViewController_;
}

void PZWebViewKit::doClose() { close(true); }

void PZWebViewKit::doCloseWithNotAnimation() { close(false); }

void PZWebViewKit::close(bool animated) {
  assertMainThread("PZWebViewKit::doClose");
  // isClosing_ stays set during the slide, until closeWindow() clears it, so a second tap or the
  // page's own close report stops here. A page presented by the host has no window to close.
  if (!window_ || isClosing_) return;
  isClosing_ = true;
  moveShuffledWindowsBack(animated);
  Rect out = window_->frame();
  out.origin.x -= Screen::mainScreen().bounds().width();
  if (!animated) {
    window_->setFrame(out);
    closeWindow();
    return;
  }
  // The slide's end closes this window only: a window opened meanwhile is another.
  Window* closing = window_.get();
  std::weak_ptr<PZWebViewKit> weak = weak_from_this();
  View::beginAnimations("moveOutOfFrame");
  View::setAnimationDuration(kSlideOutSeconds);
  View::setAnimationDelegate(std::make_shared<int>(0));
  View::setAnimationDidStopSelector([weak, closing](const std::string& name, bool finished, void*) {
    auto kit = weak.lock();
    if (kit && finished && name == "moveOutOfFrame" && kit->window_.get() == closing) kit->closeWindow();
  });
  window_->setFrame(out);
  View::commitAnimations();
}

void PZWebViewKit::moveShuffledWindowsBack(bool animated) {
  // Once only: a second move would shift every window (the list of those to leave is gone).
  if (!shifted_) return;
  shifted_ = false;
  PzWindowShifter::MoveAllWindowIntoScreen(windowsArray_, animated);
  windowsArray_.clear();
}

void PZWebViewKit::closeWindow() {
  if (!window_) return;
  // The page hears it leave the screen and tells the kit, whose close must not start again.
  isClosing_ = true;
  // keywindow_ is a plain pointer that does not keep the host's window alive, so it is looked up
  // among the present windows before use.
  if (stillExists(keywindow_)) keywindow_->makeKeyWindow();
  keywindow_ = nullptr;
  // Taken out of the member first: a callback during the teardown finds no page screen in the kit,
  // while the local pointer keeps the page alive for its doClose() below.
  std::shared_ptr<PZWebViewController> page = std::move(webViewController_);
  window_->setRootViewController(nullptr);
  window_->setHidden(true);
  window_.reset();
  navigation_.reset();
  windowsArray_.clear();
  // The page leaves the screen: when it has not told its close yet (the kit was closed, not the
  // page), it tells it now, so the delegate hears of every close once.
  if (page) page->doClose();
  isClosing_ = false;
}

void PZWebViewKit::onClickClose() {
  // When the page reports its close, that report already starts the slide and the call below is
  // stopped by isClosing_; when it does not, the call below closes the window.
  if (webViewController_) webViewController_->doClose();
  doClose();
}

// Page calls.

std::shared_ptr<BarButtonItem> PZWebViewKit::createNavigationBarButton(const std::optional<std::string>& title,
                                                                       const std::optional<std::string>& script) {
  std::weak_ptr<PZWebViewKit> weak = weak_from_this();
  // The script travels with the button: a tap runs it in the page this kit shows then.
  BarButtonItem::Action action = [weak, script](BarButtonItem&) {
    auto kit = weak.lock();
    if (!kit || !script || !kit->webViewController_ || !kit->webViewController_->webview()) return;
    kit->webViewController_->webview()->evaluateJavaScript(*script, [](Result<std::string>) {});
  };
  const std::string text = title.value_or("");
  if (text == "取消") return std::make_shared<BarButtonItem>(BarButtonSystemItemCancel, std::move(action));
  if (text == "完成") return std::make_shared<BarButtonItem>(BarButtonSystemItemDone, std::move(action));
  return std::make_shared<BarButtonItem>(text, BarButtonItemStyle::Bordered, std::move(action));
}

void PZWebViewKit::setLeftNavigationBarButton(const std::optional<std::string>& title,
                                              const std::optional<std::string>& script) {
  if (webViewController_) webViewController_->setLeftBarButtonItem(createNavigationBarButton(title, script));
}

void PZWebViewKit::setRightNavigationBarButton(const std::optional<std::string>& title,
                                               const std::optional<std::string>& script) {
  if (webViewController_) webViewController_->setRightBarButtonItem(createNavigationBarButton(title, script));
}

void PZWebViewKit::setNavigationTitle(const std::optional<std::string>& title) {
  if (webViewController_) webViewController_->setNavigationTitle(title.value_or(""));
}

void PZWebViewKit::setNavigationBarHidden(bool hidden, bool animated) {
  if (navigation_) navigation_->setNavigationBarHidden(hidden, animated);
}

// False means only that the address was refused. An accepted call returns true even when it had no
// effect, such as a title set while there is no page screen.
bool PZWebViewKit::performPageCall(const std::string& url) {
  std::string why;
  const auto call = parsePZPageCall(url, &why);
  if (!call) {
    log(LogLevel::Warning, kWebViewKitTag, "refused the page call \"" + url + "\": " + why);
    return false;
  }
  const auto& a = call->arguments;
  switch (call->operation) {
    case PZPageOperation::SetLeftNavigationBarButton: setLeftNavigationBarButton(a[0], a[1]); break;
    case PZPageOperation::SetRightNavigationBarButton: setRightNavigationBarButton(a[0], a[1]); break;
    case PZPageOperation::SetNavigationTitle: setNavigationTitle(a[0]); break;
    case PZPageOperation::SetNavigationBarHidden: setNavigationBarHidden(pzBoolValue(a[0]), pzBoolValue(a[1])); break;
    case PZPageOperation::DoClose: doClose(); break;
    case PZPageOperation::DoCloseWithNotAnimation: doCloseWithNotAnimation(); break;
    case PZPageOperation::OnClickClose: onClickClose(); break;
  }
  return true;
}

// The page screen's delegate.

void PZWebViewKit::webViewControllerDidCloseWithLastError(PZWebViewController&, const std::optional<Error>& error) {
  // Kept alive through the calls: the delegate may drop the kit.
  auto self = shared_from_this();
  // The delegate hears first, while the window is still up if the page closed itself. When
  // closeWindow() caused the report, window_ is already empty and doClose() does nothing.
  if (delegate_) delegate_->webViewKitDidFinishedWithError(*this, error);
  doClose();
}

void PZWebViewKit::webViewControllerDidFailLoadWithError(PZWebViewController&, const Error& error) {
  if (!delegate_) return;
  if (error.domain == kURLErrorDomain && error.code == URLErrorCancelled) {
    delegate_->webViewKitDidLoadWithContentError(*this, error);
  } else if (error.domain == "WebKitErrorDomain" && error.code == 102) {
    return;  // a frame load interrupted by a navigation decision
  } else {
    delegate_->webViewKitDidLoadWithNetworkError(*this, error);
  }
}

std::optional<bool> PZWebViewKit::webViewControllerShouldStartLoadWithRequest(PZWebViewController&,
                                                                              const std::string& url,
                                                                              WebNavigationType type) {
  // Checked before the delegate is asked, so the host does not see these addresses. The answer is
  // false whether the call ran or was refused.
  if (isPZWebViewKitAddress(url)) {
    performPageCall(url);
    return false;
  }
  // No delegate and a delegate without an answer both allow the load; only an explicit false stops
  // it.
  if (!delegate_) return true;
  return delegate_->webViewKitShouldStartLoadWithRequest(*this, url, type).value_or(true);
}

std::optional<bool> PZWebViewKit::webViewControllerShouldAutorotateToInterfaceOrientation(PZWebViewController&,
                                                                                          InterfaceOrientation o) {
  if (!delegate_) return true;
  return delegate_->webViewKitShouldAutorotateToInterfaceOrientation(*this, o).value_or(true);
}
