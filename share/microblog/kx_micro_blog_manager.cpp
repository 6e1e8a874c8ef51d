/*
 * Drives a microblog post by repeated passes through backgroundSendMicoBlog: a pass finds the
 * first sign-in step still lacking and starts it, and its completion leads to another pass until
 * the post itself can go out. Text and picture stay in members so that later passes, and a resend
 * after an expired session, find them. The packet builders note the request id they expect back
 * and the reply handlers check it. Results go to the delegate, while sid_ and ksid_ carry the
 * session between posts and through the archive.
 */
#include "share/microblog/kx_micro_blog_manager.hpp"

#include "account/screens/kx_login_view_controller.hpp"
#include "core/gv_device.hpp"
#include "core/ns_data_archive.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "share/microblog/wire/micro_blog_sealing.hpp"

using namespace platform;

namespace {

constexpr const char* kTag = "KXMicroBlogManager";

Error microBlogError(const std::string& message, int64_t code) { return Error{message, code, message, {}}; }

// Read afresh on each call, so a changed setting counts from the next packet or reply on. Empty
// when the setting yields no key.
std::optional<std::array<uint8_t, cipher::kTeaKeyLength>> settingKey() {
  return microblog::sealingKey(Settings::shared().string(kMicroBlogSealingKeySetting));
}

}  // namespace

// Owned by a shared_ptr from the start, which weak_from_this and shared_from_this below rely on:
// without an owner each weak.lock() would give null and the callbacks would do nothing.
std::shared_ptr<KXMicroBlogManager> KXMicroBlogManager::defaultMicroBlogManager() {
  static NeverDestroyed<std::shared_ptr<KXMicroBlogManager>> instance(std::make_shared<KXMicroBlogManager>());
  return *instance;
}

// Falls back to the shared login manager on first use; one given to the constructor stays.
KXLoginManager& KXMicroBlogManager::account() {
  if (!account_) account_ = KXLoginManager::defaultLoginManager();
  return *account_;
}

// Gives nothing unless the licence is exactly 16 bytes long and the sealing key can be made; the
// packet builders then return false. The user agent and the identifier are not checked.
std::optional<microblog::Client> KXMicroBlogManager::client() const {
  microblog::Client client;
  client.licence = Settings::shared().string(kMicroBlogLicenceSetting);
  client.userAgent = Settings::shared().string(kMicroBlogUserAgentSetting);
  client.imei = GVDevice::currentDevice()->identifierForVendor();
  if (client.licence.size() != 16 || !settingKey()) {
    log(LogLevel::Warning, kTag, "the microblog gateway's client key or sealing key is not set");
    return std::nullopt;
  }
  return client;
}

// ---- Sending.

void KXMicroBlogManager::doSendMicoBlog(const std::string& text, std::shared_ptr<const Image> image) {
  assertMainThread("KXMicroBlogManager::doSendMicoBlog");
  text_ = text;
  image_ = std::move(image);
  account().setStaNetRequest(0);
  isMicroBlogLogining_ = true;
  backgroundSendMicoBlog();
}

// The order of the tests is the order of the steps: messenger account, map server session,
// microblog sid, post. With the first two in place and no sid_, the pass starts
// loginMicroBlogServer; once handleLoginData has stored a sid, the next pass posts.
void KXMicroBlogManager::backgroundSendMicoBlog() {
  KXLoginManager& manager = account();
  // The login manager and the run loop hold the callbacks below; through the weak reference an
  // answer that comes after this object is gone does nothing.
  const std::weak_ptr<KXMicroBlogManager> weak = weak_from_this();
  if (manager.isKXLogined()) {
    // Told on each pass with a signed-in account, so one share can announce its beginning several
    // times, for example before the map server step, the microblog step and the post.
    if (delegate_) delegate_->microBlogDidBegin();
    if (!manager.isRIZarServerLogined()) {
      manager.setCallBack([weak](const Data* data, const Error* error) {
        auto self = weak.lock();
        return self ? self->microBlogLoginCallBack(data, error) : 0;
      });
      manager.loginMapServer();
    } else if (!sid_) {
      manager.setCallBack([weak](const Data* data, const Error* error) {
        auto self = weak.lock();
        return self ? self->microBlogLoginCallBack(data, error) : 0;
      });
      manager.loginMicroBlogServer();
    } else {
      // Takes the place of the sign-in callback in the login manager's one slot, so that the
      // post's answer is read as a post reply and does not start another pass.
      manager.setCallBack([weak](const Data* data, const Error* error) {
        if (auto self = weak.lock()) self->callBackOfFinishReceive(data, error);
        return 0;
      });
      postMicroBlogMsgIn(text_, image_);
    }
    return;
  }
  if (manager.canAutoLogin()) {
    manager.autoLoginWithCompletion([weak](bool ok) {
      auto self = weak.lock();
      if (!self) return;
      if (ok) {
        // Joins the path of a finished login form, so both ways of signing in continue alike.
        self->KXLoginDidFinish();
      } else {
        self->showKXLogin();
      }
    });
    return;
  }
  // Pushes the form from a later turn of the run loop, not from inside the caller's own call.
  RunLoop::main().performAfterDelay(this, 0, [weak] {
    if (auto self = weak.lock()) self->showKXLogin();
  });
}

