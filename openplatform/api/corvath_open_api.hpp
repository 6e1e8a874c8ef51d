#pragma once
// The open API calls of the SDK facade: the script-driven API methods and the script entries that
// serve them (httpGet, httpPost and the callback entries), the generic CGI request, the older
// request forms, the head-picture upload and the publishing requests (story, invitation,
// challenge, gift) either through the SDK's local page or as a command to the social-space app.
//
// The facade owns one of these and forwards its calls; what this needs of the facade (the
// session, the app id, the social-space app's level, the windows and the app commands) comes
// through CorvathApiSession, and every answer goes to the facade's session delegate through
// CorvathApiDelegate by its callback name ("getUserInfoResponse:"). Running calls are kept by
// their call number (as decimal text) until answered or cancelled.
//
// Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "openplatform/api/pz_api_request.hpp"
#include "openplatform/http/api_base.hpp"
#include "openplatform/http/corvath_request.hpp"
#include "platform/foundation/value.hpp"

class CorvathJSObject;
class PZOSDKJSBridge;

namespace platform {
class Image;
}

// What the open API calls need of the facade.
class CorvathApiSession {
 public:
  virtual ~CorvathApiSession() = default;
  virtual bool isSessionValid() const = 0;
  virtual bool isOpenIdValid() const = 0;
  virtual std::string accessToken() const = 0;
  virtual std::string openId() const = 0;
  virtual std::string appId() const = 0;
  // The installed social-space app's level (0 when there is none).
  virtual int marfoVersion() const = 0;
  // The signing digest sent as "encrytoken" with the local pages.
  virtual std::string encryToken() const = 0;
  // Incremental authorisation: true lets the withheld answer through.
  virtual bool corvathNeedPerformIncrAuth(const std::vector<std::string>& permissions) { return false; }
  // The app commands to the social-space app (command 1 is the story share).
  virtual void shareWithMarfo(const platform::Value& params) = 0;
  virtual void sendCommandToMarfo(const std::string& command, const platform::Value& params) = 0;
  // The story window with a local page; its navigations come back to handleLocalPageNavigation.
  virtual void popStoryWindow(const std::string& url, const std::string& title) = 0;
  virtual void closeStoryWindow() = 0;
  virtual void showAlert(const std::string& title, const std::string& message, const std::string& button) = 0;
  // The head-picture screen with the chosen picture; its choice comes back to
  // didFinishedSetUserLocalPic, its answer goes to setViewControllerResponse.
  virtual void popSetHeadImageView(std::shared_ptr<const platform::Image> image, const std::string& fileName,
                                   const std::string& userNick) = 0;
  virtual void setHeadImageViewData(const platform::Value& data) {}
  virtual void setHeadImageViewResponse(const APIResponse& response) {}
};

// The facade's session delegate, asked by callback name before each callback.
class CorvathApiDelegate {
 public:
  virtual ~CorvathApiDelegate() = default;
  virtual bool respondsToSelector(const std::string& selector) const = 0;
  virtual void performSelector(const std::string& selector, const APIResponse& response) {}
  // "responseDidReceived:forMessage:" carries a message beside the answer.
  virtual void responseDidReceivedForMessage(const APIResponse& response, const std::string& message) {}
  virtual void didSendBodyData(int64_t bytesWritten, int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite,
                               const platform::Value& userData) {}
};

