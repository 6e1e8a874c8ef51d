/*
 * Sends shares through the messaging app's SDK and runs the sign-in as a chain of network
 * requests. Each request leaves through send under a command code; connectionItemDidFinish picks
 * the handler by that code, and the handler stores its result and may submit the next step. The
 * order matters because later requests read what earlier handlers stored: first the code, then the
 * tokens and open id, then the picture's address. pendingLoginState_ ties an answer to its
 * sign-in, and isLoginningMapServer_ keeps two map-server sign-ins from overlapping.
 */
#include "share/dunami_sdk_manager.hpp"

#include <cstdlib>

#include "core/answer_limits.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/graphics/image.hpp"
#include "platform/security/secure_random.hpp"
#include "platform/ui/alert_view.hpp"

using namespace platform;

namespace {

// Built on first use, so it can be set whatever the order of static initialisation. While it is
// empty, the map-server sign-in adds no parameters.
std::function<std::string()>& commonQueryParameters() {
  static NeverDestroyed<std::function<std::string()>> parameters;
  return *parameters;
}

std::string appSecret() { return Settings::shared().string(GVDunamiAppSecretSettingKey); }

// Each value is escaped on its own, so an "&" or "=" inside it cannot begin another parameter.
std::string escaped(std::string_view text) { return escapeURLArgument(text); }

// A fresh state for one sign-in: the fixed prefix and 16 random hexadecimal digits.
std::optional<std::string> freshLoginState() {
  uint8_t bytes[8];
  if (!secureRandomBytes(bytes)) return std::nullopt;
  std::string state(DunamiSDKManager::kLoginStatePrefix);
  for (uint8_t byte : bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // The high half goes first: the byte 0x3f adds "3f", so 8 bytes give 16 digits.
    state += kDigits[byte >> 4];
    state += kDigits[byte & 15];
  }
  return state;
}

}  // namespace

const std::shared_ptr<DunamiSDKManager>& DunamiSDKManager::sharedManager() {
  static NeverDestroyed<std::shared_ptr<DunamiSDKManager>> instance(create());
  return *instance;
}

// The start-up steps stay out of the constructor because forceUpdatePeloryInfo may reach send,
// whose shared_from_this works only once a shared_ptr owns the manager. Both loads come before it,
// as it chooses its request from the loaded session and tokens.
std::shared_ptr<DunamiSDKManager> DunamiSDKManager::create(std::shared_ptr<SecretStore> store, GVConnectionPool& pool) {
  auto manager = std::make_shared<DunamiSDKManager>(std::move(store), pool);
  manager->registerAPI();
  manager->peloryUserInfo_->loadKXSessionID();
  manager->peloryUserInfo_->loadPeloryInfo();
  manager->forceUpdatePeloryInfo();
  return manager;
}

DunamiSDKManager::DunamiSDKManager(std::shared_ptr<SecretStore> store, GVConnectionPool& pool)
    : peloryUserInfo_(std::make_shared<GVPeloryUserInfo>(std::move(store))), pool_(pool) {}

void DunamiSDKManager::setCommonQueryParameters(std::function<std::string()> parameters) {
  commonQueryParameters() = std::move(parameters);
}

std::string DunamiSDKManager::appId() {
  return Settings::shared().string(GVDunamiAppIdSettingKey, GVDunamiDefaultAppId);
}

bool DunamiSDKManager::registerAPI() {
  apiRegisterOK_ = HJApi::registerApp(appId());
  return apiRegisterOK_;
}

bool DunamiSDKManager::isAvailable() {
  // A failed registration is tried again on each call, so a failure at start is not final.
  if (!apiRegisterOK_ && !registerAPI()) return false;
  return HJApi::isHJAppInstalled() && HJApi::isHJAppSupportApi();
}

bool DunamiSDKManager::isTimelineSendingAvailable() {
  // strtod reads the leading number only: "1.2.3" counts as 1.2 and passes, "1.0" does not, and an
  // empty version reads as 0.
  return isAvailable() && std::strtod(HJApi::getApiVersion().c_str(), nullptr) >= 1.1;
}

bool DunamiSDKManager::sendToSessionTitle(const std::optional<std::string>& title,
                                          const std::optional<std::string>& description,
                                          const std::shared_ptr<const Image>& thumbImage,
                                          const std::optional<std::string>& wapURL) {
  return sendToScene(GVDunamiChannelSession, title, description, thumbImage, wapURL);
}

