#pragma once
// The native functions the open platform's script calls while it composes a share to the
// messenger (offered to it as the object "nativeApi"), and the native entry into the script's
// share function. The current message is the one handed to the script last. Results: a text
// ("YES"/"NO" for truth values), an integer, or nothing. Main thread.
#include <functional>
#include <memory>
#include <string>

#include "openplatform/jsbridge/corvath_js_object.hpp"
#include "openplatform/jsbridge/pzosdk_share_message.hpp"
#include "share/sdk/kx/kx_api_object.hpp"

class CorvathJSRunEnv;

inline constexpr size_t kKXMaxImageDataBytes = 5242880;
// The maker's web browser app under its newer and its older URL scheme (settings).
inline constexpr std::string_view kKXNewBrowserURLSetting = "kx.browserURL";
inline constexpr std::string_view kKXOldBrowserURLSetting = "kx.oldBrowserURL";

struct JSKXApi {
  // The script's answer read as the integer it begins with; 0 when there is no bridge or no number.
  static int js_sendMessageToKX(const std::shared_ptr<KXApiMessage>& message);
  static std::shared_ptr<KXApiMessage> currentMessage();

  static std::string js_isRegistScheme();
  static std::string js_checkKXApiURLMessage();
  static int js_resendUrlObjectSyncShare();
  static std::optional<std::string> js_getKXScheme();
  static std::string js_getAPPName();
  static void setImageObjectPasteBoardDatas();
  static void setURLObjectPasteBoardDatas();
  static void setExtendObjectPasteBoardDatas() { setImageObjectPasteBoardDatas(); }
  static void setCommonObjectPasteBoardDatas();
  static std::string js_getSDKInfo();
  static int js_openH5KXToShare(const std::string& url);
  static int js_openURL(const std::string& url);
  static std::string js_isLargeDataLengthLegal(const std::string& kind);
  static std::string js_appCanOpenURL(const platform::Value& dictionary);

  static std::string js_isKXInstalled();
  static std::string js_isKXSupportApi();
  static std::string js_isKXSupportApiForWallet();
  static std::string js_isKXSupportApiGeneralPastboard();
  static std::string js_getKXInstallURL();
  static std::string js_isKXAppSatisfy(const std::string& url);
  static int js_handleRKEMessageShare(const std::string& url);
  static bool isPureInt(const std::string& text);
  // Whether the maker's web browser app is installed, under its newer or its older scheme.
  static bool isNewKXBrowserInstall();
  static bool isOldKXBrowserInstall();

  // The object "nativeApi" with the fourteen script functions, for the bridge's run environment.
  static std::shared_ptr<CorvathJSObject> nativeApiObject();
  // `sdkInfo` gives the open platform's SDK information block ("getSDKInfo" answers its JSON);
  // the sign-in object passes it when it offers its script objects.
  static bool registerWith(CorvathJSRunEnv& runEnv, std::function<platform::Value()> sdkInfo = {});

  // What the bridge reads of a message.
  static PZOSDKShareMessage shareMessage(const KXApiMessage& message);
  // Tests: the message the script functions work on.
  static void setCurrentMessageForTesting(std::shared_ptr<KXApiMessage> message);
};
