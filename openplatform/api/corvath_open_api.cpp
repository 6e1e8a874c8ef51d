/*
 * Sends the SDK's API calls along three routes and brings their answers back to the delegate. In
 * the script route a method calls JavaScript, which comes back through httpGet or httpPost;
 * localHttpCallback stores the answer and tells the script, which then calls a response entry that
 * reaches the delegate. Native CGI requests and the head-picture upload start an APIBase directly,
 * and the older forms use CorvathRequest. apiRequests_ and callbacks_ share the call number as
 * key, and the entries that end a call must remove what it left there. The object must be owned by
 * a shared_ptr, since callbacks hold it weakly.
 */
#include "openplatform/api/corvath_open_api.hpp"

#include "openplatform/api/open_platform_servers.hpp"
#include "openplatform/api/pz_data_report.hpp"
#include "openplatform/http/pz_open_sdk_error_util.hpp"
#include "openplatform/jsbridge/corvath_js_object.hpp"
#include "openplatform/jsbridge/corvath_js_values.hpp"
#include "openplatform/jsbridge/pzosdk_js_bridge.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/foundation/text.hpp"
#include "platform/graphics/image.hpp"

namespace {

// The ampersand entity comes last so that text is unescaped one level only: "&amp;lt;" becomes
// "&lt;". If it came first, the new "&lt;" would be turned into "<" by a later pass.
std::string htmlUnescape(std::string text) {
  static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, character] : kEntities) {
    size_t at = 0;
    while ((at = text.find(entity, at)) != std::string::npos) {
      text.replace(at, entity.size(), character);
      // Stepping over the inserted character keeps it out of the next search: "&amp;amp;" gives
      // "&amp;", not "&".
      at += character.size();
    }
  }
  return text;
}

std::string textOf(const platform::Value& value) { return value.isString() ? value.asString() : std::string(); }

}  // namespace

std::shared_ptr<PZOSDKJSBridge> CorvathOpenApi::bridge() const {
  return bridge_ ? bridge_ : PZOSDKJSBridge::shareInstance();
}

// Wraps a member function as an answer callback. The weak reference lets this object go away while
// a call is running; a late answer is then dropped.
APIBase::Selector CorvathOpenApi::selector(void (CorvathOpenApi::*method)(const APIResponse&)) {
  std::weak_ptr<CorvathOpenApi> weak = weak_from_this();
  return [weak, method](const APIResponse& response) {
    if (auto self = weak.lock()) (self.get()->*method)(response);
  };
}

// A session that no longer exists counts as not valid.
bool CorvathOpenApi::sessionAndOpenIdValid() const {
  auto session = session_.lock();
  return session && session->isSessionValid() && session->isOpenIdValid();
}

// Parameters are left in the bridge under the callback's name before the script runs, because
// jsCall itself is given only names; httpPost can read them back by that name. Parameters that are
// no dictionary are replaced by an empty one, and a call without parameters stores nothing.
bool CorvathOpenApi::scriptCall(const std::string& function, const std::string& category, const std::string& callback,
                                const std::optional<platform::Value>& params) {
  if (params) PZOSDKJSBridge::addUserDictionary(params->isDictionary() ? *params : platform::Value::dictionary(), callback);
  auto script = bridge();
  return script && script->jsCall(function, category, callback);
}

