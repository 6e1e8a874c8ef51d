#pragma once
// HJApi: the facade of the messaging-app SDK (class functions only). It keeps the registered app
// id, builds and opens the command URLs of the messaging app ("dunami://app/<app id>/…", the probe
// "pelory://"), and decodes the URLs with which the messaging app comes back under our app id as
// scheme, handing the requests and responses read from the pasteboard to a delegate.
//
// What a return URL under our scheme delivers is decided by the command of the message waiting on
// the pasteboard; the words after "<app id>://" are not read. The messaging app's install page
// is the setting "HJAppInstallURL".
//
// Main thread only; the module state has no lock.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "share/sdk/dunami/hj_records.hpp"

inline constexpr std::string_view kHJAppInstallURLSetting = "HJAppInstallURL";

class HJApiDelegate {
 public:
  virtual ~HJApiDelegate() = default;
  // Both optional: answer false from the responds… check to leave one out.
  virtual bool respondsToOnReq() const { return true; }
  virtual bool respondsToOnResp() const { return true; }
  virtual void onReq(const std::shared_ptr<BaseReq>& request) {}
  virtual void onResp(const std::shared_ptr<BaseResp>& response) {}
};

class HJApi {
 public:
  static bool registerApp(const std::optional<std::string>& appId);
  static bool registerApp(const std::optional<std::string>& appId, const std::optional<std::string>& description);
  static bool isHJAppInstalled();
  static bool isHJAppSupportApi();
  static std::string getHJAppInstallUrl();
  static std::string getApiVersion();
  static bool openHJApp();
  static bool handleOpenURL(std::string_view url, HJApiDelegate* delegate);
  static bool sendReq(const std::shared_ptr<BaseReq>& request);
  static bool sendResp(const std::shared_ptr<BaseResp>& response);
  static bool safeSendReq(const std::shared_ptr<BaseReq>& request);
  static std::optional<std::string> packReq(const std::shared_ptr<BaseReq>& request);
  static std::optional<std::string> packResp(const std::shared_ptr<BaseResp>& response);
  static bool auth(const std::shared_ptr<SendAuthReq>& request);
  static bool pay(const std::shared_ptr<PayReq>& request);
  static std::map<std::string, std::string> parseURLParams(std::optional<std::string_view> query);
  static bool handleAuthOpenUrl(std::string_view url, HJApiDelegate* delegate);
  static bool handlePayOpenUrl(std::string_view url, HJApiDelegate* delegate);

  // The module state, for tests.
  static const std::optional<std::string>& registeredAppId();
  static const std::optional<std::string>& conversationAccount();
  static void resetForTesting();
};
