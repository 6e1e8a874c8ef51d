/*
 * Shows a web page under a title bar, with one of two sets of controls that viewDidLoad builds
 * according to the mode flag; the pointers of the other set stay null. Taps go through the handle
 * methods to the web view. Its delegate callbacks bring the state back and update spinner, title,
 * buttons and the retry cover. The address, the left button's text and style and the loading title
 * must be set before the view loads, because viewDidLoad reads them once.
 */
#include "widgets/gv_web_browser.hpp"

#include "core/ui/orientation_policy.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/net/url_error.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/navigation_controller.hpp"

using namespace platform;

namespace {
constexpr double kToolButtonSize = 24;
constexpr double kToolButtonY = 10;
const char* const kTitleScript = "document.title";
const char* const kNoCalloutScript =
    "document.body.style.webkitTouchCallout='none'; document.body.style.KhtmlUserSelect='none'";

std::function<bool()>& networkUnreachable() {
  static NeverDestroyed<std::function<bool()>> provider;
  return *provider;
}
}  // namespace

GVWebBrowser::GVWebBrowser() = default;

void GVWebBrowser::setNetworkUnreachableProvider(std::function<bool()> provider) {
  networkUnreachable() = std::move(provider);
}

// The emptiness test comes first because calling an empty std::function throws.
bool GVWebBrowser::isNetworkUnreachable() { return networkUnreachable() && networkUnreachable()(); }

// Like every screen, the browser turns only as the application allows.
bool GVWebBrowser::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
  return isInterfaceOrientationAllowed(static_cast<int>(orientation));
}

// The name picks the three state images: "refresh" gives icon_refresh_browser_normal.png and its
// press and disable variants. The buttons made here share one handler, which tells them apart by
// address.
std::shared_ptr<Button> GVWebBrowser::makeToolButton(double x, const std::string& name) {
  auto button = Button::buttonWithType(ButtonType::Custom);
  button->setFrame(Rect(x, kToolButtonY, kToolButtonSize, kToolButtonSize));
  button->setImage(imageNamed("icon_" + name + "_browser_normal.png"), ControlStateNormal);
  button->setImage(imageNamed("icon_" + name + "_browser_press.png"), ControlStateHighlighted);
  button->setImage(imageNamed("icon_" + name + "_browser_disable.png"), ControlStateDisabled);
  // The browser owns the button, so a strong pointer in the action would form a cycle and neither
  // would be freed.
  std::weak_ptr<ViewController> weak = weak_from_this();
  button->addTarget(this, ControlEventTouchUpInside, [weak](Control& sender, const Event*) {
    auto self = std::static_pointer_cast<GVWebBrowser>(weak.lock());
    if (auto* pressed = dynamic_cast<Button*>(&sender); self && pressed) self->handleWebControlButton(*pressed);
  });
  return button;
}

void GVWebBrowser::viewDidLoad() {
  auto root = view();
  const double width = root->bounds().width();
  const double height = root->bounds().height();
  std::weak_ptr<ViewController> weak = weak_from_this();
  // Copied into the actions below; it locks anew at each tap and gives null once the browser is
  // gone.
  auto self = [weak] { return std::static_pointer_cast<GVWebBrowser>(weak.lock()); };

  navigationBar_ = GVNavigationBar::navigationBarWithView(*root);
  auto back = [self](Control&, const Event*) {
    if (auto browser = self()) browser->handleBackButton();
  };
  if (isBackStyleForLeftButton_) {
    navigationBar_->setBackBarButtonItem(leftButtonText_, this, back);
  } else {
    navigationBar_->setLeftBarButtonItem(leftButtonText_, this, back);
  }
  // Stands until the first page finishes loading; without a loading title the controller's own
  // title is used.
  navigationBar_->setTitle(preLoadingTitle_.value_or(title()));

  waitingView_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::White);
  waitingView_->setCenter(Point{300, 22});
  navigationBar_->addSubview(waitingView_);

  const double top = navigationBar_->frame().maxY();
  // With a height of 460 and the title bar ending at 44, the page gets 416 in navigation-bar mode
  // and 373 above a tool bar.
  const double webHeight = height - top - (useNavigationBarAsWebViewControl_ ? 0 : kToolBarHeight);
  webView_ = std::make_shared<WebView>(Rect(0, top, width, webHeight));
  if (!urlString_.empty()) {
    webView_->loadRequest(urlString_);
    waitingView_->startAnimating();
  }
  webView_->setScalesPageToFit(true);
  // The controller and web view delegate bases are unrelated types, so the cast between them has
  // to go through the run-time type.
  webView_->setDelegate(std::dynamic_pointer_cast<WebViewDelegate>(shared_from_this()));
  webView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  root->addSubview(webView_);

  if (useNavigationBarAsWebViewControl_) {
    retryButton_ = Button::buttonWithType(ButtonType::Custom);
    // Lies exactly over the web view and stays hidden until a load fails.
    retryButton_->setFrame(webView_->frame());
    retryButton_->setHidden(true);
    retryButton_->setBackgroundColor(Color::whiteColor());
    retryButton_->setTitle(kRetryTitle, ControlStateNormal);
    retryButton_->setTitleColor(Color::black(), ControlStateNormal);
    retryButton_->addTarget(this, ControlEventTouchUpInside, [self](Control&, const Event*) {
      if (auto browser = self()) browser->handleRetryButton();
    });
    root->addSubview(retryButton_);
  } else {
    auto toolBar = std::make_shared<ImageView>(imageNamed("bg_browser_tools_bar.png"));
    toolBar->setFrame(Rect(0, height - kToolBarHeight, width, kToolBarHeight));
    toolBar->setUserInteractionEnabled(true);
    // The flexible top margin keeps the bar at the bottom edge when the view's height changes.
    toolBar->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleTopMargin);
    goBackButton_ = makeToolButton(44, "previous");
    goForwardButton_ = makeToolButton(148, "nextpage");
    refreshButton_ = makeToolButton(250, "refresh");
    // Shares its place with the refresh button. Only one of the two may show, so refresh starts
    // hidden and refressButtons swaps them by the loading state.
    stopButton_ = makeToolButton(250, "stop");
    goBackButton_->setEnabled(false);
    goForwardButton_->setEnabled(false);
    refreshButton_->setHidden(true);
    for (const auto& button : {goBackButton_, goForwardButton_, refreshButton_, stopButton_}) toolBar->addSubview(button);
    root->addSubview(toolBar);
  }
  // The page and its controls were added later and would otherwise cover the title bar where they
  // overlap.
  root->bringSubviewToFront(navigationBar_.get());
}