bool CorvathOpenApi::getUserInfo() {
  userGetUserInfo_ = true;
  return scriptCall("getUserInfo", "corvath.info", "getUserInfoResponse:");
}
bool CorvathOpenApi::getUserInfoNotShow() { return scriptCall("getUserInfo", "corvath.info", "getUserInfoNotShow"); }
bool CorvathOpenApi::getListAlbum() { return scriptCall("listAlbum", "corvath.marfo", "getListAlbumResponse:"); }
bool CorvathOpenApi::getListPhotoWithParams(const platform::Value& p) {
  return scriptCall("listPhotos", "corvath.marfo", "getListPhotoResponse:", p);
}
bool CorvathOpenApi::addShareWithParams(const platform::Value& p) {
  return scriptCall("addShare", "corvath.marfo", "addShareResponse:", p);
}
bool CorvathOpenApi::uploadPicWithParams(const platform::Value& p) {
  return scriptCall("uploadPicture", "corvath.marfo", "uploadPicResponse:", p);
}
bool CorvathOpenApi::addAlbumWithParams(const platform::Value& p) {
  return scriptCall("addAlbum", "corvath.marfo", "addAlbumResponse:", p);
}
bool CorvathOpenApi::addOneBlogWithParams(const platform::Value& p) {
  return scriptCall("sendBlog", "corvath.marfo", "addOneBlogResponse:", p);
}
bool CorvathOpenApi::checkPageFansWithParams(const platform::Value& p) {
  return scriptCall("checkFans", "corvath.fenlo", "checkPageFansResponse:", p);
}
bool CorvathOpenApi::addTopicWithParams(const platform::Value& p) {
  return scriptCall("sendVemmo", "corvath.marfo", "addTopicResponse:", p);
}
bool CorvathOpenApi::getVipInfo() { return scriptCall("getVipUserInfo", "corvath.info", "getVipInfoResponse:"); }
bool CorvathOpenApi::getVipRichInfo() {
  return scriptCall("getVipUserRichInfo", "corvath.info", "getVipRichInfoResponse:");
}
bool CorvathOpenApi::matchNickTips(const platform::Value& p) {
  return scriptCall("nickTips", "corvath.fenlo", "matchNickTipsResponse:", p);
}
bool CorvathOpenApi::getIntimateFriends(const platform::Value& p) {
  return scriptCall("atFriends", "corvath.fenlo", "getIntimateFriendsResponse:", p);
}
// The caller's key serves both as the callback name and as the name under which the parameters are
// stored.
bool CorvathOpenApi::sendAPIJS(const platform::Value& p, const std::string& key) {
  return scriptCall("jscall", "corvath.pub", key, p);
}

// Script entries.

std::shared_ptr<APIBase> CorvathOpenApi::startScriptRequest(const platform::Value& request, const std::string& method,
                                                            CorvathParams params) {
  // A full "url" wins over "path", which is appended to the API base. With neither, nothing is
  // started or recorded and the result is null.
  std::string url = textOf(request["url"]);
  if (url.empty() && request["path"].isString()) url = openPlatformApiBase() + request["path"].asString();
  if (url.empty()) return nullptr;
  // Both spellings of the token are accepted; "accesstoken" is taken first if it holds text.
  const platform::Value& token = request["accesstoken"].isString() ? request["accesstoken"] : request["access_token"];
  auto api = APIBase::create(selector(&CorvathOpenApi::localHttpCallback), method);
  api->setFacade(weak_from_this());
  // Both maps are filled before the call is opened, so localHttpCallback finds the script's
  // callback id however early the answer comes.
  const std::string key = std::to_string(api->seq());
  apiRequests_[key] = api;
  callbacks_[key] = textOf(request["callback"]);
  // A field that is no text is passed on as absent, which keeps it distinct from an empty string.
  auto optionalText = [](const platform::Value& v) { return v.isString() ? std::optional<std::string>(v.asString()) : std::nullopt; };
  api->openUrl(url, optionalText(token), optionalText(request["openid"]), optionalText(request["appid"]),
               std::move(params));
  return api;
}

void CorvathOpenApi::httpGet(const platform::Value& request) {
  startScriptRequest(request, "GET", CorvathParams::fromValue(request["params"]));
}

// Unlike httpGet, whose parameters travel inside the request, this takes the body from the
// dictionary that scriptCall left in the bridge, under "key" or, without it, under the callback
// name.
void CorvathOpenApi::httpPost(const platform::Value& request) {
  const std::string key = request["key"].isString() ? request["key"].asString() : textOf(request["callback"]);
  startScriptRequest(request, "POST", CorvathParams::fromValue(PZOSDKJSBridge::getUserDictionary(key)));
}