class CorvathOpenApi : public APIBaseFacade,
                       public APIBaseDelegate,
                       public PZAPIRequestFacade,
                       public std::enable_shared_from_this<CorvathOpenApi> {
 public:
  static constexpr int64_t kMaximumHeadPicturePixels = 7990272;  // 3264 × 2448
  static constexpr size_t kMaximumPNGBytes = 102400;

  CorvathOpenApi(std::weak_ptr<CorvathApiSession> session, std::weak_ptr<CorvathApiDelegate> delegate)
      : session_(std::move(session)), delegate_(std::move(delegate)) {}

  // The script's bridge; the shared one unless a test sets its own.
  void setBridge(std::shared_ptr<PZOSDKJSBridge> bridge) { bridge_ = std::move(bridge); }
  // Adds the script entries of the object "oauth" (httpGet, httpPost, the callback entries and
  // sendStoryImple) with this as their target.
  void addScriptMethods(CorvathJSObject& oauth);

  // Script-driven API methods: true when the script accepted the call.
  bool getUserInfo();
  bool getUserInfoNotShow();
  bool getListAlbum();
  bool getListPhotoWithParams(const platform::Value& params);
  bool addShareWithParams(const platform::Value& params);
  bool uploadPicWithParams(const platform::Value& params);
  bool addAlbumWithParams(const platform::Value& params);
  bool addOneBlogWithParams(const platform::Value& params);
  bool checkPageFansWithParams(const platform::Value& params);
  bool addTopicWithParams(const platform::Value& params);
  bool getVipInfo();
  bool getVipRichInfo();
  bool matchNickTips(const platform::Value& params);
  bool getIntimateFriends(const platform::Value& params);
  bool sendAPIJS(const platform::Value& params, const std::string& key);

  // Script entries.
  void httpGet(const platform::Value& request);
  void httpPost(const platform::Value& request);
  void httpJsResponseCallback(const platform::Value& request);
  void httpJsResponseCallbackType2(const platform::Value& request);
  std::string httpJsResponseCallbackType3(const platform::Value& request);
  void httpJsResponseCallbackUserInfo(const platform::Value& request);
  std::string httpJsResponseNotShowCallbackUserInfo(const platform::Value& request);
  void localHttpCallback(const APIResponse& response);

  // Native CGI requests.
  std::shared_ptr<PZAPIRequest> cgiRequestWithURL(const std::string& url, const std::string& method,
                                                  const CorvathParams& params,
                                                  std::weak_ptr<PZAPIRequestDelegate> callback);
  bool sendAPIRequest(const std::shared_ptr<PZAPIRequest>& request, std::weak_ptr<PZAPIRequestDelegate> callback);
  void onCGIRequestDidResponse(const APIResponse& answer);
  void cancelWithRequestKey(const std::string& key) override;
  void deleteAPIRequestBySeq(const std::string& key) override;
  bool corvathNeedPerformIncrAuth(const std::vector<std::string>& permissions) override;

  // The older request forms (the caller's delegate hears the request directly).
  std::shared_ptr<CorvathRequest> openUrl(const std::string& url, CorvathParams params, const std::string& httpMethod,
                                          std::weak_ptr<CorvathRequestDelegate> delegate);
  std::shared_ptr<CorvathRequest> requestWithParams(CorvathParams params, std::weak_ptr<CorvathRequestDelegate> delegate);
  std::shared_ptr<CorvathRequest> requestWithMethodName(const std::string& methodName, CorvathParams params,
                                                        const std::string& httpMethod,
                                                        std::weak_ptr<CorvathRequestDelegate> delegate);
  std::shared_ptr<CorvathRequest> requestWithGraphPath(const std::string& graphPath, CorvathParams params,
                                                       const std::string& httpMethod,
                                                       std::weak_ptr<CorvathRequestDelegate> delegate);

  // Head picture.
  bool setUserHeadpic(std::shared_ptr<const platform::Image> picture, const std::string& fileName);
  int32_t didFinishedSetUserLocalPic(std::shared_ptr<const platform::Image> image, const std::string& fileName);
  void setUserHeadpicResponse(const APIResponse& answer);
  void getUserInfoNotUserResponse(const APIResponse& response);
  const std::string& userNick() const { return userNick_; }

  // Publishing.
  bool sendStory(const platform::Value& params, const std::optional<platform::Value>& friendList);
  std::string sendStoryImple(const platform::Value& request);
  bool checkSendStoryParam(const platform::Value& params, const platform::Value& friends);
  bool sendAppInvitation(const std::string& description, const std::string& imageURL, const std::string& source);
  bool sendChallenge(const std::string& receiver, const std::string& type, const std::string& imageURL,
                     const std::string& message, const std::string& source);
  bool sendGiftRequest(const std::string& receiver, const std::string& exclude, const std::string& specified, bool only,
                       const std::string& type, const std::string& title, const std::string& message,
                       const std::string& imageURL, const std::string& source);
  // A navigation of the story window: true to load it. The result of a local page comes back
  // through the app's own scheme ("corvath<appid>://<request>/<success|cancel|fail>?…").
  bool handleLocalPageNavigation(const std::string& url);

  // APIBaseDelegate: upload progress of the head picture.
  void apiBaseDidSendBodyData(APIBase& api, int64_t bytesWritten, int64_t totalBytesWritten,
                              int64_t totalBytesExpectedToWrite) override;
  void apiBaseDidWriteData(APIBase&, int64_t, int64_t, int64_t) override {}

  size_t runningRequests() const { return apiRequests_.size(); }
  // Cancels the running call whose user data is `userData` and forgets it; false when none is.
  bool cancel(const platform::Value& userData);

 private:
  bool scriptCall(const std::string& function, const std::string& category, const std::string& callback,
                  const std::optional<platform::Value>& params = std::nullopt);
  std::shared_ptr<PZOSDKJSBridge> bridge() const;
  std::shared_ptr<APIBase> startScriptRequest(const platform::Value& request, const std::string& method,
                                              CorvathParams params);
  std::optional<APIResponse> storedResponse(const platform::Value& request);
  void dropRequest(int32_t seq);
  void takeNickname(const APIResponse& response);
  bool openLocalPage(const platform::Value& params, const std::string& title);
  bool sessionAndOpenIdValid() const;
  APIBase::Selector selector(void (CorvathOpenApi::*method)(const APIResponse&));

  std::weak_ptr<CorvathApiSession> session_;
  std::weak_ptr<CorvathApiDelegate> delegate_;
  std::shared_ptr<PZOSDKJSBridge> bridge_;
  std::map<std::string, std::shared_ptr<APIBase>> apiRequests_;
  std::map<std::string, std::string> callbacks_;
  std::shared_ptr<CorvathRequest> request_;
  std::string userNick_;
  bool userGetUserInfo_ = true;
};
