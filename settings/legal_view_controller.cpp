/*
 * Shows a bundled HTML page in a web view and reports a failed load. loadView obtains the web
 * view, and viewDidLoad adds the bar and starts loading.
 */
#include "settings/legal_view_controller.hpp"

#include "core/ui/orientation_policy.hpp"
#include "platform/foundation/bundle.hpp"
#include "platform/foundation/log.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "settings/web_page_view.hpp"

using namespace platform;

void LegalViewController::loadView() { webView_ = loadWebPageView(*this); }

void LegalViewController::viewDidLoad() {
  navigationBar_ = GVNavigationBar::navigationBarWithView(*view());
  navigationBar_->setBackBarButtonItem("返回", this, [this](Control&, const Event*) { handleBackButton(); });
  navigationBar_->setTitle("服务条款");
  // Set before loadRequest so that a failure of this load reaches webViewDidFailLoadWithError.
  webView_->setDelegate(std::static_pointer_cast<LegalViewController>(shared_from_this()));
  if (const auto path = Bundle::main().pathForResource("EULA", "html")) {
    webView_->loadRequest("file://" + path->string());
  } else {
    // A missing resource is only logged: no load starts, so no alert appears.
    log(LogLevel::Error, "LegalViewController", "the resource page EULA.html is missing");
  }
}

bool LegalViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
  return isInterfaceOrientationAllowed(static_cast<int>(orientation));
}

void LegalViewController::handleBackButton() {
  if (NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// The log gets the error's description, the user a general message. The alert has no delegate, so
// dismissing it leaves the page open.
void LegalViewController::webViewDidFailLoadWithError(WebView&, const Error& error) {
  logf(LogLevel::Error, "LegalViewController", "the terms did not load: %s", error.description.c_str());
  failureAlert_ = std::make_shared<AlertView>("", "网络故障，请稍后重试！", std::weak_ptr<AlertViewDelegate>(),
                                              std::string("我知道了"));
  failureAlert_->show();
}