// Removing the callback id first means a second answer with the same number is ignored. The
// APIBase stays in apiRequests_ until the script calls one of the response entries, which drop it.
void CorvathOpenApi::localHttpCallback(const APIResponse& response) {
  const std::string key = std::to_string(response.seq);
  const auto it = callbacks_.find(key);
  if (it == callbacks_.end()) return;
  const std::string id = it->second;
  callbacks_.erase(it);
  // The answer must be stored before the script is told: the script receives only the id and
  // returns with it to fetch the answer through storedResponse.
  PZOSDKJSBridge::addResponseDictionary(response.archive(), id);
  if (auto script = bridge()) {
    // The id is placed between single quotes in script source, so a quote inside it has to be
    // escaped or it would end the string early.
    const std::string escaped = corvath_js::escapeScriptString(id);
    script->evaluateJavascript(platform::stringWithFormat("corvath.result.httpResponse('%@', '%@')", {escaped, escaped}));
  }
}

// Finds the answer that localHttpCallback archived. The lookup uses "key" and falls back to
// "callback"; the result is empty when nothing is stored there.
std::optional<APIResponse> CorvathOpenApi::storedResponse(const platform::Value& request) {
  const std::string key = request["key"].isString() ? request["key"].asString() : textOf(request["callback"]);
  const platform::Value stored = PZOSDKJSBridge::getResponseDictionary(key);
  if (!stored.isDictionary()) return std::nullopt;
  return APIResponse::unarchive(stored);
}

// Removes the running call only. In the script route localHttpCallback has already taken the
// callback id out of callbacks_.
void CorvathOpenApi::dropRequest(int32_t seq) { apiRequests_.erase(std::to_string(seq)); }

// The call is dropped even if the delegate is gone or does not know the callback name; the answer
// then goes nowhere.
void CorvathOpenApi::httpJsResponseCallback(const platform::Value& request) {
  auto response = storedResponse(request);
  if (!response) return;
  dropRequest(response->seq);
  const std::string callback = textOf(request["callback"]);
  if (auto delegate = delegate_.lock(); delegate && delegate->respondsToSelector(callback)) {
    delegate->performSelector(callback, *response);
  }
}

void CorvathOpenApi::httpJsResponseCallbackType2(const platform::Value& request) {
  auto response = storedResponse(request);
  if (!response) return;
  dropRequest(response->seq);
  const std::string callback = textOf(request["callback"]);
  if (auto delegate = delegate_.lock(); delegate && delegate->respondsToSelector(callback)) {
    // Only an answer whose transport succeeded goes through the conversion; one that already
    // carries an error code reaches the delegate as it is. This is the step that sets this entry
    // apart from httpJsResponseCallback.
    if (response->retCode == 0) PZOpenSDKErrorUtil::apiResponseConvert(*response);
    delegate->performSelector(callback, *response);
  }
}

// The delegate method is fixed here, not chosen by the request. The returned text is "shibai" only
// when no stored answer is found; a delegate that does not respond still gives "chenggong".
std::string CorvathOpenApi::httpJsResponseCallbackType3(const platform::Value& request) {
  auto response = storedResponse(request);
  if (!response) return "shibai";
  response->userData = PZOSDKJSBridge::getUserDictionary("onCGIRequestDidResponse:");
  dropRequest(response->seq);
  if (auto delegate = delegate_.lock(); delegate && delegate->respondsToSelector("cgiRequest:didResponse:")) {
    if (response->retCode == 0) PZOpenSDKErrorUtil::apiResponseConvert(*response);
    delegate->performSelector("cgiRequest:didResponse:", *response);
  }
  return "chenggong";
}