bool DunamiSDKManager::sendToTimelineTitle(const std::optional<std::string>& title,
                                           const std::shared_ptr<const Image>& thumbImage,
                                           const std::optional<std::string>& wapURL) {
  return sendToScene(GVDunamiChannelTimeline, title, wapURL, thumbImage, wapURL);
}

// The presence of wapURL alone decides the kind of message, so even an empty string makes a web
// page. Without it a plain text goes out that carries only the description; title and picture are
// dropped.
bool DunamiSDKManager::sendToScene(int scene, const std::optional<std::string>& title,
                                   const std::optional<std::string>& description,
                                   const std::shared_ptr<const Image>& thumbImage,
                                   const std::optional<std::string>& wapURL) {
  auto request = std::make_shared<SendMessageToHJReq>();
  if (wapURL) {
    auto message = HJMediaMessage::message();
    message->title = title;
    message->description = description;
    message->setThumbImage(thumbImage);
    auto page = HJWebpageObject::object();
    page->webpageUrl = wapURL;
    message->mediaObject = page;
    request->bText = false;
    request->message = message;
  } else {
    request->bText = true;
    request->text = description;
  }
  request->scene = scene;
  return HJApi::sendReq(request);
}

bool DunamiSDKManager::handleURL(std::string_view url) { return HJApi::handleOpenURL(url, this); }

void DunamiSDKManager::onResp(const std::shared_ptr<BaseResp>& response) {
  auto auth = std::dynamic_pointer_cast<SendAuthResp>(response);
  if (!auth) {
    // Posted for failed sends too; observers must read errCode to tell the outcome.
    NotificationCenter::defaultCenter().post(GVDunamiDidFinishSendingNotification, {},
                                             Value::dictionary({{"errCode", response->errCode}}));
    return;
  }
  // Only the answer to the sign-in that waits, and only once.
  if (pendingLoginState_.empty() || auth->state.value_or("") != pendingLoginState_) return;
  // Cleared before the delegate is told: a delegate that starts a new sign-in from its callback
  // would otherwise have the new state wiped here.
  pendingLoginState_.clear();
  if (auth->errCode != 0 || !auth->code || auth->code->empty()) {
    notify(PeloryLoginStateFailed);
    return;
  }
  peloryUserInfo_->authCode = *auth->code;
  notify(PeloryLoginStateCodeReceived);
  submitAccessTokenNetRequest();
}

bool DunamiSDKManager::loginPelory() {
  assertMainThread("DunamiSDKManager::loginPelory");
  auto state = freshLoginState();
  if (!state) return false;
  auto request = std::make_shared<SendAuthReq>();
  request->scope = std::string(kLoginScope);
  request->state = *state;
  if (!HJApi::sendReq(request)) return false;
  // Kept only once the request is out, so a failed attempt leaves an earlier waiting sign-in
  // intact. A successful one replaces the earlier state, whose answer onResp then drops.
  pendingLoginState_ = *state;
  return true;
}

void DunamiSDKManager::logoutPelory() {
  assertMainThread("DunamiSDKManager::logoutPelory");
  // An answer still on its way would store a sign-in the user just left.
  requester_.cancelAll();
  pendingLoginState_.clear();
  peloryUserInfo_->resetPeloryInfo();
  peloryUserInfo_->resetKXInfo();
  // A cancelled map-server request no longer reaches the handlers that clear this flag; left set,
  // it would block the next sign-in there.
  isLoginningMapServer_ = false;
}

// Picks at most one request from two checks. Usable tokens with a stale session sign in to the map
// server again (264); usable tokens with a valid session only load the head picture. Expired
// tokens are renewed first (265), and handleRefreshToken then signs in to the map server, even if
// the session was still valid.
void DunamiSDKManager::forceUpdatePeloryInfo() {
  assertMainThread("DunamiSDKManager::forceUpdatePeloryInfo");
  const bool sessionValid = peloryUserInfo_->checkKXSessionIDState();
  if (!sessionValid) peloryUserInfo_->resetKXInfo();
  switch (peloryUserInfo_->checkPeloryInfoType()) {
    case GVPeloryUserInfo::Usable:
      if (!sessionValid) {
        submitLoginMapServerNetRequest();
      } else {
        peloryUserInfo_->loadPeloryHeadImage();
      }
      break;
    case GVPeloryUserInfo::Expired: submitRefreshTokenNetRequest(); break;
    default: break;
  }
}

