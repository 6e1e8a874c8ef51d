#pragma once
// KXLoginManager: the messenger account of the app. It signs in through the login SDK with the
// map app's appid 17, opens a session on the map user server with the service ticket "ST",
// fetches the head picture, and keeps the account in "user.dat" (uin, name, head picture, the
// staff tag) so that a later launch can sign in again without the password. It also carries the
// favourites' cloud requests (FavoriteCloudAccount). Every outcome goes to one callback slot,
// which the last caller to register owns.
//
// Secrets: the password is only hashed in memory and handed to the SDK; its MD5 stays in memory
// for this process. The sealed password ticket that allows a sign-in without the password lives
// in the secret store (item "KXLoginPasswordTicket"), never in a file, and is dropped by logout.
// "user.dat" keeps the format's ticket field empty. Nothing secret is logged.
//
// The microblog's sign-in (its packets, its replies, its session in "user.dat") belongs to the
// microblog manager, plugged in through KXMicroBlogSession; without one, or without the password's
// MD5 of this process, the microblog sign-in is refused with the "未开通微博帐号" error. When the
// microblog asks for a verify code, "GVMicroBlogVerifyViewNotification" goes out and the login
// form shows the picture. A refused code signs the whole account out and reports the microblog's
// error; any other refused microblog sign-in, or its gateway out of reach, finishes the chain
// without the microblog (or, when a post waits, reports the error to the microblog manager).
//
// An answer of the map user server with another status than 200 is a failed request: 401 (the
// session expired or is unknown) also forgets the session, so the next request signs in to the
// map user server again.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "account/favorites/favorite_cloud_account.hpp"
#include "account/login/kx_micro_blog_session.hpp"
#include "core/gv_connection_item.hpp"
#include "core/gv_scoped_requester.hpp"
#include "loginsdk/quvok_sdk.hpp"
#include "platform/foundation/data.hpp"
#include "platform/foundation/timer.hpp"
#include "platform/graphics/image.hpp"
#include "platform/security/secret_store.hpp"

inline constexpr std::string_view GVKXLoginDidReceiveResultNotification = "GVKXLoginDidReceiveResultNotification";
inline constexpr std::string_view GVMicroBlogVerifyViewNotification = "GVMicroBlogVerifyViewNotification";
inline constexpr std::string_view GVKXLoginFinishedNotification = "GVKXLoginFinishedNotification";
inline constexpr std::string_view kKXLoginErrorDomain = "KXLoginError";
inline constexpr std::string_view kStaLoginMapErrorDomain = "StaLogin_Map error";
inline constexpr const char* kNotSignedInName = "未登录";
inline constexpr const char* kNoMicroBlogText = "未开通微博帐号";

