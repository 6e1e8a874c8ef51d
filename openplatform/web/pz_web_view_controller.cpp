/*
 * Shows one page in a web view, either by requesting a remote address or by handing over the HTML
 * of the local page read from disk. viewDidLoad builds the views and then calls loadURL; the web
 * view's callbacks drive the spinner, the stored error and the delegate. A timer started with each
 * remote load turns a silent server into an ordinary failure. The close is told through
 * tellClosed, which drops the delegate as it does so, and navigation item changes are passed to
 * the enclosing PZWebNavigationController.
 */
#include "openplatform/web/pz_web_view_controller.hpp"

#include "openplatform/jsupdate/corvath_sdk_bundle.hpp"
#include "openplatform/web/pz_web_navigation_controller.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/net/url_error.hpp"
#include "platform/ui/screen.hpp"

using namespace platform;

namespace {

constexpr const char* kLogTag = "PZWebViewController";

// The parts stay percent-escaped, and all four are empty for an address without a colon.
struct AddressParts {
  std::string scheme, host, path, query;
};

// The few parts of an address the page screen looks at.
AddressParts split(const std::string& url) {
  AddressParts parts;
  const size_t colon = url.find(':');
  if (colon == std::string::npos) return parts;
  parts.scheme = url.substr(0, colon);
  std::string rest = url.substr(colon + 1);
  // The fragment goes first, so a '?' inside it is not taken for the start of a query.
  rest = rest.substr(0, rest.find('#'));
  const size_t question = rest.find('?');
  if (question != std::string::npos) {
    parts.query = rest.substr(question + 1);
    rest.resize(question);
  }
  if (rest.starts_with("//")) {
    const size_t slash = rest.find('/', 2);
    // The search starts after the two slashes, and the length leaves them out: in
    // "//localhost/local.html" the slash is at 11, so 9 characters are the host. A port would stay
    // part of it.
    parts.host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    parts.path = slash == std::string::npos ? "" : rest.substr(slash);
  } else {
    parts.path = rest;
  }
  return parts;
}

// "/a/local.html/" gives "local.html". The size test keeps a lone "/" from being trimmed away; it
// then gives an empty name.
std::string lastPathComponent(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

}  // namespace

PZWebViewController::PZWebViewController() = default;

PZWebViewController::~PZWebViewController() {
  stopRequestTimer();
  // The web view is shared and may outlive the screen, so it is detached from its delegate here.
  if (webview_) webview_->setDelegate({});
}

bool PZWebViewController::isLocalPage(const std::string& url) {
  const AddressParts parts = split(url);
  // A file address counts only with an empty host, as in the three-slash form; the comparison is
  // exact, including case.
  const bool localHost = parts.host == "localhost" || (parts.scheme == "file" && parts.host.empty());
  return localHost && lastPathComponent(parts.path) == "local.html";
}

void PZWebViewController::loadView() {
  auto root = std::make_shared<View>(Screen::mainScreen().bounds());
  root->setBackgroundColor(Color::whiteColor());
  setView(root);
}

void PZWebViewController::viewDidLoad() {
  const Rect bounds = view()->bounds();
  webview_ = std::make_shared<WebView>(bounds);
  webview_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight |
                                ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin |
                                ViewAutoresizingFlexibleTopMargin | ViewAutoresizingFlexibleBottomMargin);
  // The web view holds its delegate weakly: this screen, kept alive by its owners.
  webview_->setDelegate(std::shared_ptr<WebViewDelegate>(shared_from_this(), this));
  view()->addSubview(webview_);
  activityIndicatorView_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
  activityIndicatorView_->setCenter(Point{bounds.width() / 2, bounds.height() / 2});
  activityIndicatorView_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin |
                                              ViewAutoresizingFlexibleTopMargin | ViewAutoresizingFlexibleBottomMargin);
  activityIndicatorView_->setHidesWhenStopped(true);
  view()->addSubview(activityIndicatorView_);
  // Last, because loadURL returns at once while webview_ is null.
  loadURL();
}

// Loads the address set at the time of the call. Called before viewDidLoad it does nothing, and
// viewDidLoad then makes the load itself.
void PZWebViewController::loadURL() {
  assertMainThread("PZWebViewController::loadURL");
  if (!webview_) return;
  if (isLocalPage(requestURLStr_)) {
    const AddressParts parts = split(requestURLStr_);
    std::optional<std::filesystem::path> file;
    if (parts.scheme == "file") {
      // A malformed escape leaves file empty, which ends in the "no local page" error below.
      if (auto path = replacingPercentEscapes(parts.path)) file = std::filesystem::path(*path);
    } else {
      // For a localhost address the folders in its path play no part; the page comes from the
      // SDK's bundle.
      file = CorvathSdkBundle::pathForResource("local", "html");
    }
    auto bytes = file ? readFile(*file) : Result<Data>(Error{"PZWebViewController", 1, "no local page", {}});
    if (!bytes.ok()) {
      log(LogLevel::Warning, kLogTag, "the local page cannot be read: " + bytes.error().description);
      return;
    }
    std::string base = Settings::shared().string(kSocialWebServerSetting);
    if (base.empty()) base = "http://127.0.0.1/";
    // Relative links replace whatever follows the base's last slash, so without this a final
    // folder name would be lost.
    if (base.back() != '/') base += '/';
    // The local address's query rides on the base, so the page reads it as its own.
    if (!parts.query.empty()) base += "?" + parts.query;
    // A timer left from an earlier remote load would otherwise fire and stop this page.
    stopRequestTimer();
    webview_->loadHTMLString(std::string(bytes->begin(), bytes->end()), base);
    return;
  }
  // The engine keeps no local cache between loads, so a remote page is always asked of its server;
  // a server that stays silent ends as a time-out the delegate hears of, not an endless spinner.
  webview_->loadRequest(requestURLStr_);
  startRequestTimer();
}

