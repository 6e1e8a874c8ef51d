/*
 * Opens web pages through one PZWebViewKit held in webViewKit_, which popWebViewWnd reuses if
 * present and getWebViewController replaces.
 */
#include "openplatform/uikit/pz_ui_kit.hpp"

bool PZUiKit::popWebViewWnd(const std::string& url, const std::string& title, PZWebViewKitDelegate* delegate) {
  if (webViewKit_) {
    webViewKit_->openWithUrl(url, title, delegate);
  } else {
    webViewKit_ = std::make_shared<PZWebViewKit>(url, title, delegate);
    webViewKit_->open();
  }
  return true;
}

std::shared_ptr<PZWebViewController> PZUiKit::getWebViewController(const std::string& url, const std::string& title,
                                                                   PZWebViewKitDelegate* delegate) {
  if (webViewKit_) {
    // The old kit is closed before it is dropped; a later popWebViewWnd reuses the kit made here.
    webViewKit_->doClose();
    webViewKit_.reset();
  }
  webViewKit_ = std::make_shared<PZWebViewKit>();
  return webViewKit_->getViewControllerWithUrl(url, title, delegate);
}