void DunamiSDKManager::notify(int state) {
  // The delegate is held weakly; once it is gone the sign-in carries on unannounced.
  if (auto delegate = delegate_.lock()) delegate->notifyPeloryLoginState(*this, state);
}

void DunamiSDKManager::send(int32_t command, const std::string& url, std::optional<Data> body) {
  auto item = GVConnectionItem::itemWithCmd(command, url, shared_from_this(), {});
  if (command == kHeadImageCommand) item->setMaximumResponseBytes(kGVMaximumImageBytes);
  item->setDataHttpPost(std::move(body));
  pool_.addTask(item);
}

void DunamiSDKManager::submitAccessTokenNetRequest() {
  send(kAccessTokenCommand, serverURL(kDunamiApiServerSetting, "sns/oauth2/access_token?appid=" + escaped(appId()) +
                                                                   "&secret=" + escaped(appSecret()) +
                                                                   "&code=" + escaped(peloryUserInfo_->authCode) +
                                                                   "&grant_type=authorization_code"));
}

void DunamiSDKManager::submitPeloryUseInfoNetRequest() {
  send(kUserInfoCommand, serverURL(kDunamiApiServerSetting, "sns/userinfo?access_token=" +
                                                                escaped(peloryUserInfo_->accessToken) +
                                                                "&openid=" + escaped(peloryUserInfo_->openId)));
}

void DunamiSDKManager::submitPeloryHeadImageNetRequest() { send(kHeadImageCommand, peloryUserInfo_->headImageUrl); }

void DunamiSDKManager::submitLoginMapServerNetRequest() {
  // Both handleUserInfo and forceUpdatePeloryInfo can lead here, so a second call does nothing
  // while one runs. handleLoginMapServer, a failed request and logoutPelory clear the flag.
  if (isLoginningMapServer_) return;
  isLoginningMapServer_ = true;
  const auto& parameters = commonQueryParameters();
  // The common parameters are appended directly after "login", so the supplied string must bring
  // its own leading "&" and its own escaping.
  const std::string url =
      serverURL(kMapUserServerSetting, "?s=2&action=login" + (parameters ? parameters() : std::string()));
  const std::string body = "openid=" + escaped(peloryUserInfo_->openId) + "&access_token=" +
                           escaped(peloryUserInfo_->accessToken) + "&refresh_token=" +
                           escaped(peloryUserInfo_->refreshToken) + "&hj_appid=" + escaped(appId());
  send(kLoginMapServerCommand, url, Data(body.begin(), body.end()));
}

void DunamiSDKManager::submitRefreshTokenNetRequest() {
  send(kRefreshTokenCommand, serverURL(kDunamiApiServerSetting, "sns/oauth2/refresh_token?appid=" + escaped(appId()) +
                                                                    "&grant_type=refresh_token&refresh_token=" +
                                                                    escaped(peloryUserInfo_->refreshToken)));
}

void DunamiSDKManager::connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) {
  // A refused request (a 404, a 500) carries no answer of the platform: it is a failed request.
  if (item->statusCode() != 200) {
    // Going through the failure path also clears the map-server flag and shows the alert.
    connectionItemDidFailWithError(item, Error{"DunamiSDKManager", item->statusCode(), "the server refused the request", {}});
    return;
  }
  // The picture's answer is raw image bytes, so it must be taken out before the JSON parsing.
  if (item->cmd() == kHeadImageCommand) {
    handleHeadImage(item->responseData());
    return;
  }
  const auto parsed = parseJSON(item->responseData());
  const bool isDictionary = parsed.ok() && parsed->isDictionary();
  static const Value kNothing;
  const Value& answer = isDictionary ? *parsed : kNothing;
  switch (item->cmd()) {
    case kAccessTokenCommand:
      if (isDictionary) handleAccessToken(answer);
      break;
    case kUserInfoCommand:
      if (isDictionary) handleUserInfo(answer);
      break;
    // This handler and the next also run for a malformed answer: one has the running flag to
    // clear, the other the old tokens to discard.
    case kLoginMapServerCommand: handleLoginMapServer(answer, isDictionary); break;
    case kRefreshTokenCommand: handleRefreshToken(answer, isDictionary); break;
    default: break;
  }
}

void DunamiSDKManager::connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item, const Error&) {
  if (item->cmd() == kLoginMapServerCommand) isLoginningMapServer_ = false;
  showNetworkFailure();
}

