#pragma once
// The process-wide script bridge: it runs the installed script package in a hidden web view,
// evaluates script texts for native callers, makes the fixed script calls of the native side and
// builds the messenger share record. Set-up installs the shipped package when none is, verifies
// the installed one and evaluates its files in order ("init.js" first); a package that fails
// verification, or whose script throws, leaves no bridge and clears the recorded version, so the
// next set-up starts from the shipped package.
//
// Main thread only: the web view evaluates and asks its delegate there.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "openplatform/jsbridge/corvath_js_run_env.hpp"
#include "openplatform/jsbridge/pzosdk_share_message.hpp"
#include "platform/foundation/value.hpp"

class JsUpdateManager;

class PZOSDKJSBridge {
 public:
  // Builds a new bridge and makes it the shared one (the previous one goes first); the shared
  // bridge is null when the set-up fails.
  static std::shared_ptr<PZOSDKJSBridge> initializeWithUpdateManager(
      std::shared_ptr<JsUpdateManager> updateManager, std::shared_ptr<platform::WebView> webView,
      const std::string& baseURL, std::weak_ptr<platform::WebViewDelegate> delegate);
  static std::shared_ptr<PZOSDKJSBridge> shareInstance();
  // Ends the shared bridge (the facade's release).
  static void releaseShared();

  const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
  const std::shared_ptr<CorvathJSRunEnv>& JSRunEnv() const { return runEnv_; }
  const std::shared_ptr<JsUpdateManager>& jsUpdateManager() const { return jsUpdateManager_; }

  // The script's result as text; "" when it throws or gives nothing.
  std::string evaluateJavascript(const std::string& script);
  // "<category>.<function>('<callback>','<callback>')": true when the script answers "true".
  bool jsCall(const std::string& function, const std::string& category, const std::string& callback);

  std::string shareToKX(const PZOSDKShareRequest& request);
  std::string shareMessageToKX(const PZOSDKShareMessage& message);
  // The share record the script receives (without storing image data).
  static platform::Value shareRecord(const PZOSDKShareMessage& message);

  std::string authorizeHandleURL(const std::string& url);
  std::string authorizeInit(const std::string& appId, std::function<void()> handler = {});
  std::string authorizeWithPermissions(const std::vector<std::string>& permissions);
  std::string setAccessToken(const std::string& token, const std::string& openID, double expirationDate);
  std::string JSgetUserInfo();
  std::string JSuserGetUserInfo();
  std::string nativeNetworkChanged(const std::string& stateName);

  // The module pool: a text key to anything.
  void setPoolObject(const std::string& key, std::shared_ptr<void> object);
  std::shared_ptr<void> getPoolObject(const std::string& key) const;

  // The process-wide user and response stores (replaced at each set-up).
  static void addUserDictionary(const platform::Value& dictionary, const std::string& key);
  static platform::Value getUserDictionary(const std::string& key);
  static void addResponseDictionary(const platform::Value& response, const std::string& key);
  static platform::Value getResponseDictionary(const std::string& key);

  static platform::Value dictionaryWithQuery(const std::string& query);

 private:
  bool setUp(const std::string& baseURL);
  bool loadPackage();
  // Evaluates and waits; the script's error text when it throws.
  platform::Result<std::string> evaluateChecked(const std::string& script);

  std::shared_ptr<platform::WebView> webView_;
  std::shared_ptr<CorvathJSRunEnv> runEnv_;
  std::shared_ptr<JsUpdateManager> jsUpdateManager_;
  std::map<std::string, std::shared_ptr<void>> jsBridgeModulePool_;
  std::function<void()> authorizeHandler_;
};
