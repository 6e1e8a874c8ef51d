#pragma once
// The calls KXSDKManager makes of the messenger's share SDK, as one seam: the install and
// capability probes, creating the open-platform sign-in object (which starts the open-platform
// SDK's script environment), and sending a news item or a text as a SendMessageToKXReq through
// KXApiInterface. The application plugs in the implementation over the share SDK at launch;
// without one the messenger channel is not offered and nothing is sent.
//
// Main thread only.
#include <string>

#include "platform/foundation/data.hpp"

class CorvathSessionDelegate;

class KXShareSDK {
 public:
  virtual ~KXShareSDK() = default;
  virtual bool isKXInstalled() = 0;
  virtual bool isKXSupportApi() = 0;
  // initWithAppId:andDelegate: of the open-platform object, kept for the process; the delegate
  // (not owned) lives as long.
  virtual void createOpenPlatform(const std::string& appId, CorvathSessionDelegate* delegate) = 0;
  // A KXApiNewsObject (URL object, title, description, PNG preview) sent with sendReq:.
  virtual void sendNews(const std::string& url, const std::string& title, const std::string& description,
                        const platform::Data& previewPNG) = 0;
  // A KXApiTextObject sent with sendReq:.
  virtual void sendText(const std::string& text) = 0;
};
