#include "share/kx_api_share_sdk.hpp"

#include <functional>

#include "openplatform/jsbridge/pzosdk_js_bridge.hpp"
#include "openplatform/jsbridge/send_cmd_script.hpp"
#include "openplatform/jsupdate/js_update_manager.hpp"
#include "openplatform/oauth/corvath_oauth.hpp"
#include "platform/foundation/log.hpp"
#include "platform/web/web_view.hpp"
#include "share/kx_corvath_link.hpp"
#include "share/sdk/kx/kx_api.hpp"
#include "share/sdk/kx/kx_api_interface.hpp"
#include "share/sdk/kx/kx_api_object.hpp"

namespace {

constexpr const char* kLogTag = "KXApiShareSDK";

// The sign-in object's script calls go to the bridge's web view; a rebuild starts a new one.
class BridgeScriptHost : public CorvathScriptHost {
 public:
  using Bridge = std::function<std::shared_ptr<PZOSDKJSBridge>()>;
  BridgeScriptHost(Bridge current, Bridge restart) : current_(std::move(current)), restart_(std::move(restart)) {}
  std::string evaluate(const std::string& script) override {
    auto bridge = current_();
    return bridge ? bridge->evaluateJavascript(script) : std::string();
  }
  std::shared_ptr<CorvathJSRunEnv> rebuild() override {
    auto bridge = restart_();
    return bridge ? bridge->JSRunEnv() : nullptr;
  }

 private:
  Bridge current_, restart_;
};

}  // namespace

KXApiShareSDK::KXApiShareSDK() = default;
KXApiShareSDK::~KXApiShareSDK() = default;

bool KXApiShareSDK::isKXInstalled() { return KXApi::isKXInstalled(); }
bool KXApiShareSDK::isKXSupportApi() { return KXApi::isKXSupportApi(); }

// A hidden web view running the package's scripts, with the command script the shares use.
bool KXApiShareSDK::startScript() {
  auto webView = std::make_shared<platform::WebView>(platform::Rect(0, 0, 320, 480));
  bridge_ = PZOSDKJSBridge::initializeWithUpdateManager(std::make_shared<JsUpdateManager>(), webView, "file:///", {});
  if (!bridge_) {
    platform::log(platform::LogLevel::Error, kLogTag, "the open platform's script did not start");
    return false;
  }
  bridge_->evaluateJavascript(std::string(send_cmd::scriptText()));
  return true;
}

void KXApiShareSDK::createOpenPlatform(const std::string& appId, CorvathSessionDelegate* delegate) {
  if (oauth_) return;
  // Without a script no share can be composed; a later share tries again.
  if (!startScript()) return;
  CorvathOAuth::Seams seams;
  seams.script = std::make_shared<BridgeScriptHost>([this] { return bridge_; },
                                                    [this] { return startScript() ? bridge_ : nullptr; });
  seams.shareSDK = std::make_shared<KXCorvathLink>();
  oauth_ = std::make_unique<CorvathOAuth>(appId, delegate, std::move(seams));
  oauth_->jsRegister(*bridge_->JSRunEnv());
  // What the script's start-up registers: our app id with the share SDK, and the plug-in under
  // the messenger's form of it (the scheme its answers come back under).
  oauth_->registKXAPIWithKXAppId(platform::Value::dictionary({{"appid", platform::Value(appId)}}));
}

void KXApiShareSDK::send(std::shared_ptr<KXApiObject> object) {
  lastSendResult_ = KXApiInterface::sendReq(SendMessageToKXReq::reqWithContent(std::move(object)));
  if (*lastSendResult_ != 0) {
    platform::log(platform::LogLevel::Error, kLogTag, "the messenger share was not sent: " + std::to_string(*lastSendResult_));
  }
}

void KXApiShareSDK::sendNews(const std::string& url, const std::string& title, const std::string& description,
                             const platform::Data& previewPNG) {
  send(KXApiNewsObject::objectWithURL(url, title, description,
                                      previewPNG.empty() ? std::nullopt : std::optional<platform::Data>(previewPNG)));
}

void KXApiShareSDK::sendText(const std::string& text) { send(KXApiTextObject::objectWithText(text)); }