// A failed answer or one without a text nickname keeps the earlier name. The name is unescaped
// here, once, so the readers of userNick_ get plain characters.
void CorvathOpenApi::takeNickname(const APIResponse& response) {
  const platform::Value& nickname = response.jsonResponse["nickname"];
  if (response.retCode == 0 && nickname.isString()) userNick_ = htmlUnescape(nickname.asString());
}

void CorvathOpenApi::httpJsResponseCallbackUserInfo(const platform::Value& request) {
  auto response = storedResponse(request);
  if (!response) return;
  dropRequest(response->seq);
  auto script = bridge();
  // The script's flag decides who hears the answer: "true" means the app asked for the user info
  // and its delegate gets it, otherwise only the head-picture screen is given the name. The
  // nickname is remembered either way.
  const bool wanted = script && script->JSuserGetUserInfo() == "true";
  const std::string before = userNick_;
  takeNickname(*response);
  if (wanted) {
    if (auto delegate = delegate_.lock(); delegate && delegate->respondsToSelector("getUserInfoResponse:")) {
      delegate->performSelector("getUserInfoResponse:", *response);
    }
    return;
  }
  // Besides any non-empty name, this also passes on a name that has just become empty: "A" to ""
  // is sent, "" to "" is not.
  if (userNick_ != before || !userNick_.empty()) {
    if (auto session = session_.lock()) session->setHeadImageViewData(platform::Value::dictionary({{"nick", userNick_}}));
  }
}

std::string CorvathOpenApi::httpJsResponseNotShowCallbackUserInfo(const platform::Value& request) {
  auto response = storedResponse(request);
  if (!response) return "";
  getUserInfoNotUserResponse(*response);
  return "字符串";
}

// Serves the quiet request made for the head-picture screen: it updates the name and the screen
// and does not call the delegate.
void CorvathOpenApi::getUserInfoNotUserResponse(const APIResponse& response) {
  dropRequest(response.seq);
  takeNickname(response);
  if (!userNick_.empty()) {
    if (auto session = session_.lock()) session->setHeadImageViewData(platform::Value::dictionary({{"nick", userNick_}}));
  }
}

void CorvathOpenApi::addScriptMethods(CorvathJSObject& oauth) {
  std::weak_ptr<CorvathOpenApi> weak = weak_from_this();
  // Registers one entry taking a single dictionary. The script object may outlive this one, so the
  // target is held weakly; if it is gone, or the script passed no argument, the entry returns an
  // empty value without running its body.
  auto entry = [&](const char* selector, const char* name, int returnType,
                   std::function<platform::Value(CorvathOpenApi&, const platform::Value&)> body) {
    oauth.transformNativeMethod(selector, name, returnType, {CorvathJSTypeDictionary},
                                [weak, body](const std::vector<platform::Value>& arguments) -> platform::Value {
                                  auto self = weak.lock();
                                  if (!self || arguments.empty()) return {};
                                  return body(*self, arguments[0]);
                                });
  };
  entry("httpGet:", "httpGet", CorvathJSTypeVoid, [](CorvathOpenApi& api, const platform::Value& v) {
    api.httpGet(v);
    return platform::Value();
  });
  entry("httpPost:", "httpPost", CorvathJSTypeVoid, [](CorvathOpenApi& api, const platform::Value& v) {
    api.httpPost(v);
    return platform::Value();
  });
  entry("httpJsResponseCallback:", "httpJsResponseCallback", CorvathJSTypeVoid,
        [](CorvathOpenApi& api, const platform::Value& v) {
          api.httpJsResponseCallback(v);
          return platform::Value();
        });
  entry("httpJsResponseCallbackType2:", "httpJsResponseCallbackType2", CorvathJSTypeVoid,
        [](CorvathOpenApi& api, const platform::Value& v) {
          api.httpJsResponseCallbackType2(v);
          return platform::Value();
        });
  entry("httpJsResponseCallbackType3:", "httpJsResponseCallbackType3", CorvathJSTypeVoid,
        [](CorvathOpenApi& api, const platform::Value& v) { return platform::Value(api.httpJsResponseCallbackType3(v)); });
  entry("httpJsResponseCallbackUserInfo:", "httpJsResponseCallbackUserInfo", CorvathJSTypeVoid,
        [](CorvathOpenApi& api, const platform::Value& v) {
          api.httpJsResponseCallbackUserInfo(v);
          return platform::Value();
        });
  entry("httpJsResponseNotShowCallbackUserInfo:", "httpJsResponseNotShowCallbackUserInfo", CorvathJSTypeVoid,
        [](CorvathOpenApi& api, const platform::Value& v) {
          return platform::Value(api.httpJsResponseNotShowCallbackUserInfo(v));
        });
  entry("sendStoryImple:", "sendStoryImple", CorvathJSTypeString,
        [](CorvathOpenApi& api, const platform::Value& v) { return platform::Value(api.sendStoryImple(v)); });
}

