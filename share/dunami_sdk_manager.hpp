#pragma once
// DunamiSDKManager: the application's one adapter over the messaging app's SDK (HJApi). It
// registers the application under its app id (a setting, also the scheme under which the
// messaging app comes back), tells the share picker which messaging-app channels it can offer,
// sends a web page or a text to a chat (scene 0) or to the timeline (scene 1), and turns what
// comes back through our scheme into GVDunamiDidFinishSendingNotification.
//
// It also runs the sign-in through the messaging app: loginPelory asks the messaging app for an
// authorisation code; the code is traded for tokens at the messaging platform's web API (261),
// the profile read there (262), then the head picture (263) and the map user server's session
// (264) are fetched side by side; an expired token is renewed (265) by forceUpdatePeloryInfo.
// Everything lands in GVPeloryUserInfo, which keeps it in the secret store. Each step is told to
// the one delegate as a PeloryLoginState. A sign-in answer is taken only while a sign-in of ours
// waits, and only with the state that sign-in sent (a random one each time), so another app
// cannot sign the user in to an account of its choosing by opening our scheme.
//
// Settings: "DunamiAppId", "DunamiAppSecret" (sent only in the token request) and the address
// "DunamiApiServer"; the map user server is "MapUserServer". Tokens, codes and the secret are
// never logged.
//
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "share/pelory/gv_pelory_user_info.hpp"
#include "core/gv_connection_pool.hpp"
#include "core/gv_scoped_requester.hpp"
#include "share/sdk/dunami/hj_api.hpp"

namespace platform {
class AlertView;
class Image;
}  // namespace platform

inline constexpr std::string_view GVDunamiDidFinishSendingNotification = "GVDunamiDidFinishSendingNotification";
// The app id at the messaging platform, a setting; its default is the scheme the application is
// registered under for the messaging app's return (LaunchURLSchemes::kMessagingAppIdentifier).
inline constexpr std::string_view GVDunamiAppIdSettingKey = "DunamiAppId";
inline constexpr std::string_view GVDunamiDefaultAppId = "dunami7c41e0b95d3f2a68";
inline constexpr std::string_view GVDunamiAppSecretSettingKey = "DunamiAppSecret";

// The channels of the messaging app that the share picker asks for.
enum GVDunamiChannel : int {
  GVDunamiChannelSession = 0,   // a chat
  GVDunamiChannelTimeline = 1,  // the timeline
};

enum PeloryLoginState : int {
  PeloryLoginStateCodeReceived = 1,
  PeloryLoginStateTokenReceived = 2,
  PeloryLoginStateUserInfoReceived = 3,
  PeloryLoginStateHeadImageReceived = 4,
  PeloryLoginStateMapServerLoggedIn = 5,
  PeloryLoginStateFailed = 7,
};

class DunamiSDKManager;

// The screen that follows a sign-in (the me page, the favourites screen).
class DunamiSDKManagerDelegate {
 public:
  virtual ~DunamiSDKManagerDelegate() = default;
  virtual void notifyPeloryLoginState(DunamiSDKManager& manager, int state) = 0;
};

