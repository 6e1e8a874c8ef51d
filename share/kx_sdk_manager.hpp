#pragma once
// KXSDKManager: the application's one adapter over the messenger's share SDK. It tells the share
// picker whether the messenger can take a share, sends a news item (link, title, description,
// thumbnail) or a text, shortens links longer than 255 characters first, and turns the
// messenger's return through our schemes (the open-platform app id, and "KX" with the app id as
// 8 upper-case hexadecimal digits) into GVMobileKXDidFinishSendingNotification.
//
// It is the open-platform object's session delegate, and only notes in the log what it hears.
//
// Main thread only; the short-link completion comes on the main thread.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "openplatform/oauth/corvath_delegates.hpp"
#include "share/kx_share_sdk.hpp"

namespace platform {
class Image;
}

inline constexpr std::string_view GVMobileKXDidFinishSendingNotification = "GVMobileKXDidFinishSendingNotification";
// The application's app id at the open platform (decimal).
inline constexpr std::string_view GVKXAppIdSettingKey = "KXOpenPlatformAppId";
inline constexpr std::string_view GVKXDefaultAppId = "100378214";
inline constexpr std::string_view GVKXShareFailedText = "分享失败，请再试一次";

class KXSDKManager : public CorvathSessionDelegate {
 public:
  static constexpr size_t kLongestURL = 255;

  static KXSDKManager& defaultManager();

  // The registration (the open platform's creation) belongs to the SDK, so a new one starts
  // unregistered.
  void setShareSDK(std::shared_ptr<KXShareSDK> sdk) {
    sdk_ = std::move(sdk);
    hasRegister_ = false;
  }
  static std::string appId();
  // The two schemes the messenger returns under.
  static std::string returnScheme();
  static std::string hexReturnScheme();
  // Whether an opened URL is the messenger's return.
  static bool isReturnURL(std::string_view url);

  bool registerAPI();
  bool hasRegister() const { return hasRegister_; }
  bool isAvailable();
  void sendNewsWithTitle(const std::optional<std::string>& title, const std::optional<std::string>& description,
                         const std::shared_ptr<const platform::Image>& thumbImage, const std::optional<std::string>& wapURL);
  void sendShortUrl(const std::string& shortUrl);
  void handleBackFromKX();

  // CorvathSessionDelegate.
  void corvathDidLogin() override;
  void corvathDidNotLogin(bool cancelled) override;
  void corvathDidNotNetWork() override;
  bool onCorvathReq(const std::shared_ptr<CorvathApiReq>& request) override;
  bool onCorvathResp(const std::shared_ptr<CorvathApiResp>& response) override;

 private:
  static platform::Data pngOf(const std::shared_ptr<const platform::Image>& image);

  std::shared_ptr<KXShareSDK> sdk_;
  bool hasRegister_ = false;
  std::optional<std::string> titleStr_, describeStr_;
  std::shared_ptr<const platform::Image> thumbImg_;
  std::optional<std::string> shortUrl_;
};
