#pragma once
// QuvokSdk, the one entry of the login SDK. It turns the app's requests (password login, ticket
// exchange, verify-picture answer and refresh, dropping tickets) into requests of the login
// engine, reached only through the login-log proxy; chains the steps of a login (start-up ping,
// name lookup, login); keeps what answers carry (account names, profiles, the ksid, tickets per
// account and appid, the sealed password ticket); and turns engine failures into its delegate's
// failure types and texts.
//
// The app makes one instance. Everything runs on the main thread: the engine's socket reports on
// the main run loop and the facade calls its delegate from there. The delegate is not owned.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "loginsdk/quvok_transport.hpp"
#include "loginsdk/safe_single_item_wrapper.hpp"
#include "loginsdk/user_login_process.hpp"

namespace loginsdk {

// Return codes of the request operations.
enum QuvokSdkResult : int {
  QuvokSdkSent = 0,
  QuvokSdkNoConnection = 1,
  QuvokSdkBadSealedTicket = 5,
  QuvokSdkBusy = 6,
  QuvokSdkCannotBuild = 16,
};

// Login flags.
enum QuvokLoginFlag : int {
  QuvokLoginClearPassword = 0,
  QuvokLoginClearPasswordRemembered = 1,
  QuvokLoginPasswordMd5 = 2,
  QuvokLoginPasswordMd5Remembered = 3,
  QuvokLoginSealedTicket = 16,
};

// Ticket bits; every request asks for TGT and ST too.
inline constexpr uint32_t kQuvokAlwaysAskedSigs = 0xC0;

class QuvokSdk : public QuvokCallbackProtocol, public QuvokTranCallbackProtocol, public QuvokTranHost {
 public:
  enum ProcessState : int { None = 0, PasswordLogin = 1, NameLookup = 2, Exchange = 3, WaitingForPing = 4 };

  // `fixedServer`, when given, is the one login server from the start-up ping on: both server
  // lists and the redirects of ping answers are bypassed (as setRemortServer does later).
  QuvokSdk(const std::string& appVersion, uint32_t clientType, QuvokCallbackProtocol* delegate,
           std::shared_ptr<platform::SecretStore> store = platform::SecretStore::system(),
           const std::optional<QuvokServerChoice>& fixedServer = std::nullopt);
  ~QuvokSdk() override;

  int loginWithPasswd(const std::string& account, uint32_t appid, const Data& password, uint32_t sigBitmap, int flag);
  int loginWithPasswd(const std::string& account, uint32_t appid, const Data& password, uint32_t sigBitmap,
                      const std::vector<uint32_t>& otherAppids, int flag);
  int loginByExchangeSig(const std::string& account, uint32_t byAppid, uint32_t forAppid, uint32_t sigBitmap);
  int loginByExchangeSig(const std::string& account, uint32_t byAppid, uint32_t forAppid, uint32_t sigBitmap,
                         const std::vector<uint32_t>& otherAppids);
  bool isNeedLoginWithPasswd(const std::string& account, uint32_t appid) const;
  int checkPictureAndLogin(const std::string& account, const std::string& code);
  int refreshPictureData(const std::string& account);
  bool clearUserLoginData(const std::string& account, uint32_t appid);
  bool resetLoginProcess();
  // The device id always comes from the ksid; the app's value is ignored.
  void setDeviceIMEI(const std::string&) {}
  const QuvokUserInfo* getBasicUserInfo(const std::string& account) const;

  void setLogLevel(int level);
  // Fixes the server (nothing: back to the lists). False for a host longer than 31 bytes.
  bool setRemortServer(const std::string* host, uint16_t port);
  std::string ksidString() const;
  void clearKsid();
  uint32_t sdkVerForApp() const { return appVersionNumber_; }
  void printAllMemsig() const;

  int loginProcessState() const { return loginProcessState_; }
  bool requestSent() const { return requestSent_; }
  UserLoginProcess& loginProcess() { return *proxy_; }
  const std::map<std::string, std::string>& sdkNameDictionary() const { return nameMap_; }
  const std::map<std::string, std::shared_ptr<MemUserAppidSig>>& sdkSigDictionary() const { return ticketMap_; }
  const platform::Value& configDictionary() const { return config_; }

  // "a.b.c.d" as a·2^24 + b·2^16 + c·2^8 + d; 0xFFFFFFFF for anything else.
  static uint32_t versionNumber(const std::string& version);
  static std::string deviceIdFromKsid(ByteView ksid);

  // QuvokTranHost
  bool isNameAccount(const std::string& account) const override;
  std::optional<std::string> uinTextForName(const std::string& name) const override;
  std::shared_ptr<MemSig> stTicket(const std::string& uinText, uint32_t appid) const override;
  uint32_t serverTime() const override { return proxy_->quvokProtocol().serverTime(); }
  uint32_t sdkPubNoForApp() const override { return appVersionNumber_; }
  uint32_t sdkClientTypeForApp() const override { return clientType_; }
  std::shared_ptr<RemortServerList> sdkServerInfo() const override { return proxy_->quvokProtocol().sharedServerList(); }

  // From the engine (through the proxy).
  void loginSuccessSig(const MemSigList* sigs, const QuvokUserInfo* baseInfo, const Data* passwdSig) override;
  void loginFailed(int type, const std::optional<std::string>& message) override;
  void showPicture(const Data* picture) override;

  // From the transport.
  void tranSuccessWithData(const Data& data) override;
  void tranFailed(int type, const std::optional<std::string>& message) override;

 private:
  struct Pending {
    std::string account;
    uint32_t appid = 0;
    Data password;
    uint32_t bitmap = 0;
    int flag = 0;
  };

  int loginInternal(const Pending& login, int origin);
  int returnValue(int engineResult);
  void resetProcess();
  bool busy() const { return loginProcessState_ != None || requestSent_; }
  std::shared_ptr<MemUserAppidSig> cacheOf(const std::string& account) const;
  std::optional<std::string> uinTextOf(const std::string& account) const;
  void setSigBitmap(uint32_t bitmap);
  void installKsid(const Data& ksid);
  Pending pendingFromProxy() const;
  void restartParkedLogin(const char* endedProcess, int16_t endResult);
  void finishLogin();
  MemSigList fileTickets(MemUserAppidSig& cache);
  std::optional<Data> sealPasswordTicket(const MemUserAppidSig& cache);
  Data sealingKeyFromKeychain() const;

  QuvokCallbackProtocol* delegate_;
  uint32_t appVersionNumber_;
  uint32_t clientType_;
  std::map<std::string, std::string> nameMap_;
  std::map<std::string, std::shared_ptr<MemUserAppidSig>> ticketMap_;
  platform::Value config_;
  std::unique_ptr<UserLoginProcess> proxy_;
  std::unique_ptr<SafeSingleItemWrapper> keychain_;
  std::unique_ptr<QuvokTranSdk> transport_;
  int loginProcessState_ = None;
  bool requestSent_ = false;
};

}  // namespace loginsdk