void DunamiSDKManager::showNetworkFailure() {
  // Requests that run side by side can fail together; dismissing the earlier alert keeps them from
  // stacking.
  if (alertView_ && alertView_->isVisible()) alertView_->dismissWithClickedButtonIndex(alertView_->cancelButtonIndex(), false);
  alertView_ = std::make_shared<AlertView>(std::string(), std::string(kNetworkFailureMessage),
                                           std::weak_ptr<AlertViewDelegate>(), std::string("我知道了"));
  alertView_->show();
}

// The token fields of a 261 or 265 answer.
static void storeTokens(GVPeloryUserInfo& info, const Value& answer) {
  info.accessToken = answer["access_token"].asString();
  info.openId = answer["openid"].asString();
  info.expiresIn = static_cast<int32_t>(answer["expires_in"].asInt());
  info.refreshToken = answer["refresh_token"].asString();
  // Taken on arrival, because expires_in is a lifetime counted from then.
  info.time = GVPeloryUserInfo::now();
}

void DunamiSDKManager::handleAccessToken(const Value& answer) {
  if (answer["errcode"].asInt() != 0) {
    notify(PeloryLoginStateFailed);
    return;
  }
  storeTokens(*peloryUserInfo_, answer);
  // Saved before the profile is asked for, so the tokens are kept even if that request fails.
  peloryUserInfo_->savePeloryInfo();
  submitPeloryUseInfoNetRequest();
  notify(PeloryLoginStateTokenReceived);
}

void DunamiSDKManager::handleUserInfo(const Value& answer) {
  if (answer["errcode"].asInt() != 0) {
    notify(PeloryLoginStateFailed);
    return;
  }
  GVPeloryUserInfo& info = *peloryUserInfo_;
  info.nickName = answer["nickname"].asString();
  info.sex = answer["sex"].asString();
  info.province = answer["province"].asString();
  info.city = answer["city"].asString();
  info.country = answer["country"].asString();
  info.headImageUrl = answer["headimgurl"].asString();
  notify(PeloryLoginStateUserInfoReceived);
  info.savePeloryInfo();
  // Both requests rely on the fields stored above, and neither waits for the other: a failed
  // picture does not hold up the map-server sign-in.
  submitPeloryHeadImageNetRequest();
  submitLoginMapServerNetRequest();
}

void DunamiSDKManager::handleHeadImage(const Data& bytes) {
  peloryUserInfo_->headImage = Image::fromData(bytes);
  // Only the notification depends on a standing sign-in; the picture is saved either way.
  if (peloryUserInfo_->isPeloryLogined()) notify(PeloryLoginStateHeadImageReceived);
  peloryUserInfo_->savePeloryHeadImage();
}

void DunamiSDKManager::handleLoginMapServer(const Value& answer, bool isDictionary) {
  GVPeloryUserInfo& info = *peloryUserInfo_;
  // The old session goes before the answer is judged, so no outcome leaves it in place.
  info.resetKXInfo();
  if (!isDictionary) {
    isLoginningMapServer_ = false;
    return;
  }
  const Value& status = answer["info"];
  const Value& detail = answer["detail"];
  // A missing "error" reads as -1 and so counts as a failure, not as 0.
  if (status.isDictionary() && status["error"].asInt(-1) == 0 && status["type"].asInt() == 2 && detail.isDictionary()) {
    info.kxNickName = detail["nick"].asString();
    info.kxSessionID = detail["session_id"].asString();
    info.kxUserID = detail["user_id"].asString();
    info.kxHeadImageUrl = detail["face"].asString();
    info.kxSessionIDTime = GVPeloryUserInfo::now();
    info.saveKXSessionID();
    // The flag is still set during this callback, so a delegate that submits another map-server
    // sign-in from it gets nothing.
    notify(PeloryLoginStateMapServerLoggedIn);
    isLoginningMapServer_ = false;
    return;
  }
  info.resetKXInfo();
  notify(PeloryLoginStateFailed);
  isLoginningMapServer_ = false;
}

void DunamiSDKManager::handleRefreshToken(const Value& answer, bool isDictionary) {
  if (!isDictionary || answer["errcode"].asInt() != 0) {
    peloryUserInfo_->resetPeloryInfo();
  } else {
    storeTokens(*peloryUserInfo_, answer);
    submitLoginMapServerNetRequest();
  }
  // Serves both branches: the renewed tokens are stored, or the emptied sign-in replaces the
  // stored one. A request that fails outright never gets here and leaves the tokens for a later
  // try.
  peloryUserInfo_->savePeloryInfo();
}