// Called only from loadURL, so following a link in the page does not start a new time limit.
// Stopping the old timer first keeps at most one running, and clearing the flag lets a
// cancellation of the new load be reported.
void PZWebViewController::startRequestTimer() {
  stopRequestTimer();
  swallowStopAfterTimeout_ = false;
  requestTimer_ = Timer::scheduledTimer(requestTimeoutSeconds_, false,
                                        [alive = std::weak_ptr<bool>(alive_), this](Timer&) {
                                          // The callback holds a plain this; alive_ goes with the
                                          // screen, so its expiry shows that this may no longer be
                                          // used.
                                          if (!alive.expired()) requestTimedOut();
                                        });
}

void PZWebViewController::stopRequestTimer() {
  if (requestTimer_) requestTimer_->invalidate();
  requestTimer_.reset();
}

void PZWebViewController::requestTimedOut() {
  requestTimer_.reset();
  if (!webview_) return;
  // Set before the stop, as the cancellation may be reported from within stopLoading().
  swallowStopAfterTimeout_ = true;
  webview_->stopLoading();
  // Sent down the same route as the engine's failures, so the spinner, error_ and the delegate are
  // handled in one place. Its code is not the cancelled one, so the swallowing test lets it
  // through.
  webViewDidFailLoadWithError(*webview_, Error{std::string(kURLErrorDomain), URLErrorTimedOut,
                                               "The request timed out.", Value()});
}

void PZWebViewController::stopLoad() {
  if (webview_) webview_->stopLoading();
}

// Marks the close as asked for and tells the delegate, but does not itself remove the screen. A
// screen that merely disappears leaves finished_ false.
void PZWebViewController::doClose() {
  finished_ = true;
  tellClosed();
}

void PZWebViewController::tellClosed() {
  PZWebViewControllerDelegate* delegate = delegate_;
  // Cleared before the call, so if the delegate removes the screen while handling it,
  // viewDidDisappear finds nobody to tell a second time. From then on failures go untold, and
  // navigation and rotation are allowed by default.
  delegate_ = nullptr;
  if (delegate) delegate->webViewControllerDidCloseWithLastError(*this, error_);
}

void PZWebViewController::viewDidDisappear(bool) {
  // A screen that left without a close still tells its delegate once.
  tellClosed();
}

bool PZWebViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
  if (!delegate_) return true;
  return delegate_->webViewControllerShouldAutorotateToInterfaceOrientation(*this, orientation).value_or(true);
}

bool PZWebViewController::webViewShouldStartLoadWithRequest(WebView&, const std::string& url, WebNavigationType type) {
  if (!delegate_) return true;
  return delegate_->webViewControllerShouldStartLoadWithRequest(*this, url, type).value_or(true);
}

void PZWebViewController::webViewDidStartLoad(WebView&) {
  // A new load has begun, so a cancellation from here on belongs to it and must be reported.
  swallowStopAfterTimeout_ = false;
  if (activityIndicatorView_) activityIndicatorView_->startAnimating();
}

void PZWebViewController::webViewDidFinishLoad(WebView& webView) {
  stopRequestTimer();
  if (activityIndicatorView_) activityIndicatorView_->stopAnimating();
  // Typing goes to the page's focused field.
  if (webView.window()) webView.becomeFirstResponder();
  // A title set by the owner or taken from an earlier page is kept; the document is asked only
  // while there is none.
  if (!webTitle_.empty()) return;
  webView.evaluateJavaScript("document.title", [alive = std::weak_ptr<bool>(alive_), this](Result<std::string> title) {
    // The script answers later, so the screen may be gone or setWebTitle may have supplied a title
    // meanwhile. The expiry test must precede the read of webTitle_.
    if (alive.expired() || !title.ok() || !webTitle_.empty()) return;
    webTitle_ = *title;
  });
}

void PZWebViewController::webViewDidFailLoadWithError(WebView&, const Error& error) {
  stopRequestTimer();
  // Drops just one cancellation after a time-out. Without this the delegate would hear of a second
  // failure, and error_ would change from timed out to cancelled.
  if (swallowStopAfterTimeout_ && error.domain == kURLErrorDomain && error.code == URLErrorCancelled) {
    swallowStopAfterTimeout_ = false;
    return;
  }
  if (activityIndicatorView_) activityIndicatorView_->stopAnimating();
  // Kept for the close message; a later successful load does not clear it.
  error_ = error;
  if (delegate_) delegate_->webViewControllerDidFailLoadWithError(*this, error);
}

void PZWebViewController::setNavigationTitle(std::string title) {
  navigationTitle_ = std::move(title);
  setTitle(navigationTitle_);
  navigationItemChanged();
}

void PZWebViewController::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) {
  leftItem_ = std::move(item);
  navigationItemChanged();
}

void PZWebViewController::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) {
  rightItem_ = std::move(item);
  navigationItemChanged();
}

void PZWebViewController::navigationItemChanged() {
  // The cast gives null when there is no navigation controller or it is of another class; the item
  // is then only stored.
  if (auto* navigation = dynamic_cast<PZWebNavigationController*>(navigationController())) {
    navigation->showNavigationItemOf(*this);
  }
}
