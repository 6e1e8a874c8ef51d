#pragma once
// The web sign-in: the in-app authorize page in the SDK's web window, and the sign-in in the
// desktop's browser, with their return paths. The page is loaded from the sign-in base
// (setting "OpenPlatformAuthServer" + "oauth2.0/m_authorize"); its answer comes back as a
// navigation to "auth://<redirect address>#access_token=…" (in-app) or as our own URL
// "corvath<app id>://<redirect address>#access_token=<scrambled>&serial=…" (browser), whose token
// is unscrambled with the key this sign-in sent. A browser answer is read once: its entry goes
// when it is read, so a replay or an answer to a sign-in we never started is refused.
//
// Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "openplatform/oauth/corvath_delegates.hpp"
#include "openplatform/oauth/corvath_web_window.hpp"
#include "platform/foundation/value.hpp"

class PZLoginViewKit;

class PZLoginViewDelegate {
 public:
  virtual ~PZLoginViewDelegate() = default;
  virtual void loginViewKitDidSucceedLogin(PZLoginViewKit& kit, const std::string& serial) = 0;
  // A nil error is a cancel.
  virtual void loginViewKitDidFailuredWithError(PZLoginViewKit& kit, const std::optional<platform::Error>& error,
                                                const std::string& serial) = 0;
};

class PZLoginViewKit : public CorvathWebWindowDelegate {
 public:
  static constexpr unsigned kMaximumPageLoads = 21;

  PZLoginViewKit(std::string appId, std::string redirectURI, std::vector<std::string> permissions, PZLoginViewDelegate* loginDelegate);

  void setAuthorData(std::string appId, std::string redirectURI, std::vector<std::string> permissions);
  void clearData();
  void cleanUp();
  void setSerial(std::string serial) { serial_ = std::move(serial); }
  const std::string& serial() const { return serial_; }
  void setNewLoginDelegate(CorvathLoginDelegate* delegate) { newLoginDelegate_ = delegate; }
  CorvathLoginDelegate* newLoginDelegate() const { return newLoginDelegate_; }
  void setExtraParams(platform::Value params) { extraParams_ = std::move(params); }

  // The in-app authorize page; false without an app id or without a web window.
  bool openWithExtraParams(const platform::Value& extraParams);
  bool open() { return openWithExtraParams({}); }
  // The browser sign-in; true when the browser took the URL.
  bool openWithSafariAndExtraParams(const platform::Value& extraParams);
  bool openWithSafari() { return openWithSafariAndExtraParams(extraParams_); }

  std::string getOwnBaseUrl() const;
  bool canHandleOpenURL(const std::string& url) const;
  bool handleOpenURL(const std::string& url);
  void doJsFun(const std::string& script);

  const std::optional<std::string>& accessToken() const { return accessToken_; }
  const std::optional<std::string>& openId() const { return openId_; }
  std::optional<double> expirationDate() const { return expirationDate_; }
  bool isWindowOpen() const { return window_ && window_->isOpen(); }
  bool isBrowserSignInPending(const std::string& serial) const { return loginDict_.count(serial) > 0; }

  // CorvathWebWindowDelegate.
  bool webWindowShouldStartLoad(const std::string& url) override;
  void webWindowDidFinish(const std::optional<platform::Error>& error) override;
  void webWindowDidLoadWithNetworkError(const platform::Error& error) override;

  static std::string signInBase();
  static std::string returnHost();
  static std::string defaultRedirectAddress();

 private:
  struct BrowserSignIn {
    std::string tokenKey;
    CorvathLoginDelegate* delegate = nullptr;
  };
  platform::Value authorizeParameters(const platform::Value& extraParams, bool browser, const std::string& tokenKey) const;
  std::string redirectAddress() const;
  void doClose();
  void report(const std::optional<platform::Error>& error);

  std::string appId_;
  std::string redirectURI_;
  std::vector<std::string> permissions_;
  PZLoginViewDelegate* loginDelegate_ = nullptr;
  CorvathLoginDelegate* newLoginDelegate_ = nullptr;
  platform::Value extraParams_;
  std::string serial_;
  std::string requestUrl_;
  std::string errorUrl_;
  bool isUseSafari_ = false;
  bool isBrowserError_ = false;
  bool isUserCancel_ = false;
  unsigned loginCount_ = 0;
  std::optional<std::string> accessToken_, openId_;
  std::optional<double> expirationDate_;
  std::map<std::string, BrowserSignIn> loginDict_;
  std::shared_ptr<CorvathWebWindow> window_;
  bool reported_ = false;
};
