#include "openplatform/oauth/pz_web_window.hpp"

PZWebWindow::PZWebWindow() : kit_(std::make_shared<PZWebViewKit>()) {}

PZWebWindow::~PZWebWindow() {
  kit_->setDelegate(nullptr);
  kit_->doCloseWithNotAnimation();
}

void PZWebWindow::load(const std::string& url, const std::string& title, CorvathWebWindowDelegate* delegate) {
  delegate_ = delegate;
  if (isOpen()) {
    kit_->loadURL(url, title, this);
  } else {
    kit_->openWithUrl(url, title, this);
  }
}

void PZWebWindow::close() {
  if (!isOpen()) return;
  // As the "关闭" button: the page tells its close (and the sign-in hears it), then the window goes.
  kit_->onClickClose();
}

bool PZWebWindow::isOpen() const { return kit_->window() != nullptr && !kit_->isClosing(); }

void PZWebWindow::evaluateScript(const std::string& script) {
  PZWebViewController* page = kit_->webViewController();
  if (page && page->webview()) page->webview()->evaluateJavaScript(script, [](platform::Result<std::string>) {});
}

void PZWebWindow::webViewKitDidFinishedWithError(PZWebViewKit&, const std::optional<platform::Error>& error) {
  CorvathWebWindowDelegate* delegate = delegate_;
  delegate_ = nullptr;
  // The sign-in may drop this window in its answer: nothing of it is touched after.
  if (delegate) delegate->webWindowDidFinish(error);
}

void PZWebWindow::webViewKitDidLoadWithNetworkError(PZWebViewKit&, const platform::Error& error) {
  if (delegate_) delegate_->webWindowDidLoadWithNetworkError(error);
}

std::optional<bool> PZWebWindow::webViewKitShouldStartLoadWithRequest(PZWebViewKit&, const std::string& url,
                                                                      platform::WebNavigationType) {
  return delegate_ ? delegate_->webWindowShouldStartLoad(url) : true;
}

void installPZWebWindow() {
  setCorvathWebWindowFactory([] { return std::make_shared<PZWebWindow>(); });
}