// Native CGI requests.

std::shared_ptr<PZAPIRequest> CorvathOpenApi::cgiRequestWithURL(const std::string& url, const std::string& method,
                                                                 const CorvathParams& params,
                                                                 std::weak_ptr<PZAPIRequestDelegate> callback) {
  // The parameters are merged before sending because sendAPIRequest reads them from the request. A
  // refused request is not returned, so null means nothing was started.
  auto request = std::make_shared<PZAPIRequest>(url, method);
  request->params().merge(params);
  return sendAPIRequest(request, std::move(callback)) ? request : nullptr;
}

bool CorvathOpenApi::sendAPIRequest(const std::shared_ptr<PZAPIRequest>& request,
                                    std::weak_ptr<PZAPIRequestDelegate> callback) {
  // The session is locked before it is checked, so it stays alive for the token and ids read
  // further down, and a passed check also shows that the pointer is not null.
  auto session = session_.lock();
  if (!request || !sessionAndOpenIdValid() || !request->tryLoad()) return false;
  std::string method = request->method();
  // The method is compared and sent in upper case, so "post" works like "POST"; anything but GET
  // and POST is refused. The cast matters because toupper is undefined for negative char values.
  for (char& c : method) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (request->apiURL().empty() || (method != "GET" && method != "POST")) return false;
  auto api = APIBase::create(selector(&CorvathOpenApi::onCGIRequestDidResponse), method, request->paramUserData());
  api->setFacade(weak_from_this());
  api->openUrl(request->apiURL(), session->accessToken(), session->openId(), session->appId(), request->params());
  // Attached only after the start, which cancels an attached request.
  api->setCgiRequest(request);
  // The call number as text becomes the request's key, the same one that cancelWithRequestKey and
  // deleteAPIRequestBySeq expect.
  const std::string key = std::to_string(api->seq());
  apiRequests_[key] = api;
  request->setRequestKey(key);
  request->setCorvathOAuth(weak_from_this());
  request->setCallback(std::move(callback));
  return true;
}

void CorvathOpenApi::onCGIRequestDidResponse(const APIResponse& answer) {
  // Works on a copy, since the conversion changes the answer and the parameter is const.
  APIResponse response = answer;
  if (response.retCode == 0) PZOpenSDKErrorUtil::apiResponseConvert(response);
  const std::string key = std::to_string(response.seq);
  const auto it = apiRequests_.find(key);
  if (it == apiRequests_.end()) return;
  // This extra reference keeps the call alive through the callback, which may cancel the request
  // and so erase its map entry.
  auto api = it->second;
  if (auto cgi = api->cgiRequest()) cgi->apiBaseDidResponse(api.get(), std::move(response));
  // Erased by key and not through the iterator, which the callback may have made invalid. If the
  // entry is already gone this does nothing.
  deleteAPIRequestBySeq(key);
}

void CorvathOpenApi::cancelWithRequestKey(const std::string& key) {
  const auto it = apiRequests_.find(key);
  if (it != apiRequests_.end()) {
    auto api = it->second;
    // The target and delegate are cleared before cancelling so that the cancelled call has nobody
    // left to report to.
    api->clearTarget();
    api->setDelegate({});
    api->cancel();
  }
  deleteAPIRequestBySeq(key);
}