// Page history comes first, but only in navigation-bar mode; then the delegate decides, and
// without one the browser pops itself. On the third page of a history, two taps walk back to the
// first page and the third tap leaves.
void GVWebBrowser::handleBackButton() {
  if (useNavigationBarAsWebViewControl_ && webView_ && webView_->canGoBack()) {
    webView_->goBack();
    // The cover belongs to the page that failed, so it must not hide the one gone back to.
    if (retryButton_) retryButton_->setHidden(true);
    return;
  }
  if (auto delegate = delegate_.lock()) {
    delegate->didClickLeftButton(*this);
    return;
  }
  if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void GVWebBrowser::handleWebControlButton(Button& sender) {
  if (!webView_) return;
  // Buttons that were not built are null and cannot match, as the sender's address never is.
  if (&sender == goBackButton_.get()) {
    webView_->goBack();
  } else if (&sender == goForwardButton_.get()) {
    webView_->goForward();
  } else if (&sender == refreshButton_.get()) {
    webView_->reload();
  } else if (&sender == stopButton_.get()) {
    webView_->stopLoading();
  }
}

void GVWebBrowser::handleRetryButton() {
  webView_->reload();
  waitingView_->startAnimating();
  retryButton_->setHidden(true);
}

// The null checks let this run in navigation-bar mode, which has no tool buttons, and after
// releaseOutlets.
void GVWebBrowser::refressButtons() {
  if (!webView_) return;
  const bool loading = webView_->isLoading();
  if (goBackButton_) goBackButton_->setEnabled(webView_->canGoBack());
  if (goForwardButton_) goForwardButton_->setEnabled(webView_->canGoForward());
  if (refreshButton_) refreshButton_->setHidden(loading);
  if (stopButton_) stopButton_->setHidden(!loading);
}

void GVWebBrowser::releaseOutlets() {
  // Detaching comes first: the load callbacks use waitingView_ and navigationBar_ unchecked, so
  // none may arrive once these are reset.
  if (webView_) webView_->setDelegate({});
  navigationBar_.reset();
  webView_.reset();
  goBackButton_.reset();
  goForwardButton_.reset();
  refreshButton_.reset();
  stopButton_.reset();
  waitingView_.reset();
}

void GVWebBrowser::webViewDidStartLoad(WebView&) {
  refressButtons();
  waitingView_->startAnimating();
}

void GVWebBrowser::webViewDidFinishLoad(WebView& webView) {
  waitingView_->stopAnimating();
  refressButtons();
  const std::string pageTitle = webView.stringByEvaluatingJavaScriptFromString(kTitleScript);
  // A page without a title shows the controller's own title, which also replaces the loading text.
  navigationBar_->setTitle(pageTitle.empty() ? title() : pageTitle);
  // Turns off the long-press callout and text selection. The styles sit on the page's body, so
  // they are applied again after each load.
  if (useNavigationBarAsWebViewControl_) webView.stringByEvaluatingJavaScriptFromString(kNoCalloutScript);
}

void GVWebBrowser::webViewDidFailLoadWithError(WebView&, const Error& error) {
  waitingView_->stopAnimating();
  refressButtons();
  // A cancelled load is not a failure and leaves the page uncovered. The mode test also guards the
  // pointer, as the retry button exists only in that mode.
  if (useNavigationBarAsWebViewControl_ && error.code != URLErrorCancelled) retryButton_->setHidden(false);
  // Checked in both modes, independently of the retry button.
  if (isNetworkUnreachable()) {
    auto alert = std::make_shared<AlertView>("", kNoNetworkMessage, std::weak_ptr<AlertViewDelegate>(),
                                             std::string(kNoNetworkButton));
    alert->show();
  }
}