bool KXMicroBlogManager::postMicroBlogMsgIn(const std::string& text, const std::shared_ptr<const Image>& image) {
  std::string url;
  Data body;
  // Fails on missing settings, an empty server address or a picture that cannot be encoded. The
  // delegate hears of it as of a failed request, which is why the return value is true here too.
  if (!getBlogSendPicData(text, image, url, body)) {
    const Error error = microBlogError("分享失败，请重试", -1001);
    callBackOfFinishReceive(nullptr, &error);
    return true;
  }
  account().sendPost(url, std::move(body));
  return true;
}

// ---- Packets.

bool KXMicroBlogManager::getBlogLoginData(uint32_t uin, const std::string& pwdMd5, std::string& url, Data& body) {
  const auto who = client();
  const auto key = settingKey();
  if (!who || !key) return false;
  // Notes which reply is awaited. The handlers refuse a reply with another id, so only the answer
  // to the request built last is accepted.
  currentRequestId_ = microblog::kLoginRequest;
  url = serverURL(kMicroBlogApiServerAddressSetting, kMicroBlogApiPath);
  body = microblog::loginRequest(*who, uin, pwdMd5, *key);
  // The outputs are already written when an empty address makes this false; callers must go by the
  // result.
  return !url.empty();
}

bool KXMicroBlogManager::getSendVerifyData(uint32_t uin, const std::string& text, std::string& url, Data& body) {
  const auto who = client();
  const auto key = settingKey();
  if (!who || !key) return false;
  currentRequestId_ = microblog::kVerifyCodeRequest;
  url = serverURL(kMicroBlogApiServerAddressSetting, kMicroBlogApiPath);
  // verifyKey_ comes from the last sign-in reply with code 101, so this packet makes sense only
  // after handleLoginData has returned 101.
  body = microblog::verifyCodeRequest(*who, uin, verifyKey_, text, *key);
  return !url.empty();
}

bool KXMicroBlogManager::getBlogSendPicData(const std::string& text, const std::shared_ptr<const Image>& image,
                                            std::string& url, Data& body) {
  const auto who = client();
  const auto key = settingKey();
  if (!who || !key) return false;
  // Stays empty when there is no picture, and the text is posted alone. A picture that fails to
  // encode stops the post instead.
  Data jpeg;
  if (image) {
    auto encoded = image->jpegData(kPictureQuality);
    if (!encoded) {
      log(LogLevel::Warning, kTag, "the picture could not be encoded");
      return false;
    }
    jpeg = std::move(*encoded);
  }
  currentRequestId_ = microblog::kPostRequest;
  url = serverURL(kMicroBlogUploadServerAddressSetting, kMicroBlogUploadPath);
  // ksid_ can be missing beside a valid sid_, as handleLoginData drops an empty one; it then
  // travels as an empty string.
  body = microblog::postRequest(*who, sid_.value_or(""), ksid_.value_or(""), text, jpeg, *key);
  return !url.empty();
}

// ---- Replies.

int KXMicroBlogManager::handleLoginData(const Data& bytes, Error* error) {
  const auto key = settingKey();
  const auto reply = key ? microblog::readReply(bytes, *key) : std::nullopt;
  // The result and the error's code can differ: iRet 2 returns -4 but puts 2 into the error, one
  // of the codes microBlogLoginCallBack tells apart. The error pointer may be null.
  const auto failWith = [error](int result, const std::string& message, int64_t code) {
    if (error) *error = microBlogError(message, code);
    return result;
  };
  if (!reply) return failWith(-1001, "throw exception", -1001);
  if (reply->requestId != currentRequestId_) return failWith(-4, "Unmatch requestId!", -4);
  switch (reply->iRet) {
    case 0: break;
    case 1: return failWith(-4, "sid过期", 1);
    case 2: return failWith(-4, "未开通微博帐号", 2);
    default: return failWith(-4, "其他错误", reply->iRet);
  }
  switch (reply->ret) {
    case 0:
      // Empty strings are stored as nothing, because backgroundSendMicoBlog asks only whether sid_
      // is there; an empty one kept as a value would count as a session.
      sid_ = reply->sid.empty() ? std::nullopt : std::optional(reply->sid);
      ksid_ = reply->ksid.empty() ? std::nullopt : std::optional(reply->ksid);
      // The session survives the process with the account.
      account().save();
      return 0;
    // A verify code is wanted: the key is kept for getSendVerifyData, the bytes for whoever reads
    // dataVerifyByte. No error is filled in, so the caller must go by the 101.
    case 101:
      verifyKey_ = reply->verifyKey;
      dataVerifyByte_ = reply->verifyByte;
      return 101;
    case -100: return failWith(-100, "没有微博帐户", -100);
    case -11: return -11;
    default: return failWith(reply->ret, reply->errorString, reply->ret);
  }
}

