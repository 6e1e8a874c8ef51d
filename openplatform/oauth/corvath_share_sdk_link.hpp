#pragma once
// CorvathShareSDKLink: what the sign-in tells the messenger's share SDK, which sits above the open
// platform (it composes its shares on the platform's script bridge): the app id and the plug-in
// id the script's start-up registers, the open id of each new session, and the SDK's native
// object ("nativeApi") in the script's run environment. The share SDK's adapter implements it and
// hands it to CorvathOAuth through its seams; without one the share SDK hears nothing.
//
// Main thread only.
#include <functional>
#include <string>

#include "platform/foundation/value.hpp"

class CorvathJSRunEnv;

class CorvathShareSDKLink {
 public:
  virtual ~CorvathShareSDKLink() = default;
  virtual void registerAppId(const std::string& appId) = 0;
  virtual void registerPluginId(const std::string& pluginId) = 0;
  virtual void registerOpenId(const std::string& openId) = 0;
  // Offers the script the SDK's native object, answering its SDK-info call from `sdkInfo`; false
  // when the run environment did not take it.
  virtual bool registerScriptObject(CorvathJSRunEnv& runEnv, std::function<platform::Value()> sdkInfo) = 0;
};
