#pragma once
// CorvathOAuth: the one object through which the application uses the open-platform SDK: its
// app id and session delegate, the sign-in entries and their paths (a maker's app through the
// pasteboard, the in-app page, the browser), the session (access token, open id, expiry: kept in
// the secret store, told to the SDK script when one runs), and the dispatch of URLs that come back
// to the right handler. The script, the API calls and the web window are seams
// (CorvathScriptHost, CorvathApiClient, corvath_web_window.hpp), so the facade runs without them;
// so is the messenger's share SDK (CorvathShareSDKLink), which sits above the open platform.
// The open API calls (user info, albums, shares, CGI requests, the head picture, publishing) are
// CorvathOpenApi's: the facade owns one, gives it the session and hands its answers to the session
// delegate by callback name. jsRegister offers the script its native objects ("oauth", "openUi",
// "openApi", "log", "nativeApi", "openapi", "sdk_reportUtils", "CorvathDataMgr").
//
// While a sign-in window is up the facade watches the network (a monitor of the setting
// "OpenPlatformWatchedHost" and a 1-second check): a lost network shows the alert "网络错误" once
// (not again while it is shown).
//
// Main thread only. The session delegate is not owned; it must outlive the facade or be cleared.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "openplatform/api/corvath_open_api.hpp"
#include "openplatform/oauth/corvath_api_client.hpp"
#include "openplatform/oauth/corvath_delegates.hpp"
#include "openplatform/oauth/corvath_session_store.hpp"
#include "openplatform/oauth/corvath_share_sdk_link.hpp"
#include "openplatform/oauth/open_api.hpp"
#include "openplatform/oauth/pz_login_view_kit.hpp"
#include "openplatform/uikit/set_user_header_image_ui_kit.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/security/secret_store.hpp"

class CorvathJSRunEnv;
class CorvathOAuthApiLink;
class CorvathWebWindow;
class CorvathWebWindowDelegate;
class CorvathIncrAuthLogic;

namespace platform {
class AlertView;
class NetworkReachability;
class Timer;
}  // namespace platform

// Where the facade's script calls go (the SDK's hidden script web view).
class CorvathScriptHost {
 public:
  virtual ~CorvathScriptHost() = default;
  // The script's result as text ("" for none).
  virtual std::string evaluate(const std::string& script) = 0;
  // Makes the script environment anew (a fresh web view running the package's scripts): its run
  // environment, for the facade to register in; none when it did not start.
  virtual std::shared_ptr<CorvathJSRunEnv> rebuild() = 0;
};

class CorvathOAuth : public OpenApiHandler, public PZLoginViewDelegate, public setHeadImageDelegate {
 public:
  struct Seams {
    std::shared_ptr<CorvathScriptHost> script;           // none: no script runs
    std::shared_ptr<CorvathApiClient> api;               // none: CorvathRequestApiClient
    std::shared_ptr<platform::SecretStore> secretStore;  // none: the system's
    std::shared_ptr<CorvathShareSDKLink> shareSDK;       // none: the share SDK hears nothing
  };

  // initWithAppId:andDelegate:. Registers the app scheme "corvath" + app id and the delegate for
  // returning URLs, and becomes the facade that hears app sign-ins.
  CorvathOAuth(std::string appId, CorvathSessionDelegate* delegate, Seams seams = {});
  ~CorvathOAuth() override;
  CorvathOAuth(const CorvathOAuth&) = delete;
  CorvathOAuth& operator=(const CorvathOAuth&) = delete;

  const std::string& appId() const { return appId_; }
  void setSessionDelegate(CorvathSessionDelegate* delegate);
  CorvathSessionDelegate* sessionDelegate() const { return sessionDelegate_; }

  // The session.
  std::optional<std::string> accessToken() const override { return store_.accessToken(); }
  void setAccessToken(const std::optional<std::string>& token) override;
  std::optional<std::string> openId() const override { return store_.openId(); }
  void setOpenId(const std::optional<std::string>& openId) override;
  std::optional<double> expirationDate() const override { return store_.expirationDate(); }
  void setExpirationDate(std::optional<double> secondsSince1970) override;
  // A token from a maker's app also goes to the social-space website (PZWebViewLoadJs).
  void setEncryToken(const std::optional<std::string>& token) override;
  const std::optional<std::string>& encryToken() const { return encryToken_; }
  bool isSessionValid() const;
  bool isOpenIdValid() const { return openId().has_value(); }
  // Forgets the session; the session delegate hears corvathDidLogout, else `other` does.
  void logout(CorvathSessionDelegate* other);
  // The signing digest of token, app id and open id.
  std::string localEncrytedToken() const;
  const std::vector<std::string>& permissions() const { return permissions_; }