// Tells the delegate the outcome itself, unlike handleLoginData. Codes 0 and 1 return early; the
// other cases set an error and meet at the common end, where the failure is reported.
int KXMicroBlogManager::handleReceiveData(const Data& bytes) {
  const auto key = settingKey();
  const auto reply = key ? microblog::readReply(bytes, *key) : std::nullopt;
  std::optional<Error> error;
  int result = 0;
  if (!reply) {
    result = -1001;
    error = microBlogError("throw exception", -1001);
  } else if (reply->requestId != currentRequestId_) {
    result = -1000;
    error = microBlogError("Unmatch requestId!", -1000);
  } else if (reply->iRet != 0) {
    result = -1000;
    error = reply->iRet == 1   ? microBlogError("sid过期", 1)
            : reply->iRet == 2 ? microBlogError("未开通微博帐号", 2)
                               : microBlogError("其他错误", reply->iRet);
  } else {
    result = reply->ret;
    switch (reply->ret) {
      case 0:
        if (delegate_) delegate_->microBlogDidFinished();
        return 0;
      case 1:
        // The session expired: it is forgotten, so the next round signs in again and resends.
        sid_.reset();
        ksid_.reset();
        // With sid_ gone this pass takes a sign-in branch, and text_ and image_ still hold the
        // post. The delegate hears of no failure.
        backgroundSendMicoBlog();
        return 1;
      case -11: error = microBlogError("没有相应的API", -11); break;
      default: error = microBlogError(reply->errorString, reply->ret); break;
    }
  }
  account().setStaNetRequest(0);
  if (delegate_) delegate_->microBlogDidFailWithError(error);
  return result;
}

// Data counts only when no error comes with it. With neither, the delegate is told of a failure
// without an error.
void KXMicroBlogManager::callBackOfFinishReceive(const Data* data, const Error* error) {
  if (data && !error) {
    handleReceiveData(*data);
    return;
  }
  account().setStaNetRequest(0);
  if (delegate_) delegate_->microBlogDidFailWithError(error ? std::optional(*error) : std::nullopt);
}

void KXMicroBlogManager::processFenloError(const std::optional<Error>& error) {
  if (delegate_) delegate_->microBlogDidFailWithError(error);
}

int KXMicroBlogManager::microBlogLoginCallBack(const Data* data, const Error* error) {
  const std::weak_ptr<KXMicroBlogManager> weak = weak_from_this();
  if (error) {
    // These codes end the share at the delegate; other errors bring up the login form. So 2, no
    // microblog account opened, is reported, while -1001, an unreadable reply, leads to the form.
    if (error->code == 2 || error->code == -100 || error->code == 1) {
      processFenloError(*error);
    } else {
      RunLoop::main().performAfterDelay(this, 0, [weak] {
        if (auto self = weak.lock()) self->showKXLogin();
      });
    }
    return 0;
  }
  // The steps finished: the next step (or the post) follows.
  if (data) backgroundSendMicoBlog();
  return 0;
}

// ---- The login form.

void KXMicroBlogManager::showKXLogin() {
  NavigationController* navigation = delegate_ ? delegate_->microBlogNavigationController() : nullptr;
  // With no place to push the form the share counts as cancelled.
  if (!navigation) {
    log(LogLevel::Warning, kTag, "no screen to show the login form on");
    if (delegate_) delegate_->microBlogDidCancel();
    return;
  }
  // Passes account_ as it is, so account() must have filled it before; backgroundSendMicoBlog does
  // so at its start.
  auto form = std::make_shared<KXLoginViewController>(account_);
  form->setDelegate(std::static_pointer_cast<KXLoginDelegate>(shared_from_this()));
  form->setBackButtonText("微博");
  navigation->pushViewController(form, true);
}

void KXMicroBlogManager::KXLoginDidFinish() {
  const std::weak_ptr<KXMicroBlogManager> weak = weak_from_this();
  // Lets the form or the automatic sign-in finish its own call before the next pass begins.
  RunLoop::main().performAfterDelay(this, 0, [weak] {
    if (auto self = weak.lock()) self->backgroundSendMicoBlog();
  });
}

void KXMicroBlogManager::KXLoginDidCancel() {
  if (delegate_) delegate_->microBlogDidCancel();
}

// ---- The session.

void KXMicroBlogManager::logout() {
  sid_.reset();
  ksid_.reset();
}

void KXMicroBlogManager::loadFromArchive(NSDataArchive& archive) {
  const auto read = [&archive]() -> std::optional<std::string> {
    auto text = archive.readString();
    // Undoes the empty string that saveToArchive writes for a missing value.
    if (!text || text->empty()) return std::nullopt;
    return text;
  };
  // Must read in the order saveToArchive writes: sid first, then ksid.
  sid_ = read();
  ksid_ = read();
}

// Writes two strings even without a session, so the count loadFromArchive reads is the same either
// way.
void KXMicroBlogManager::saveToArchive(NSDataArchive& archive) const {
  archive.writeString(sid_.value_or(""));
  archive.writeString(ksid_.value_or(""));
}