class KXLoginManager : public FavoriteCloudAccount,
                       public loginsdk::QuvokCallbackProtocol,
                       public GVConnectionItemDelegate,
                       public std::enable_shared_from_this<KXLoginManager> {
 public:
  static constexpr uint32_t kMapAppid = 17;
  static constexpr uint32_t kSigST = 128;
  static constexpr uint32_t kSigSKEY = 4096;
  static constexpr int32_t kLoginCommand = 231;
  static constexpr uint32_t kUnknownKxType = 0xFFFFFFFF;
  static constexpr double kVerifySendDelaySeconds = 1.0;
  static constexpr const char* kArchiveFile = "user.dat";
  static constexpr const char* kPasswordTicketItem = "KXLoginPasswordTicket";

  // What the manager takes from the application above it, plugged in at launch.
  struct Environment {
    std::function<std::string()> appVersion;             // "a.b.c"
    std::function<std::string()> commonQueryParameters;  // "&…" appended to the sign-in URL
    std::function<std::string()> vendorIdentifier;
  };
  static void setEnvironment(Environment environment);
  // The microblog above the account (null: none); plugged in before the shared manager is made.
  static void setMicroBlogSession(std::shared_ptr<KXMicroBlogSession> session);
  static std::shared_ptr<KXMicroBlogSession> microBlogSession();

  // The shared instance over the user directory and the system's secret store.
  static std::shared_ptr<KXLoginManager> defaultLoginManager();
  // A manager over a folder and a secret store of its own (tests); loads "user.dat".
  static std::shared_ptr<KXLoginManager> create(std::string folder, std::shared_ptr<platform::SecretStore> store,
                                                GVConnectionPool& pool = GVConnectionPool::defaultConnectionPool());
  KXLoginManager(std::string folder, std::shared_ptr<platform::SecretStore> store, GVConnectionPool& pool);
  ~KXLoginManager() override;

  loginsdk::QuvokSdk& quvokSdk();
  bool isKXLogined() const override { return !stData_.empty(); }
  bool isRIZarServerLogined() const override { return !sessionID_.empty(); }
  bool canAutoLogin() override;
  std::string displayName() const;
  std::string hexST() const;

  void setCallBack(CallBack callBack) override { callBack_ = std::move(callBack); }

  // Sign-in.
  bool login(uint64_t uin, const std::optional<std::string>& password, bool automatic);
  void autoLoginWithCompletion(std::function<void(bool)> completion) override;
  bool startExchangeSkey();
  void sendKXLoginVerifyInput(const std::string& code);
  void refreshKXLoginVerifyCode();
  bool loginMapServer() override;
  void loginMicroBlogServer();
  void stopMicroBlogLogining() override;
  // Sends the verify code the user typed for the microblog's challenge, 1 s later: a code typed
  // again before then replaces it, and only the last one goes out.
  void sendMicroBlogVerifyCode(const std::string& code);
  // Asks the microblog for another verify picture: its sign-in packet goes out again.
  void reloadVerifyUrl();
  bool sendPost(const std::string& url, platform::Data body);

  // The cloud favourites (bodies in account/favorites/favorite_cloud_requests.hpp).
  void idListFromKXCloud() override;
  void batchAddPOIToKXCloud(const std::vector<std::shared_ptr<JsonPOIInfo>>& places) override;
  void batchDeleteFromKXCloud(const std::vector<platform::Value>& identifiers) override;
  void batchGetPOIFromKXCloud(const std::vector<platform::Value>& identifiers) override;

  // Ending.
  void cancelRequest() override;
  void logout();
  void save();
  void load();

  // Accessors.
  uint64_t uin() const { return uin_; }
  void setUin(uint64_t uin) { uin_ = uin; }
  void useSession(uint64_t uin, const std::string& sessionID, const std::string& userID) override {
    uin_ = uin;
    sessionID_ = sessionID;
    userID_ = userID;
  }
  const std::string& fullName() const { return fullName_; }
  void setFullName(std::string name) { fullName_ = std::move(name); }
  // The head picture; the app's "icon_me_login" when none is set.
  std::shared_ptr<const platform::Image> faceImage() const;
  void setFaceImage(std::shared_ptr<const platform::Image> image) { faceImage_ = std::move(image); }
  const std::string& sessionID() const { return sessionID_; }
  void setSessionID(std::string id) { sessionID_ = std::move(id); }
  const std::string& userID() const { return userID_; }
  void setUserID(std::string id) { userID_ = std::move(id); }
  const std::optional<std::string>& pwdMd5() const { return pwdMd5_; }
  int staNetRequest() const override { return staNetRequest_; }
  void setStaNetRequest(int step) override { staNetRequest_ = step; }
  const platform::Data& pwdSig() const { return pwdSig_; }
  void setPwdSig(platform::Data sig) { pwdSig_ = std::move(sig); }
  const platform::Data& stData() const { return stData_; }
  void setStData(platform::Data data) { stData_ = std::move(data); }
  int stateLogin() const { return stateLogin_; }
  const std::string& kxLoginErrorText() const { return kxLoginErrorText_; }
  const std::string& skey() const { return skey_; }
  uint32_t kxType() const { return kxType_; }
  void setKxType(uint32_t type) { kxType_ = type; }

  // QuvokCallbackProtocol.
  void loginSuccessSig(const loginsdk::MemSigList* sigs, const loginsdk::QuvokUserInfo* baseInfo,
                       const loginsdk::Data* passwdSig) override;
  void loginFailed(int type, const std::optional<std::string>& message) override;
  void showPicture(const loginsdk::Data* picture) override;

  // GVConnectionItemDelegate.
  void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) override;
  void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item,
                                      const platform::Error& error) override;

  // The SDK's version text: two parts get ".0.0", three ".0", more are cut to four.
  static std::string sdkVersion(const std::string& appVersion);

 private:
  static std::string commonQuerySuffix();
  void report(const platform::Data* data, const platform::Error* error);
  void post(const std::string& url, platform::Data body);
  void sendCloud(const char* query, const std::string& text);
  void handleMapServerReply(const platform::Data& reply);
  void handleHeadImage(const platform::Data& reply);
  void handleMicroBlogReply(const platform::Data& reply, bool answeredVerifyCode);
  // Ends the chain at its microblog step without the microblog when no post waits for it.
  bool finishWithoutMicroBlog();
  void completeAutoLogin(bool ok);
  // The delayed send of the microblog's verify code.
  void doneSendVerify();
  void storePasswordTicket();
  void loadPasswordTicket();

  std::string folder_;
  std::shared_ptr<platform::SecretStore> store_;
  GVConnectionPool& pool_;
  std::unique_ptr<loginsdk::QuvokSdk> sdk_;
  uint64_t uin_ = 0;
  std::string fullName_;
  std::shared_ptr<const platform::Image> faceImage_;
  std::string sessionID_, userID_;
  std::string waitingSessionID_, waitingUserID_;
  int staNetRequest_ = 0;
  CallBack callBack_;
  int stateLogin_ = 0;
  std::optional<std::string> pwdMd5_;
  platform::Data pwdSig_;
  platform::Data stData_, stDataBak_;
  std::string kxLoginErrorText_;
  std::function<void(bool)> autoLoginCompletionHandler_;
  std::string skey_;
  uint32_t kxType_ = kUnknownKxType;
  std::string verifyCode_;
  std::shared_ptr<platform::Timer> verifySend_;
  GVScopedRequester requester_{this, pool_};
};