  // Sign-in entries.
  bool authorize(const std::vector<std::string>& permissions);  // an existing session counts (login statistics)
  bool authorize(const std::vector<std::string>& permissions, bool inSafari);
  // The sign-in of the SDK's choice: the script's when one runs; else a maker's app when one is
  // installed that signs in, else the in-app page, else the browser.
  bool authorizeWithPermissions(const std::vector<std::string>& permissions, const platform::Value& extraParams,
                                CorvathLoginDelegate* delegate, bool inSafari);
  bool authorizeWithCorvathAppAuthInappId(const std::string& appId, const std::vector<std::string>& permissions,
                                          const std::string& scheme, const std::string& redirectURI,
                                          const platform::Value& extraParams, CorvathLoginDelegate* delegate);
  bool authorizeWithCorvathAppAuthInSafari(bool inSafari, const std::vector<std::string>& permissions,
                                           const platform::Value& extraParams, CorvathLoginDelegate* delegate);
  // The sign-in in the desktop's browser, answered through our own scheme.
  bool authorizeInBrowserWithPermissions(const std::vector<std::string>& permissions, CorvathLoginDelegate* delegate);
  void corvathDialogLogin(const std::string& token, double expirationDate);
  bool getOpenId(const std::string& serial);
  bool userLoginStatis();
  void setRedirectURI(std::string address) { redirectURI_ = std::move(address); }
  // A new sign-in for more permissions ("corvath.tauth.inAuth" when a script runs); without a
  // script its outcome reaches the session delegate as corvathDidUpdate / corvathFailedUpdate.
  bool incrAuthWithPermissions(const std::vector<std::string>& permissions);
  bool reauthorizeWithPermissions(const std::vector<std::string>& permissions);
  // Asked when an API answer needs more permissions: true lets the answer through.
  bool corvathNeedPerformIncrAuth(const std::vector<std::string>& permissions);
  bool corvathNeedPerformReAuth();
  void corvathDidUpdate();
  void corvathFailedUpdate(int reason);

  // Offers the script the SDK's native objects in its run environment (the messenger share SDK's
  // "nativeApi" with "getSDKInfo" answering this SDK's information block among them), then tells
  // the script the app id ("corvath.tauth.init").
  bool jsRegister(CorvathJSRunEnv& runEnv);
  // The process's count of sign-ins through the script since its environment was last made anew.
  static void resetScriptSignInsForTesting();
  // The script entries of the object "oauth" (each takes the script's dictionary).
  std::string convertAppIdJs(const platform::Value& dictionary);
  std::string authorizeInappWithParams(const platform::Value& dictionary);
  bool authorizeInWebviewKitWithParams(const platform::Value& dictionary);
  std::string jsCallHandleOpenUrlByOpenApi(const platform::Value& dictionary);
  std::string jsCallHandleOpenURLByOAuth(const platform::Value& dictionary);
  // The web window the script opens; a navigation in it loads only when the script's
  // "appUtils.nativeWebViewCallback" answers "true".
  bool openNativeWebView(const std::string& url, const std::string& title);
  void closeNativeWebView();

  // The open API calls (answers to the session delegate by callback name).
  CorvathOpenApi& openApi() { return *api_; }
  bool getUserInfo() { return api_->getUserInfo(); }
  bool getListAlbum() { return api_->getListAlbum(); }
  bool getListPhotoWithParams(const platform::Value& params) { return api_->getListPhotoWithParams(params); }
  bool addShareWithParams(const platform::Value& params) { return api_->addShareWithParams(params); }
  bool uploadPicWithParams(const platform::Value& params) { return api_->uploadPicWithParams(params); }
  bool addAlbumWithParams(const platform::Value& params) { return api_->addAlbumWithParams(params); }
  bool addOneBlogWithParams(const platform::Value& params) { return api_->addOneBlogWithParams(params); }
  bool checkPageFansWithParams(const platform::Value& params) { return api_->checkPageFansWithParams(params); }
  bool addTopicWithParams(const platform::Value& params) { return api_->addTopicWithParams(params); }
  bool getVipInfo() { return api_->getVipInfo(); }
  bool getVipRichInfo() { return api_->getVipRichInfo(); }
  bool matchNickTips(const platform::Value& params) { return api_->matchNickTips(params); }
  bool getIntimateFriends(const platform::Value& params) { return api_->getIntimateFriends(params); }
  bool sendAPIJS(const platform::Value& params, const std::string& key) { return api_->sendAPIJS(params, key); }
  bool sendStory(const platform::Value& params, const std::optional<platform::Value>& friends) {
    return api_->sendStory(params, friends);
  }
  // Cancels the running call that carries this user data; false when none does.
  bool cancel(const platform::Value& userData) { return api_->cancel(userData); }