// Cancels just the first match. Keys are ordered as text, so call "10" is looked at before call
// "9".
bool CorvathOpenApi::cancel(const platform::Value& userData) {
  for (const auto& [key, api] : apiRequests_) {
    if (api->userData() != userData) continue;
    // The key is copied because the original lives in the map entry that is about to be erased,
    // and deleteAPIRequestBySeq still uses its argument after that. The loop has to end here too,
    // as its iterator is no longer valid.
    cancelWithRequestKey(std::string(key));
    return true;
  }
  return false;
}

void CorvathOpenApi::deleteAPIRequestBySeq(const std::string& key) {
  const auto it = apiRequests_.find(key);
  if (it == apiRequests_.end()) return;
  // The request is detached while the map still holds its call; afterwards it no longer refers to
  // this object for a call that has ended.
  if (auto cgi = it->second->cgiRequest()) cgi->detachFromFacade();
  apiRequests_.erase(it);
  callbacks_.erase(key);
}

bool CorvathOpenApi::corvathNeedPerformIncrAuth(const std::vector<std::string>& permissions) {
  auto session = session_.lock();
  return session && session->corvathNeedPerformIncrAuth(permissions);
}

// The older request forms.

std::shared_ptr<CorvathRequest> CorvathOpenApi::openUrl(const std::string& url, CorvathParams params,
                                                        const std::string& httpMethod,
                                                        std::weak_ptr<CorvathRequestDelegate> delegate) {
  auto session = session_.lock();
  // The session's fields are added only as far as they are valid, and the request goes out even
  // without a session. The older requests therefore do not need a signed-in user, unlike
  // sendAPIRequest.
  params.set("format", std::string("json"));
  if (session) {
    params.set("oauth_consumer_key", session->appId());
    if (session->isSessionValid()) params.set("access_token", session->accessToken());
    if (session->isOpenIdValid()) params.set("openid", session->openId());
  }
  // Only the latest request is held here; a new call replaces the earlier one, and none of them
  // appear in apiRequests_, so cancel does not reach them.
  request_ = CorvathRequest::getRequestWithParams(params, httpMethod, std::move(delegate), url);
  request_->connect();
  return request_;
}

std::shared_ptr<CorvathRequest> CorvathOpenApi::requestWithParams(CorvathParams params,
                                                                  std::weak_ptr<CorvathRequestDelegate> delegate) {
  const std::string* method = params.text("method");
  if (!method) return nullptr;
  // The name is copied before the parameter is removed, since the pointer refers into params. It
  // is removed because it becomes part of the URL; without one no request is made.
  const std::string name = *method;
  params.remove("method");
  return requestWithMethodName(name, std::move(params), "GET", std::move(delegate));
}

std::shared_ptr<CorvathRequest> CorvathOpenApi::requestWithMethodName(const std::string& methodName,
                                                                      CorvathParams params,
                                                                      const std::string& httpMethod,
                                                                      std::weak_ptr<CorvathRequestDelegate> delegate) {
  return openUrl(openPlatformApiBase() + methodName, std::move(params), httpMethod, std::move(delegate));
}

// Differs from requestWithMethodName in its base address: the path is appended to the sign-in
// base, not to the API base.
std::shared_ptr<CorvathRequest> CorvathOpenApi::requestWithGraphPath(const std::string& graphPath, CorvathParams params,
                                                                     const std::string& httpMethod,
                                                                     std::weak_ptr<CorvathRequestDelegate> delegate) {
  return openUrl(openPlatformSignInBase() + graphPath, std::move(params), httpMethod, std::move(delegate));
}

// Head picture.