class DunamiSDKManager : public HJApiDelegate,
                         public GVConnectionItemDelegate,
                         public std::enable_shared_from_this<DunamiSDKManager> {
 public:
  // The requests' command codes.
  enum : int32_t {
    kAccessTokenCommand = 261,
    kUserInfoCommand = 262,
    kHeadImageCommand = 263,
    kLoginMapServerCommand = 264,
    kRefreshTokenCommand = 265,
  };
  static constexpr std::string_view kLoginScope = "snsapi_userinfo";
  // Every sign-in's state begins with this; a random part follows.
  static constexpr std::string_view kLoginStatePrefix = "dunamiloginstate";
  static constexpr std::string_view kNetworkFailureMessage = "网络故障，请稍后重试!";

  static DunamiSDKManager& defaultManager() { return *sharedManager(); }
  // The same instance, for screens that keep it.
  static const std::shared_ptr<DunamiSDKManager>& sharedManager();
  // Registers, loads the stored sign-in and refreshes it, as defaultManager does.
  static std::shared_ptr<DunamiSDKManager> create(
      std::shared_ptr<platform::SecretStore> store = platform::SecretStore::system(),
      GVConnectionPool& pool = GVConnectionPool::defaultConnectionPool());
  DunamiSDKManager(std::shared_ptr<platform::SecretStore> store, GVConnectionPool& pool);

  // The common query parameters of the map user server's sign-in (plugged in at launch).
  static void setCommonQueryParameters(std::function<std::string()> parameters);

  static std::string appId();
  bool registerAPI();
  bool apiRegisterOK() const { return apiRegisterOK_; }
  bool isAvailable();
  bool isSessionSendingAvailable() { return isAvailable(); }
  bool isTimelineSendingAvailable();
  bool isChannelAvailable(GVDunamiChannel channel) {
    return channel == GVDunamiChannelTimeline ? isTimelineSendingAvailable() : isSessionSendingAvailable();
  }

  // Each answers whether the request went out to the messaging app.
  bool sendToSessionTitle(const std::optional<std::string>& title, const std::optional<std::string>& description,
                          const std::shared_ptr<const platform::Image>& thumbImage, const std::optional<std::string>& wapURL);
  bool sendToTimelineTitle(const std::optional<std::string>& title, const std::shared_ptr<const platform::Image>& thumbImage,
                           const std::optional<std::string>& wapURL);
  bool sendToScene(int scene, const std::optional<std::string>& title, const std::optional<std::string>& description,
                   const std::shared_ptr<const platform::Image>& thumbImage, const std::optional<std::string>& wapURL);

  // For every URL opened with our app id as its scheme.
  bool handleURL(std::string_view url);

  void onReq(const std::shared_ptr<BaseReq>& request) override {}
  void onResp(const std::shared_ptr<BaseResp>& response) override;

  // The sign-in. loginPelory answers whether the request reached the messaging app.
  bool loginPelory();
  void logoutPelory();
  bool isPeloryLogined() const { return peloryUserInfo_->isPeloryLogined(); }
  bool isMapServerLogined() const { return peloryUserInfo_->isMapServerLogined(); }
  void forceUpdatePeloryInfo();
  const std::shared_ptr<GVPeloryUserInfo>& peloryUserInfo() const { return peloryUserInfo_; }
  bool isLoginningMapServer() const { return isLoginningMapServer_; }

  void submitAccessTokenNetRequest();
  void submitPeloryUseInfoNetRequest();
  void submitPeloryHeadImageNetRequest();
  void submitLoginMapServerNetRequest();
  void submitRefreshTokenNetRequest();

  void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) override;
  void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item, const platform::Error& error) override;

  // Not retained.
  void setDunamiSDKManagerDelegate(const std::shared_ptr<DunamiSDKManagerDelegate>& delegate) { delegate_ = delegate; }
  std::shared_ptr<DunamiSDKManagerDelegate> dunamiSDKManagerDelegate() const { return delegate_.lock(); }
  // The network-failure alert last shown (tests read it).
  const std::shared_ptr<platform::AlertView>& alertView() const { return alertView_; }

 private:
  void notify(int state);
  void send(int32_t command, const std::string& url, std::optional<platform::Data> body = std::nullopt);
  void handleAccessToken(const platform::Value& answer);
  void handleUserInfo(const platform::Value& answer);
  void handleHeadImage(const platform::Data& bytes);
  void handleLoginMapServer(const platform::Value& answer, bool isDictionary);
  void handleRefreshToken(const platform::Value& answer, bool isDictionary);
  void showNetworkFailure();

  std::shared_ptr<GVPeloryUserInfo> peloryUserInfo_;
  GVConnectionPool& pool_;
  bool apiRegisterOK_ = false;
  bool isLoginningMapServer_ = false;
  // The state of the sign-in waiting for the messaging app's answer; empty when none waits.
  std::string pendingLoginState_;
  std::weak_ptr<DunamiSDKManagerDelegate> delegate_;
  std::shared_ptr<platform::AlertView> alertView_;
  GVScopedRequester requester_{this, pool_};
};