  // The network watch of a sign-in window: false (and corvathDidNotNetWork for `delegate`) when
  // the watched host cannot be reached.
  bool startNotifyNetWork(CorvathLoginDelegate* delegate);
  void stopNotifyNetWork();
  bool isWatchingNetwork() const { return timer_ != nullptr; }
  // The script's registration of the app id (dictionary with "appid"): when the converter accepts
  // the id, the share SDK keeps it and registers this application as a share plug-in under the
  // messenger's form of the id. False when the id is refused.
  bool registKXAPIWithKXAppId(const platform::Value& dictionary);

  // Returning URLs.
  bool handleOpenURL(const std::string& url) override;
  bool oldCanhandleOpenURL(const std::string& url) const override;
  static bool HandleOpenURL(const std::string& url) { return OpenApi::handleOpenURL(url); }
  static bool CanHandleOpenURL(const std::string& url);
  static bool iphoneKXInstalled() { return OpenApi::kxVersion() != 0; }
  static bool iphoneKXSupportSSOLogin();
  static bool iphoneMarfoInstalled() { return OpenApi::marfoVersion() != 0; }
  static bool iphoneMarfoSupportSSOLogin();
  static int64_t sendRespMessageToCorvathApp(const std::shared_ptr<CorvathApiResp>& response) {
    return CorvathApiInterface::sendRespMessageToCorvathApp(response);
  }

  // CorvathLoginDelegate: the outcome of a sign-in the facade started for itself.
  void corvathDidLogin() override;
  void corvathDidNotLogin(bool cancelled) override;
  void corvathDidNotNetWork() override;

  // PZLoginViewDelegate.
  void loginViewKitDidSucceedLogin(PZLoginViewKit& kit, const std::string& serial) override;
  void loginViewKitDidFailuredWithError(PZLoginViewKit& kit, const std::optional<platform::Error>& error,
                                        const std::string& serial) override;

  PZLoginViewKit* loginViewKit() const { return loginViewKit_.get(); }

  // The head-picture screen (made on first use): shown for a picture the open API is asked to set,
  // given the user's nick and the upload's answer, and closed 0.1 s after it says it is done.
  SetUserHeaderImageUiKit* setUserHeaderImageKit() const { return setUserHeaderImageKit_.get(); }
  void popSetHeadImageView(platform::ImageRef image, const std::string& fileName, const std::string& userNick);
  // setHeadImageDelegate.
  std::optional<int> didFinishedSetUserLocalPic(SetHeadImageViewController& screen, platform::ImageRef image,
                                                const std::string& fileName) override;
  bool didCancelled(int seq) override;

 private:
  friend class CorvathOAuthApiLink;

  void evaluate(const std::string& script);
  void evaluateInit();
  void countScriptSignIn();
  void showNetworkAlert();
  void reachabilityChanged();
  void getOpenIdResponse(int64_t sequence, const platform::Result<std::string>& text);
  void userLoginStatisResponse(const platform::Result<std::string>& text);
  PZLoginViewKit& loginKit(const std::vector<std::string>& permissions);

  std::string appId_;
  CorvathSessionDelegate* sessionDelegate_ = nullptr;
  Seams seams_;
  CorvathSessionStore store_;
  std::optional<std::string> encryToken_;
  std::optional<std::string> localAppId_;
  std::string redirectURI_;
  std::vector<std::string> permissions_;
  std::string userNick_;
  bool userGetUserInfo_ = true;
  std::map<std::string, CorvathLoginDelegate*> loginDict_;
  std::unique_ptr<PZLoginViewKit> loginViewKit_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::shared_ptr<CorvathOAuthApiLink> apiLink_;
  std::shared_ptr<CorvathOpenApi> api_;
  std::shared_ptr<CorvathIncrAuthLogic> incrAuthLogic_;
  std::weak_ptr<CorvathJSRunEnv> runEnv_;
  std::shared_ptr<CorvathWebWindow> nativeWebWindow_;
  std::shared_ptr<CorvathWebWindowDelegate> nativeWindowDelegate_;
  std::shared_ptr<CorvathWebWindow> storyWindow_;
  std::shared_ptr<platform::NetworkReachability> reachHost_;
  std::shared_ptr<platform::Timer> timer_;
  std::unique_ptr<SetUserHeaderImageUiKit> setUserHeaderImageKit_;
  // Closes the head-picture screen; apart from the network watch's timer, which may run meanwhile.
  std::shared_ptr<platform::Timer> closeScreenTimer_;
  std::shared_ptr<platform::AlertView> networkAlert_;
  platform::ObserverToken reachabilityObserver_;
};
