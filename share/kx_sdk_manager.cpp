/*
 * Routes a share to the plugged-in SDK as a news item or a text, and recognises the messenger's
 * return by the start of the URL. sendNewsWithTitle registers on first need, then sends at once
 * or, for a long link, leaves title, description and picture in members until the converter
 * answers and sendShortUrl picks them up.
 */
#include "share/kx_sdk_manager.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/foundation/log.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/text.hpp"
#include "platform/graphics/image.hpp"
#include "share/gv_short_url_converter.hpp"
#include "widgets/gv_toast_view.hpp"

// Never deleted, so the raw this held by the SDK as delegate and by the converter's completion
// stays valid.
KXSDKManager& KXSDKManager::defaultManager() {
  static KXSDKManager* instance = new KXSDKManager();
  return *instance;
}

std::string KXSDKManager::appId() { return platform::Settings::shared().string(GVKXAppIdSettingKey, GVKXDefaultAppId); }

std::string KXSDKManager::returnScheme() { return appId(); }

// The default id 100378214 is 5FBA666 in hexadecimal; padded to eight digits it gives
// "KX05FBA666".
std::string KXSDKManager::hexReturnScheme() {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08lX", static_cast<unsigned long>(std::strtoul(appId().c_str(), nullptr, 10)));
  return "KX" + std::string(hex);
}

bool KXSDKManager::isReturnURL(std::string_view url) {
  return url.starts_with(returnScheme()) || url.starts_with(hexReturnScheme());
}

// Returns true with or without an SDK. setShareSDK clears the flag, so an SDK plugged in later is
// registered by the next share.
bool KXSDKManager::registerAPI() {
  if (sdk_) sdk_->createOpenPlatform(appId(), this);
  hasRegister_ = true;
  return true;
}

bool KXSDKManager::isAvailable() { return sdk_ && sdk_->isKXInstalled() && sdk_->isKXSupportApi(); }

// A missing image and a failed encoding both give empty data, which KXApiShareSDK::sendNews turns
// into no preview.
platform::Data KXSDKManager::pngOf(const std::shared_ptr<const platform::Image>& image) {
  if (!image) return {};
  return image->pngData().value_or(platform::Data());
}

void KXSDKManager::sendNewsWithTitle(const std::optional<std::string>& title, const std::optional<std::string>& description,
                                     const std::shared_ptr<const platform::Image>& thumbImage,
                                     const std::optional<std::string>& wapURL) {
  if (!hasRegister_) registerAPI();
  // The limit is the messenger's, in characters.
  if (wapURL && platform::utf16Length(*wapURL) > kLongestURL) {
    // Kept for sendShortUrl, because the completion brings only the short link. A link of 255
    // units is sent as it is; one of 256 comes here.
    titleStr_ = title;
    describeStr_ = description;
    thumbImg_ = thumbImage;
    GVShortURLConverter::sharedConverter()->convertURL(*wapURL, [this](const std::optional<std::string>& shortURL) {
      if (shortURL && !shortURL->empty()) {
        shortUrl_ = shortURL;
        sendShortUrl(*shortURL);
      } else if (platform::View* top = GVToastView::topView()) {
        // Without a short link nothing is sent; the toast is the only sign of it, and needs a top
        // view to appear on.
        GVToastView::toastViewWithText(GVKXShareFailedText)->showInView(*top, 1.0);
      }
    });
    return;
  }
  if (!sdk_) return;
  if (wapURL && !wapURL->empty()) {
    sdk_->sendNews(*wapURL, title.value_or(""), description.value_or(""), pngOf(thumbImage));
  } else {
    // Without a link only the description goes out; title and picture are left behind.
    sdk_->sendText(description.value_or(""));
  }
}

void KXSDKManager::sendShortUrl(const std::string& shortUrl) {
  // Checked again, since setShareSDK may have run while the link was being shortened.
  if (!sdk_) return;
  sdk_->sendNews(shortUrl, titleStr_.value_or(""), describeStr_.value_or(""), pngOf(thumbImg_));
}

void KXSDKManager::handleBackFromKX() {
  platform::NotificationCenter::defaultCenter().post(GVMobileKXDidFinishSendingNotification);
}

namespace {
void noteSession(const char* line) { platform::log(platform::LogLevel::Info, "KXSDKManager", line); }
}  // namespace

void KXSDKManager::corvathDidLogin() { noteSession("get did login!"); }
void KXSDKManager::corvathDidNotLogin(bool) { noteSession("get did not login!"); }
void KXSDKManager::corvathDidNotNetWork() { noteSession("get network error!"); }

bool KXSDKManager::onCorvathReq(const std::shared_ptr<CorvathApiReq>&) {
  noteSession("get req");
  return true;
}

bool KXSDKManager::onCorvathResp(const std::shared_ptr<CorvathApiResp>&) {
  noteSession("get resp");
  return true;
}
