#pragma once
// LegalViewController: the page "服务条款", the application's resource page "EULA.html" in a
// web view below the bar. A page that fails to load says so over the page.
//
// Main thread only.
#include <memory>

#include "platform/ui/alert_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "platform/web/web_view.hpp"
#include "widgets/gv_navigation_bar.hpp"

class LegalViewController : public platform::ViewController, public platform::WebViewDelegate {
 public:
  void loadView() override;
  void viewDidLoad() override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
  void handleBackButton();

  platform::WebView* webView() const { return webView_.get(); }
  GVNavigationBar* navigationBar() const { return navigationBar_.get(); }
  platform::AlertView* failureAlert() const { return failureAlert_.get(); }

  void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;

 private:
  std::shared_ptr<platform::WebView> webView_;
  std::shared_ptr<GVNavigationBar> navigationBar_;
  std::shared_ptr<platform::AlertView> failureAlert_;
};