bool CorvathOpenApi::setUserHeadpic(std::shared_ptr<const platform::Image> picture, const std::string& fileName) {
  auto session = session_.lock();
  if (!sessionAndOpenIdValid()) return false;
  // The product is formed in 64 bits so that huge pictures cannot overflow it. 3264 * 2448 =
  // 7990272 is still accepted, while 4000 * 3000 = 12000000 is refused. A missing picture gets the
  // same error.
  if (!picture || int64_t(picture->pixelWidth()) * picture->pixelHeight() > kMaximumHeadPicturePixels) {
    APIResponse response;
    response.retCode = 1;
    response.errorMsg = "设置头像图片过大, 需要小于(3264 * 2448)";
    response.detailRetCode = PZOpenSDKErrorHeadPictureTooLarge;
    if (auto delegate = delegate_.lock(); delegate && delegate->respondsToSelector("setUserHeadpicResponse:")) {
      delegate->performSelector("setUserHeadpicResponse:", response);
    }
    // The refusal has been reported through the delegate, so the call counts as handled; false is
    // kept for a missing or invalid session.
    return true;
  }
  // The screen does not wait for the name: it opens at once with an empty one, and
  // getUserInfoNotUserResponse supplies it when the answer arrives.
  if (userNick_.empty()) {
    userGetUserInfo_ = false;
    getUserInfoNotShow();
  }
  session->popSetHeadImageView(picture, fileName, userNick_);
  return true;
}

// Returns the number of the started upload, or -1 when there is no picture, no session or no
// encoded data and so nothing is sent.
int32_t CorvathOpenApi::didFinishedSetUserLocalPic(std::shared_ptr<const platform::Image> image,
                                                   const std::string& fileName) {
  auto session = session_.lock();
  if (!image || !session) return -1;
  auto png = image->pngData();
  if (!png || png->empty()) return -1;
  platform::Data bytes = std::move(*png);
  // PNG is kept up to and including 102400 bytes; a larger one is encoded again as JPEG at quality
  // 0.5 to shorten the upload.
  if (bytes.size() > kMaximumPNGBytes) {
    auto jpeg = image->jpegData(0.5);
    if (!jpeg || jpeg->empty()) return -1;
    bytes = std::move(*jpeg);
  }
  CorvathParams params;
  params.set("picture", std::move(bytes));
  params.set("filename", fileName.empty() ? std::string("kxPic") : fileName);
  // This object is also passed as the call's delegate, which brings the upload progress to
  // apiBaseDidSendBodyData.
  auto api = APIBase::create(selector(&CorvathOpenApi::setUserHeadpicResponse), "POST", {}, weak_from_this());
  api->setFacade(weak_from_this());
  apiRequests_[std::to_string(api->seq())] = api;
  PZDataReport::brqReportApi("user/set_user_face");
  api->openUrl(openPlatformApiBase() + "user/set_user_face", session->accessToken(), session->openId(),
               session->appId(), std::move(params));
  return api->seq();
}

void CorvathOpenApi::setUserHeadpicResponse(const APIResponse& answer) {
  APIResponse response = answer;
  dropRequest(response.seq);
  // The head-picture screen gets the answer as it came, before the conversion below; the delegate
  // gets the converted one.
  if (auto session = session_.lock()) session->setHeadImageViewResponse(response);
  if (auto delegate = delegate_.lock(); delegate && delegate->respondsToSelector("setUserHeadpicResponse:")) {
    if (response.retCode == 0) PZOpenSDKErrorUtil::apiResponseConvert(response);
    delegate->performSelector("setUserHeadpicResponse:", response);
  }
}

void CorvathOpenApi::apiBaseDidSendBodyData(APIBase& api, int64_t bytesWritten, int64_t totalBytesWritten,
                                            int64_t totalBytesExpectedToWrite) {
  // Progress is passed on directly, without asking respondsToSelector, because the delegate
  // interface has an empty default for it.
  if (auto delegate = delegate_.lock()) {
    delegate->didSendBodyData(bytesWritten, totalBytesWritten, totalBytesExpectedToWrite, api.userData());
  }
}
