#pragma once
// The return of the open platform's web share page (used when a share goes through the web rather
// than the messenger): recognising its result address and turning the result into a type-6
// message with a result object ("-4" cancelled, "-5" any other outcome that is no completion).
// The authorisation host is the setting "kx.authorizeHost". It watches the web share page as the
// page's delegate and closes it on a share result. Main thread.
#include <functional>
#include <memory>
#include <string>

#include "openplatform/web/pz_web_view_kit.hpp"
#include "platform/foundation/value.hpp"
#include "share/sdk/kx/kx_api_object.hpp"

class KXWebViewKit : public PZWebViewKitDelegate {
 public:
  static KXWebViewKit& instance();

  static std::string authorizeHost();
  // The text contains "corvath<app id>" and the authorisation host.
  static bool canHanleOpenUrlFromSafari(const std::string& url);
  static std::shared_ptr<KXApiMessage> messageWithSafariUrl(const std::string& url);
  // The parameters after the first `separator` ("&"-separated, "="-joined, percent-decoded).
  static platform::Value dictionaryByParseUrlFromSeparator(const std::string& url, const std::string& separator);
  static std::optional<platform::Value> JSONValue(const std::string& text);

  // The web page's navigation watch: every load is allowed; a share result closes the page.
  bool shouldStartLoadWithRequest(const std::string& url);
  // How the page is closed: the handler when one is set, else the held web view kit's doClose.
  void setCloseHandler(std::function<void()> close) { close_ = std::move(close); }

  // The web share page this kit watches (it becomes the page's delegate).
  void setWebViewKit(std::shared_ptr<PZWebViewKit> kit);
  const std::shared_ptr<PZWebViewKit>& webViewKit() const { return webViewKit_; }
  // Shows the held page, on the main thread, waiting.
  void openWebKit();
  bool shareToFriend() { return true; }
  static bool isNewKXBrowserInstall();
  static bool isOldKXBrowserInstall();

  // PZWebViewKitDelegate: every load is allowed (see shouldStartLoadWithRequest).
  std::optional<bool> webViewKitShouldStartLoadWithRequest(PZWebViewKit&, const std::string& url,
                                                           platform::WebNavigationType) override {
    return shouldStartLoadWithRequest(url);
  }

 private:
  void closePage();

  std::function<void()> close_;
  std::shared_ptr<PZWebViewKit> webViewKit_;
};
