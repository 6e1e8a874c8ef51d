// The login manager's requests to the map user server: the sign-in that opens a session with
// the service ticket, the head picture, and the favourites' cloud requests; and the answers.
#include "account/favorites/favorite_cloud_requests.hpp"
#include "account/login/kx_login_manager.hpp"
#include "core/answer_limits.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"

using namespace platform;

namespace {

constexpr const char* kRequestsTag = "KXLoginManager";

}  // namespace

void KXLoginManager::post(const std::string& url, Data body) {
  auto item = GVConnectionItem::itemWithCmd(kLoginCommand, url, shared_from_this(), {});
  item->setDataHttpPost(std::move(body));
  pool_.addTask(item);
}

bool KXLoginManager::loginMapServer() {
  const std::string url = serverURL(kMapUserServerSetting, "?s=2&action=login" + commonQuerySuffix());
  const std::string text = "uin=" + std::to_string(uin_) + "&skey=" + hexST();
  post(url, Data(text.begin(), text.end()));
  stateLogin_ = 1;
  return true;
}

void KXLoginManager::sendCloud(const char* query, const std::string& text) {
  auto body = compressFavoriteBody(text);
  if (!body) {
    const Error error{"KXLoginError", 201, "the request could not be encoded", {}};
    report(nullptr, &error);
    return;
  }
  post(serverURL(kMapUserServerSetting, std::string("?s=2") + query), std::move(*body));
}

void KXLoginManager::idListFromKXCloud() {
  sendCloud(kFavoriteIdListQuery, favoriteCloudBodyHead({uin_, hexST(), userID_, sessionID_}));
}

void KXLoginManager::batchDeleteFromKXCloud(const std::vector<Value>& identifiers) {
  sendCloud(kFavoriteUpdateQuery, favoriteDeleteText({uin_, hexST(), userID_, sessionID_}, identifiers));
}

void KXLoginManager::batchAddPOIToKXCloud(const std::vector<std::shared_ptr<JsonPOIInfo>>& places) {
  sendCloud(kFavoriteUpdateQuery, favoriteUploadText({uin_, hexST(), userID_, sessionID_}, places));
}

void KXLoginManager::batchGetPOIFromKXCloud(const std::vector<Value>& identifiers) {
  sendCloud(kFavoriteGetQuery, favoriteGetText({uin_, hexST(), userID_, sessionID_}, identifiers));
}

bool KXLoginManager::finishWithoutMicroBlog() {
  const auto session = microBlogSession();
  if (staNetRequest_ != 0 || stateLogin_ != 3 || (session && session->isMicroBlogLogining())) return false;
  stateLogin_ = 6;
  const Data none;
  report(&none, nullptr);
  return true;
}

void KXLoginManager::connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>&, const Error& error) {
  // The microblog's gateway out of reach keeps nobody from signing in, unless a post waits for it.
  if (finishWithoutMicroBlog()) return;
  report(nullptr, &error);
}

void KXLoginManager::connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) {
  const Data& reply = item->responseData();
  if (item->statusCode() != 200) {
    if (finishWithoutMicroBlog()) return;
    // A refused request is a failure, not an answer: 401 also forgets the session, so the next
    // request signs in to the map user server again.
    if (item->statusCode() == 401) {
      sessionID_.clear();
      userID_.clear();
    }
    const Error error{"KXLoginError", -1000, "the map user server answered " + std::to_string(item->statusCode()), {}};
    logf(LogLevel::Warning, kRequestsTag, "the map user server answered %d", item->statusCode());
    report(nullptr, &error);
    return;
  }
  if (staNetRequest_ != 0) {
    report(&reply, nullptr);
    return;
  }
  switch (stateLogin_) {
    case 1: handleMapServerReply(reply); break;
    case 2: handleHeadImage(reply); break;
    case 3: handleMicroBlogReply(reply, false); return;
    case 4: handleMicroBlogReply(reply, true); return;
    default: break;
  }
  if (stateLogin_ == 6 && staNetRequest_ == 0) report(&reply, nullptr);
}

void KXLoginManager::handleMapServerReply(const Data& reply) {
  fullName_.clear();
  faceImage_.reset();
  sessionID_.clear();
  userID_.clear();
  kxType_ = kUnknownKxType;
  const auto json = parseJSON(reply);
  const Value* detail = json.ok() && json->isDictionary() && (*json)["detail"].isDictionary() ? &(*json)["detail"] : nullptr;
  // A session answer of another account (one replayed from elsewhere) opens nothing.
  if (detail && (*detail).contains("uin") && (*detail)["uin"].asString() != std::to_string(uin_)) detail = nullptr;
  if (!detail) {
    const Error error{std::string(kStaLoginMapErrorDomain), -1000, "the map user server refused the sign-in", {}};
    report(nullptr, &error);
    return;
  }
  fullName_ = (*detail)["nick"].asString();
  waitingSessionID_ = (*detail)["session_id"].asString();
  waitingUserID_ = (*detail)["user_id"].asString();
  kxType_ = static_cast<uint32_t>((*detail)["employee_tag"].asInt(-1));
  auto item = GVConnectionItem::itemWithCmd(kLoginCommand, (*detail)["face"].asString(), shared_from_this(), {});
  item->setMaximumResponseBytes(kGVMaximumImageBytes);
  pool_.addTask(item);
  stateLogin_ = 2;
}

void KXLoginManager::handleHeadImage(const Data& reply) {
  if (auto image = Image::fromData(reply)) faceImage_ = std::move(image);
  sessionID_ = waitingSessionID_;
  userID_ = waitingUserID_;
  if (!stDataBak_.empty()) stData_ = stDataBak_;
  stateLogin_ = 6;
  // With the password typed in this process, the microblog signs in as the chain's last step.
  const auto session = microBlogSession();
  std::string url;
  Data body;
  if (pwdMd5_ && session && session->getBlogLoginData(static_cast<uint32_t>(uin_), *pwdMd5_, url, body)) {
    post(url, std::move(body));
    stateLogin_ = 3;
  }
}

void KXLoginManager::handleMicroBlogReply(const Data& reply, bool answeredVerifyCode) {
  const auto session = microBlogSession();
  if (!session) return;
  Error error;
  const int result = session->handleLoginData(reply, &error);
  if (result == 0) {
    stateLogin_ = 6;
    report(&reply, nullptr);
    return;
  }
  if (result == 101) {
    NotificationCenter::defaultCenter().post(GVMicroBlogVerifyViewNotification);
    return;
  }
  if (answeredVerifyCode) {
    // A refused verify code ends the account's sign-in too; the form hears why.
    logout();
    kxLoginErrorText_ = error.domain;
    report(nullptr, &error);
    return;
  }
  if (session->isMicroBlogLogining()) {
    report(nullptr, &error);
    return;
  }
  // Nobody waits for the microblog: the account is signed in without it.
  finishWithoutMicroBlog();
}
