#pragma once
// The messenger share SDK behind KXSDKManager's seam: the probes are the SDK's own, the first
// share brings up the open platform (its script bridge in a hidden web view, the sign-in object
// over it, which offers the SDK's script functions and registers our app id with the SDK), and
// a news item or a text goes to the messenger as a SendMessageToKXReq through KXApiInterface.
//
// Main thread only.
#include <memory>
#include <optional>

#include "share/kx_share_sdk.hpp"

class CorvathOAuth;
class KXApiObject;
class PZOSDKJSBridge;

class KXApiShareSDK : public KXShareSDK {
 public:
  KXApiShareSDK();
  ~KXApiShareSDK() override;

  bool isKXInstalled() override;
  bool isKXSupportApi() override;
  void createOpenPlatform(const std::string& appId, CorvathSessionDelegate* delegate) override;
  void sendNews(const std::string& url, const std::string& title, const std::string& description,
                const platform::Data& previewPNG) override;
  void sendText(const std::string& text) override;

  // The result code of the last send (0 sent; see KXApiInterface); nothing before one.
  std::optional<int> lastSendResult() const { return lastSendResult_; }
  CorvathOAuth* openPlatform() const { return oauth_.get(); }

 private:
  void send(std::shared_ptr<KXApiObject> object);
  bool startScript();

  std::shared_ptr<PZOSDKJSBridge> bridge_;
  std::unique_ptr<CorvathOAuth> oauth_;
  std::optional<int> lastSendResult_;
};
