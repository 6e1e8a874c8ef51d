#pragma once
// PZUiKit: how the SDK facade opens its web pages: in the popup web window, which it keeps and
// reuses for the next page, or as the page screen alone for the host to present. Main thread only.
#include <memory>
#include <string>

#include "openplatform/web/pz_web_view_kit.hpp"

class PZUiKit {
 public:
  explicit PZUiKit(std::string appId) : appId_(std::move(appId)) {}

  bool popWebViewWnd(const std::string& url, const std::string& title, PZWebViewKitDelegate* delegate);
  std::shared_ptr<PZWebViewController> getWebViewController(const std::string& url, const std::string& title,
                                                            PZWebViewKitDelegate* delegate);
  PZWebViewKit* webViewKit() const { return webViewKit_.get(); }
  const std::string& appId() const { return appId_; }

 private:
  std::string appId_;
  std::shared_ptr<PZWebViewKit> webViewKit_;
};
