#pragma once
// TopicViewController: a topic of the street-view recommendations, a web page under a title bar
// with a back button. The page talks to the application only through the addresses it asks to
// load: a query whose "id" is "diaoyudaofenxiang" opens the share picker with the texts, link
// and picture the query names; "namechange" puts its "title" into the title bar; anything else
// loads under a loading indicator. A page that fails to load hides the indicator and shows
// nothing else.
//
// Main thread only, except the share picture's download on a background queue.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/graphics/image.hpp"
#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "platform/web/web_view.hpp"
#include "widgets/gv_navigation_bar.hpp"

class TopicViewController : public platform::ViewController, public platform::WebViewDelegate {
 public:
  static constexpr const char* kShareRequest = "diaoyudaofenxiang";
  static constexpr const char* kTitleChange = "namechange";

  TopicViewController() : platform::ViewController("TopicViewController") {}
  ~TopicViewController() override;

  const std::string& weburl() const { return weburl_; }
  void setWeburl(std::string url) { weburl_ = std::move(url); }
  const std::string& topicTitle() const { return topicTitle_; }
  void setTopicTitle(std::string title) { topicTitle_ = std::move(title); }

  // Splits the query at every "&"; a piece gives the key before its first "=" and the value
  // after it (a later key wins); pieces without "=" are skipped. Values stay escaped.
  static std::map<std::string, std::string> parseURLParameters(const std::string& url);

  void loadView() override;
  void viewDidLoad() override;
  bool webViewShouldStartLoadWithRequest(platform::WebView& webView, const std::string& url, platform::WebNavigationType type) override;
  // The decision for one address the page asks to load: NO for the page's requests to the app.
  bool shouldLoadURL(const std::string& url);
  void webViewDidFinishLoad(platform::WebView& webView) override;
  void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;
  void handleBackButton();

  // The share picker's questions.
  std::string shareTitleForChannel(std::string_view channel) const;
  std::string shareTextForChannel(std::string_view channel) const;
  std::string shareURLForChannel(std::string_view) const { return shareURL_; }
  std::shared_ptr<const platform::Image> shareImageForChannel(std::string_view) const;

  GVNavigationBar* navigationBar() const { return navigationBar_.get(); }
  platform::WebView* webView() const { return webView_.get(); }
  platform::ActivityIndicatorView* indicator() const { return indicator_.get(); }
  const std::string& barTitle() const { return barTitle_; }
  const std::string& shareTitle() const { return shareTitle_; }
  const std::string& shareContent() const { return shareContent_; }
  const std::string& shareHJdesc() const { return shareHJdesc_; }
  int shareRequests() const { return shareRequests_; }

 private:
  void handleShareRequest(const std::map<std::string, std::string>& parameters);
  void setShareImage(std::shared_ptr<const platform::Image> image);

  std::string weburl_;
  std::string topicTitle_;
  std::shared_ptr<GVNavigationBar> navigationBar_;
  std::shared_ptr<platform::WebView> webView_;
  std::shared_ptr<platform::ActivityIndicatorView> indicator_;
  std::string barTitle_;
  std::string shareTitle_;
  std::string shareContent_;
  std::string shareURL_;
  std::string shareHJdesc_;
  int shareRequests_ = 0;
  mutable std::mutex imageMutex_;  // the share picture is set from the download's thread
  std::shared_ptr<const platform::Image> shareImage_;
};
