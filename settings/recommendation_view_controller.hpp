#pragma once
// RecommendationViewController: the page "精品推荐", the featured-apps web page of the route
// and place server ("mobile/apps/iphone/soft.htm"). Once the page has loaded, a small bridge tells
// it which of its applications the system can open: the page's myFunction() lists their links,
// each followed by ";;", and myFunction_1('…') receives "1;;" or "0;;" for each. A link the user
// taps opens outside the application. A page that fails to load says why.
//
// Main thread only.
#include <memory>
#include <string>

#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "platform/web/web_view.hpp"
#include "widgets/gv_navigation_bar.hpp"

class RecommendationViewController : public platform::ViewController, public platform::WebViewDelegate {
 public:
  static constexpr const char* kPagePath = "mobile/apps/iphone/soft.htm";

  // The bridge's answer to myFunction()'s result: for each link before the last ";;", trimmed,
  // "1;;" when `canOpen` says so, else "0;;".
  static std::string installedAnswer(const std::string& links, const std::function<bool(const std::string&)>& canOpen);
  // The script that hands the answer back, with the answer quoted safely for a JavaScript string.
  static std::string answerScript(const std::string& answer);

  void loadView() override;
  void viewDidLoad() override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
  void handleBackButton();
  void callJSFunction();

  platform::WebView* webView() const { return webView_.get(); }
  platform::ActivityIndicatorView* activityIndicator() const { return activityIndicator_.get(); }
  platform::AlertView* failureAlert() const { return failureAlert_.get(); }
  GVNavigationBar* navigationBar() const { return navigationBar_.get(); }
  // The last answer handed to the page, for tests.
  const std::string& lastAnswer() const { return lastAnswer_; }

  bool webViewShouldStartLoadWithRequest(platform::WebView& webView, const std::string& url,
                                         platform::WebNavigationType type) override;
  void webViewDidStartLoad(platform::WebView& webView) override;
  void webViewDidFinishLoad(platform::WebView& webView) override;
  void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;

 private:
  std::shared_ptr<platform::WebView> webView_;
  std::shared_ptr<GVNavigationBar> navigationBar_;
  std::shared_ptr<platform::ActivityIndicatorView> activityIndicator_;
  std::shared_ptr<platform::AlertView> failureAlert_;
  std::string lastAnswer_;
};
