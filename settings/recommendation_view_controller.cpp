/*
 * Shows a server page in a web view under a native bar, with a spinner while it loads. viewDidLoad
 * wires the bar, delegate and spinner before asking for the page, and from then on the web view's
 * callbacks drive the screen. A finished load starts a two-step script exchange: the page hands
 * over its links, each is checked against the system, and the answers go back in the same order. A
 * failed load, or a missing server address, ends in an alert instead.
 */
#include "settings/recommendation_view_controller.hpp"

#include "core/server_addresses.hpp"
#include "core/ui/orientation_policy.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/log.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "settings/web_page_view.hpp"

using namespace platform;

namespace {

// Text made only of whitespace gives an empty string; this is tested first because the length
// computed below needs a real first and last position. For " a b " first is 1 and last is 3, so 3
// characters, "a b", are kept.
std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\n\r\f\v");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::string RecommendationViewController::installedAnswer(const std::string& links,
                                                          const std::function<bool(const std::string&)>& canOpen) {
  std::string answer;
  size_t start = 0;
  for (size_t end = links.find(";;"); end != std::string::npos; end = links.find(";;", start)) {
    answer += canOpen(trimmed(std::string_view(links).substr(start, end - start))) ? "1;;" : "0;;";
    start = end + 2;
  }
  return answer;
}

std::string RecommendationViewController::answerScript(const std::string& answer) {
  // The answer holds only "0;;" and "1;;", so it needs no escaping; anything else is dropped.
  std::string safe;
  for (char c : answer) {
    if (c == '0' || c == '1' || c == ';') safe += c;
  }
  return "myFunction_1('" + safe + "');";
}

void RecommendationViewController::loadView() { webView_ = loadWebPageView(*this); }

void RecommendationViewController::viewDidLoad() {
  navigationBar_ = GVNavigationBar::navigationBarWithView(*view());
  navigationBar_->setBackBarButtonItem("设置", this, [this](Control&, const Event*) { handleBackButton(); });
  navigationBar_->setTitle("精品推荐");
  // shared_from_this requires the controller to be owned by a shared_ptr already. The delegate is
  // set before any request so that no load callback is missed.
  webView_->setDelegate(std::static_pointer_cast<RecommendationViewController>(shared_from_this()));
  const std::string url = serverURL(kRouteServiceServerSetting, kPagePath);
  activityIndicator_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
  activityIndicator_->setCenter(view()->bounds().center());
  activityIndicator_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin |
                                          ViewAutoresizingFlexibleTopMargin | ViewAutoresizingFlexibleBottomMargin);
  view()->addSubview(activityIndicator_);
  activityIndicator_->startAnimating();
  // The spinner is already turning here, so this goes through the ordinary failure handler, which
  // stops it and shows the alert.
  if (url.empty()) {
    log(LogLevel::Error, "RecommendationViewController", "no route and place server is set");
    webViewDidFailLoadWithError(*webView_, Error{});
    return;
  }
  webView_->loadRequest(url);
}

bool RecommendationViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
  return isInterfaceOrientationAllowed(static_cast<int>(orientation));
}

void RecommendationViewController::handleBackButton() {
  if (NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

bool RecommendationViewController::webViewShouldStartLoadWithRequest(WebView&, const std::string& url,
                                                                     WebNavigationType type) {
  // Only tapped links are diverted to the system; other loads, such as the page's own first
  // request, must return true or nothing would show.
  if (type != WebNavigationType::LinkClicked) return true;
  Application::sharedApplication().openURL(url);
  return false;
}

void RecommendationViewController::webViewDidStartLoad(WebView&) {
  if (activityIndicator_) activityIndicator_->startAnimating();
}

void RecommendationViewController::webViewDidFinishLoad(WebView&) {
  // The exchange waits for the finished load because the page's own script has to define
  // myFunction first.
  callJSFunction();
  if (activityIndicator_) activityIndicator_->stopAnimating();
}

void RecommendationViewController::webViewDidFailLoadWithError(WebView&, const Error&) {
  if (activityIndicator_) activityIndicator_->stopAnimating();
  const bool unreachable = OfflineMapDataManager::defaultManager()->isNotReachable();
  failureAlert_ = std::make_shared<AlertView>(
      "", unreachable ? "您的网络不可用，请检查网络设置!" : "网络故障，请稍后重试！", std::weak_ptr<AlertViewDelegate>(),
      std::string("我知道了"));
  failureAlert_->show();
}

void RecommendationViewController::callJSFunction() {
  // The reply may come after the screen is gone, so the callback holds a weak pointer and gives up
  // when it can't be locked. It also stops on a script error or an empty list, leaving lastAnswer_
  // as it was.
  const std::weak_ptr<ViewController> weak = weak_from_this();
  webView_->evaluateJavaScript("myFunction();", [weak](Result<std::string> result) {
    auto self = std::static_pointer_cast<RecommendationViewController>(weak.lock());
    if (!self || !result.ok() || result->empty()) return;
    self->lastAnswer_ = installedAnswer(*result, [](const std::string& link) {
      return Application::sharedApplication().canOpenURL(link);
    });
    self->webView_->evaluateJavaScript(answerScript(self->lastAnswer_), [](Result<std::string>) {});
  });
}
