#pragma once
// The real web window of the web sign-in: the SDK's popup window kit (openplatform/web) behind the
// sign-in's window seam. Navigations go to the sign-in kit to allow, network failures reach it,
// and the window's close (its "关闭" button, a page's close call or close()) is told to it once.
// `installPZWebWindow` makes it the process's web window. Main thread only.
#include <memory>
#include <string>

#include "openplatform/oauth/corvath_web_window.hpp"
#include "openplatform/web/pz_web_view_kit.hpp"

class PZWebWindow : public CorvathWebWindow, public PZWebViewKitDelegate {
 public:
  PZWebWindow();
  ~PZWebWindow() override;

  // CorvathWebWindow.
  void load(const std::string& url, const std::string& title, CorvathWebWindowDelegate* delegate) override;
  void close() override;
  bool isOpen() const override;
  void evaluateScript(const std::string& script) override;

  PZWebViewKit& kit() { return *kit_; }

  // PZWebViewKitDelegate.
  void webViewKitDidFinishedWithError(PZWebViewKit& kit, const std::optional<platform::Error>& error) override;
  void webViewKitDidLoadWithNetworkError(PZWebViewKit& kit, const platform::Error& error) override;
  std::optional<bool> webViewKitShouldStartLoadWithRequest(PZWebViewKit& kit, const std::string& url,
                                                           platform::WebNavigationType type) override;

 private:
  std::shared_ptr<PZWebViewKit> kit_;
  CorvathWebWindowDelegate* delegate_ = nullptr;
};

void installPZWebWindow();
