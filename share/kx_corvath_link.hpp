#pragma once
// KXCorvathLink: the messenger's share SDK (share/sdk/kx) as the open platform's sign-in sees it:
// what CorvathOAuth registers (the app id, the plug-in id, each session's open id, the script's
// "nativeApi" object) goes to KXApi and JSKXApi. Whoever makes a CorvathOAuth hands one in with its
// seams.
//
// Main thread only.
#include "openplatform/oauth/corvath_share_sdk_link.hpp"

class KXCorvathLink : public CorvathShareSDKLink {
 public:
  void registerAppId(const std::string& appId) override;
  void registerPluginId(const std::string& pluginId) override;
  void registerOpenId(const std::string& openId) override;
  bool registerScriptObject(CorvathJSRunEnv& runEnv, std::function<platform::Value()> sdkInfo) override;
};
