/*
 * Turns logins, ticket exchanges and picture answers into engine requests and keeps the resulting
 * tickets per uin in ticketMap_. The constructor sends a ping; a login that comes before its
 * answer is parked in the proxy's tmp fields and restarted afterwards, and an account name is
 * first looked up and then restarted the same way. The engine's callbacks do not say which step
 * they belong to, so loginProcessState_ decides that, while requestSent_ tells whether a reply is
 * awaited. A finished login or exchange ends in finishLogin, which files the tickets, resets the
 * process and then reports to the delegate.
 */
#include "loginsdk/quvok_sdk.hpp"

#include <arpa/inet.h>

#include <regex>
#include <set>

#include "loginsdk/quvok_log.hpp"
#include "platform/foundation/property_list.hpp"
#include "platform/foundation/text.hpp"

namespace loginsdk {
namespace {

constexpr uint32_t kClientVersion = 8001;
constexpr uint32_t kSubAppid = 1;
constexpr uint32_t kOtherAppidBitmap = 1024;
constexpr size_t kDeviceIdLength = 15;

const char* const kLocalFailureNoStart = "登录失败 本地代码：0x9";

const std::map<uint16_t, std::string>& ticketNames() {
  static const std::map<uint16_t, std::string> names = {
      {0x101, "A4"}, {0x10b, "A5"}, {0x115, "MINIA2"}, {0x102, "A8"}, {0x103, "ST_WEB"}, {0x10a, "TGT"},
      {0x114, "ST"}, {0x11c, "LSKEY"}, {0x120, "SKEY"}, {0x121, "SIG64"},
  };
  return names;
}

// Tags that carry the key of a ticket rather than the ticket. The name joins the halves: 0x10a
// fills sig and 0x10d fills sigKey of the same "TGT" entry.
const std::map<uint16_t, std::string>& keyNames() {
  static const std::map<uint16_t, std::string> names = {{0x10d, "TGT"}, {0x10e, "ST"}};
  return names;
}

// With the two clear-password flags the password is hashed; otherwise it is taken to be the digest
// already, cut to 16 bytes or filled up with zeros.
std::array<uint8_t, 16> passwordMd5(const Data& password, int flag) {
  if (flag == QuvokLoginClearPassword || flag == QuvokLoginClearPasswordRemembered) return md5_digest(password);
  std::array<uint8_t, 16> digest{};
  std::copy_n(password.begin(), std::min(password.size(), digest.size()), digest.begin());
  return digest;
}

}  // namespace

QuvokSdk::QuvokSdk(const std::string& appVersion, uint32_t clientType, QuvokCallbackProtocol* delegate,
                   std::shared_ptr<platform::SecretStore> store, const std::optional<QuvokServerChoice>& fixedServer)
    : delegate_(delegate),
      appVersionNumber_(versionNumber(appVersion)),
      clientType_(clientType),
      config_(platform::Value::Dictionary()) {
  auto config = platform::readPropertyListFile(UserLoginProcess::dataSafeFilePathWithName("quvok_config_file"));
  if (config.ok() && config.value().isDictionary()) config_ = config.value();

  proxy_ = std::make_unique<UserLoginProcess>(kClientVersion, appVersion, appVersionNumber_, 1, this);
  // Must precede the ping, which opens the connection and so settles the server.
  if (fixedServer) proxy_->quvokProtocol().setServerIp(&fixedServer->host, fixedServer->port);
  proxy_->setProcessBegin("ping");
  // A ping encodes only 0x18 and 0x141, which the engine supplies itself, so it can go out before
  // the ksid and the 0x100 record below are in place.
  const int pinged = proxy_->quvokProtocol().pingServer();
  if (pinged != QuvokSent) proxy_->setProcessEnd("ping", static_cast<int16_t>(pinged));

  keychain_ = std::make_unique<SafeSingleItemWrapper>("Ksid", "", std::move(store));
  const platform::Value ksid = keychain_->safeObjectForKey(platform::kSecValueData);
  if (ksid.isData() && !ksid.asData().empty()) {
    proxy_->quvokProtocol().addBasicTlv(std::make_shared<QuvokTlv_Buff>(0x108, ksid.asData()));
    proxy_->setKsidForReport(ksid.asData());
    const std::string deviceId = deviceIdFromKsid(ksid.asData());
    config_.set("IMEI", deviceId);
    // Goes in together with 0x108, because requests that send one of the two need the other as
    // well.
    proxy_->quvokProtocol().addBasicTlv(std::make_shared<QuvokTlv_String>(0x109, deviceId));
  }
  auto ids = std::make_shared<QuvokTlv_0x100>();
  ids->dwSSOVer = 1;
  ids->dwAppClientVer = appVersionNumber_;
  ids->dwSubAppID = kSubAppid;
  ids->dwGetSig = kQuvokAlwaysAskedSigs;
  proxy_->quvokProtocol().addBasicTlv(ids);
  auto picture = std::make_shared<QuvokTlv_0x107>();
  picture->wPicType = 1;
  picture->cCapType = 1;
  picture->cPicRetType = 1;
  proxy_->quvokProtocol().addBasicTlv(picture);
  loginProcessState_ = None;
  requestSent_ = false;
}

QuvokSdk::~QuvokSdk() = default;

uint32_t QuvokSdk::versionNumber(const std::string& version) {
  in_addr address{};
  if (inet_pton(AF_INET, version.c_str(), &address) != 1) return 0xFFFFFFFF;
  return ntohl(address.s_addr);
}

// Fifteen hex digits cover the first seven bytes of the ksid and the high half of the eighth. A
// shorter ksid gives a shorter text.
std::string QuvokSdk::deviceIdFromKsid(ByteView ksid) {
  return hex_string(ksid).substr(0, kDeviceIdLength);
}

// What is not a name is a uin of 5 to 10 digits. "1234" is too short and counts as a name, as does
// "3000000000", because ten characters must not start above '2'; "2999999999" is a uin.
bool QuvokSdk::isNameAccount(const std::string& account) const {
  const size_t length = platform::utf16Length(account);
  if (length >= 11 || (length == 10 && account[0] > '2')) return true;
  static const std::regex uin("[0-9]{5,10}");
  return !std::regex_match(account, uin);
}

std::optional<std::string> QuvokSdk::uinTextForName(const std::string& name) const {
  auto found = nameMap_.find(name);
  if (found == nameMap_.end()) return std::nullopt;
  return found->second;
}

// A number is its own uin text. A name has none until a lookup has put it into nameMap_.
std::optional<std::string> QuvokSdk::uinTextOf(const std::string& account) const {
  return isNameAccount(account) ? uinTextForName(account) : std::optional<std::string>(account);
}

// Finds a cache but creates none; that is left to loginInternal and finishLogin. Null covers both
// an unknown uin and a name not yet looked up.
std::shared_ptr<MemUserAppidSig> QuvokSdk::cacheOf(const std::string& account) const {
  auto uinText = uinTextOf(account);
  if (!uinText) return nullptr;
  auto found = ticketMap_.find(*uinText);
  return found == ticketMap_.end() ? nullptr : found->second;
}

std::shared_ptr<MemSig> QuvokSdk::stTicket(const std::string& uinText, uint32_t appid) const {
  auto found = ticketMap_.find(uinText);
  return found == ticketMap_.end() ? nullptr : found->second->sigByAppid(appid, "ST");
}

// The signatures that are always asked for are added to the caller's bitmap, so they cannot be
// switched off from outside.
void QuvokSdk::setSigBitmap(uint32_t bitmap) {
  if (auto ids = tlv_cast<QuvokTlv_0x100>(proxy_->quvokProtocol().basicTlvByTag(0x100))) {
    ids->dwGetSig = bitmap | kQuvokAlwaysAskedSigs;
  }
}

// Besides translating the engine's code, this marks the request as sent, so each engine request
// has to pass through here. Codes from 4 upward become QuvokSdkCannotBuild, and unlisted lower
// ones pass unchanged.
int QuvokSdk::returnValue(int engineResult) {
  if (engineResult == QuvokSent) {
    requestSent_ = true;
    return QuvokSdkSent;
  }
  if (engineResult == QuvokNotConnected) return QuvokSdkNoConnection;
  if (engineResult >= QuvokRecordMissing) return QuvokSdkCannotBuild;
  return engineResult;
}

void QuvokSdk::resetProcess() {
  proxy_->resetLoginProcess();
  loginProcessState_ = None;
  requestSent_ = false;
}

int QuvokSdk::loginWithPasswd(const std::string& account, uint32_t appid, const Data& password, uint32_t sigBitmap,
                              int flag) {
  return loginInternal(Pending{account, appid, password, sigBitmap, flag}, 0);
}

int QuvokSdk::loginWithPasswd(const std::string& account, uint32_t appid, const Data& password, uint32_t sigBitmap,
                              const std::vector<uint32_t>& otherAppids, int flag) {
  if (!proxy_->quvokProtocol().setOtherAppidList(otherAppids, kOtherAppidBitmap)) return QuvokSdkCannotBuild;
  return loginWithPasswd(account, appid, password, sigBitmap, flag);
}

// An origin of 0 opens a login entry in the process log. 1 means a restart after a name lookup,
// which belongs to a login whose entry is already open.
int QuvokSdk::loginInternal(const Pending& login, int origin) {
  if (origin == 0) proxy_->setProcessBegin("login");
  if (busy()) {
    quvokWarning("Has in Login Process, return error");
    return QuvokSdkBusy;
  }
  // Stored even when the login starts at once: pendingFromProxy rebuilds it after a ping or
  // lookup, and sealPasswordTicket reads the flag at the end.
  proxy_->tmpUserAccount = login.account;
  proxy_->tmpUserPasswd = login.password;
  proxy_->dwTmpAppid = login.appid;
  proxy_->tmpflag = static_cast<uint32_t>(login.flag);
  proxy_->dwTmpBitmap = login.bitmap;
  loginProcessState_ = WaitingForPing;
  QuvokProtocol& engine = proxy_->quvokProtocol();
  // The login stays parked here and the caller is told it was sent. When the ping ends, well or
  // not, restartParkedLogin takes it up.
  if (!engine.hasPingServer()) return QuvokSdkSent;
  loginProcessState_ = None;

  int result = QuvokSdkSent;
  // The uin is still unknown, so the head carries 0 and the name travels as 0x112. After the reply
  // nameMap_ holds the name, and the restarted login takes the other branch.
  if (isNameAccount(login.account) && !nameMap_.contains(login.account)) {
    engine.addBasicTlv(std::make_shared<QuvokTlv_String>(0x112, login.account));
    loginProcessState_ = NameLookup;
    proxy_->setPkgHeadUin(0);
    proxy_->setLoginAppid(login.appid, kSubAppid);
    setSigBitmap(login.bitmap);
    result = returnValue(engine.nameToUin());
  } else {
    // The optional has a value here: the account is either a number or a name already in nameMap_,
    // or the branch above would have been taken.
    const std::string uinText = *uinTextOf(login.account);
    auto& cache = ticketMap_[uinText];
    if (!cache) cache = std::make_shared<MemUserAppidSig>(appVersionNumber_, appVersionNumber_, clientType_);
    cache->setUserUin(static_cast<uint32_t>(std::strtoul(uinText.c_str(), nullptr, 10)));
    proxy_->setPkgHeadUin(cache->userUin());
    proxy_->setLoginAppid(login.appid, kSubAppid);
    setSigBitmap(login.bitmap);
    loginProcessState_ = PasswordLogin;
    // Built in the proxy rather than in a local, because installKsid and sealPasswordTicket still
    // need the ticket and its key after the reply.
    MemSig& tgtgt = proxy_->tmpTGTGT;
    if (login.flag == QuvokLoginClearPassword || login.flag == QuvokLoginPasswordMd5 ||
        login.flag == QuvokLoginClearPasswordRemembered || login.flag == QuvokLoginPasswordMd5Remembered) {
      const bool remember = login.flag == QuvokLoginClearPasswordRemembered || login.flag == QuvokLoginPasswordMd5Remembered;
      if (engine.genTGTGTbyPasswd(passwordMd5(login.password, login.flag), cache->userUin(), remember ? 1 : 0, tgtgt) != 1) {
        result = QuvokSdkCannotBuild;
      }
    } else {
      // Here the password is a sealed ticket. The choice of key, the keychain's or the default
      // when that is shorter than 16 bytes, must match sealPasswordTicket, or tickets sealed there
      // no longer open.
      const Data key = sealingKeyFromKeychain();
      std::optional<QuvokKey> fallback;
      if (key.size() < 16) fallback = quvokDefaultSealingKey();
      if (cache->decodeUserPwdSigData(login.password, login.appid, &key, fallback, tgtgt) != 0) {
        quvokError("decode ERROR");
        result = QuvokSdkBadSealedTicket;
      }
    }
    if (result == QuvokSdkSent) result = returnValue(engine.loginWithPasswd(tgtgt));
  }
  if (result != QuvokSdkSent) {
    resetProcess();
    proxy_->setProcessEnd("login", static_cast<int16_t>(result));
  }
  return result;
}

// Uses the TGT of byAppid to get tickets for forAppid; a byAppid of 0 picks the cache's
// top-priority appid. Without a cache for the account or without that TGT nothing is sent, and the
// result is QuvokSdkCannotBuild.
int QuvokSdk::loginByExchangeSig(const std::string& account, uint32_t byAppid, uint32_t forAppid, uint32_t sigBitmap) {
  proxy_->setProcessBegin("exchg");
  if (busy()) {
    quvokWarning("Has in Login Process, return error");
    return QuvokSdkBusy;
  }
  proxy_->tmpflag = 0;
  loginProcessState_ = Exchange;
  proxy_->tmpUserAccount = account;
  proxy_->dwTmpAppid = forAppid;
  int result = QuvokSdkCannotBuild;
  if (auto cache = cacheOf(account)) {
    if (byAppid == 0) byAppid = cache->topPriorityAppid();
    if (auto tgt = cache->sigByAppid(byAppid, "TGT")) {
      proxy_->setPkgHeadUin(cache->userUin());
      proxy_->setLoginAppid(forAppid, kSubAppid);
      setSigBitmap(sigBitmap);
      result = returnValue(proxy_->quvokProtocol().exchangeSig(*tgt));
    }
  }
  if (result != QuvokSdkSent) {
    resetProcess();
    proxy_->setProcessEnd("exchg", static_cast<int16_t>(result));
  }
  return result;
}

int QuvokSdk::loginByExchangeSig(const std::string& account, uint32_t byAppid, uint32_t forAppid, uint32_t sigBitmap,
                                 const std::vector<uint32_t>& otherAppids) {
  if (!proxy_->quvokProtocol().setOtherAppidList(otherAppids, kOtherAppidBitmap)) return QuvokSdkCannotBuild;
  return loginByExchangeSig(account, byAppid, forAppid, sigBitmap);
}

// True as well for an unknown account and for a name not yet looked up, since neither has a cache
// to find a TGT in.
bool QuvokSdk::isNeedLoginWithPasswd(const std::string& account, uint32_t appid) const {
  auto cache = cacheOf(account);
  return !(cache && cache->sigByAppid(appid, "TGT"));
}

int QuvokSdk::checkPictureAndLogin(const std::string&, const std::string& code) {
  // An answer fits only between two requests of a running login: showPicture clears requestSent_
  // but leaves the state, and that is what lets the call through.
  if (loginProcessState_ == None || requestSent_) {
    quvokWarning("Not in Login Process, return error");
    return QuvokSdkBusy;
  }
  auto answer = std::make_shared<QuvokTlv_0x2>();
  answer->wPicSigVer = 2;
  answer->sCode = code;
  if (auto picture = tlv_cast<QuvokTlv_0x105>(proxy_->quvokProtocol().basicTlvByTag(0x105))) {
    // The signature that came with the picture goes back with the typed code.
    answer->acEncryptKey = picture->acSig;
  }
  // Has to be filed before checkPic, which takes the 0x2 record from the engine's basic list.
  proxy_->quvokProtocol().addBasicTlv(answer);
  const int result = returnValue(proxy_->quvokProtocol().checkPic());
  proxy_->setProcessStep(std::nullopt, static_cast<int16_t>(result));
  return result;
}

int QuvokSdk::refreshPictureData(const std::string&) {
  if (loginProcessState_ == None || requestSent_) {
    quvokWarning("Not in Login Process, return error");
    return QuvokSdkBusy;
  }
  const int result = returnValue(proxy_->quvokProtocol().refreshPic());
  proxy_->setProcessStep(std::nullopt, static_cast<int16_t>(result));
  return result;
}

bool QuvokSdk::clearUserLoginData(const std::string& account, uint32_t appid) {
  if (auto cache = cacheOf(account)) cache->removeSigByAppid(appid);
  return true;
}

// Succeeds without doing anything when no process runs. Otherwise the log entry is closed first
// and the state cleared after it.
bool QuvokSdk::resetLoginProcess() {
  if (!busy()) return true;
  proxy_->setProcessEnd(std::nullopt, 18);
  resetProcess();
  return true;
}

// The pointer looks into the cached profile, which finishLogin updates in place, so its contents
// change with the next login of the account.
const QuvokUserInfo* QuvokSdk::getBasicUserInfo(const std::string& account) const {
  auto cache = cacheOf(account);
  return cache ? &cache->userInfo() : nullptr;
}

void QuvokSdk::setLogLevel(int level) { setQuvokLogLevel(level); }

bool QuvokSdk::setRemortServer(const std::string* host, uint16_t port) {
  return proxy_->quvokProtocol().setServerIp(host, port);
}

// Gives the length and not the bytes, so the text can be shown without revealing the ksid.
std::string QuvokSdk::ksidString() const {
  const platform::Value ksid = keychain_->safeObjectForKey(platform::kSecValueData);
  return ksid.isData() ? "ksid of " + std::to_string(ksid.asData().size()) + " bytes" : "no ksid";
}

void QuvokSdk::clearKsid() { keychain_->resetSafeKeychainItem(); }

void QuvokSdk::printAllMemsig() const {
  for (const auto& [uin, cache] : ticketMap_) cache->printUserAndSig();
}

// Empty when no key is stored; callers test for fewer than 16 bytes and then use the default key.
Data QuvokSdk::sealingKeyFromKeychain() const {
  const platform::Value key = keychain_->safeObjectForKey(platform::kSecAttrAccount);
  return key.isData() ? key.asData() : Data();
}

QuvokSdk::Pending QuvokSdk::pendingFromProxy() const {
  return Pending{proxy_->tmpUserAccount, proxy_->dwTmpAppid, proxy_->tmpUserPasswd, proxy_->dwTmpBitmap,
                 static_cast<int>(proxy_->tmpflag)};
}

// A login parked behind the start-up ping, or behind a name lookup, starts now.
void QuvokSdk::restartParkedLogin(const char* endedProcess, int16_t endResult) {
  // A copy taken first, because loginInternal writes the same proxy fields it is read from.
  const Pending parked = pendingFromProxy();
  const int origin = std::string_view(endedProcess) == "ping" ? 0 : 1;
  // The ended step is cleared before the restart, since loginInternal turns a login away while
  // another is in progress.
  loginProcessState_ = None;
  requestSent_ = false;
  if (origin == 0) proxy_->setProcessEnd("ping", endResult);
  const int started = loginInternal(parked, origin);
  // The caller was already told that the login was sent, so a failure to start it now can reach it
  // only through the delegate.
  if (started != QuvokSdkSent) {
    resetProcess();
    proxy_->setProcessEnd("login", static_cast<int16_t>(started));
    delegate_->loginFailed(started, std::string(kLocalFailureNoStart));
  }
}

void QuvokSdk::installKsid(const Data& ksid) {
  // One keychain item holds both parts: the ksid as its value and the ticket's session key under
  // the account attribute, where sealingKeyFromKeychain reads it. The key is written only once the
  // ksid has been stored.
  if (keychain_->setSafeObject(platform::Value(ksid), platform::kSecValueData)) {
    keychain_->setSafeObject(platform::Value(proxy_->tmpTGTGT.sigKey), platform::kSecAttrAccount);
    proxy_->setKsidForReport(ksid);
  }
  const std::string deviceId = deviceIdFromKsid(ksid);
  config_.set("IMEI", deviceId);
  proxy_->quvokProtocol().addBasicTlv(std::make_shared<QuvokTlv_String>(0x109, deviceId));
}

// Moves the engine's records into the cache and returns the tickets to report. TGTs are cached but
// not returned. An entry is created by whichever half comes first: the key 0x10e sorts before the
// ticket 0x114, so the ST entry starts with its key and gets its ticket later.
MemSigList QuvokSdk::fileTickets(MemUserAppidSig& cache) {
  MemSigList result;
  std::set<std::string> reported;
  const QuvokProtocol& engine = proxy_->quvokProtocol();
  auto recordOf = [&](uint32_t appid, const std::string& name) {
    auto sig = cache.sigByAppid(appid, name);
    if (!sig) {
      sig = std::make_shared<MemSig>();
      sig->sigName = name;
      sig->dwAppid = appid;
      cache.setSig(sig);
    }
    return sig;
  };
  bool hasTgt = false;
  for (const auto& [tagText, byAppid] : engine.reslutSigTlvList()) {
    for (const auto& [appidText, record] : byAppid) {
      const uint32_t appid = static_cast<uint32_t>(std::strtoul(appidText.c_str(), nullptr, 10));
      const uint16_t tag = record->wTlvT;
      // This record has its own appid and brings ticket and key together, so it becomes a complete
      // ST and needs no joining.
      if (tag == 0x11d) {
        auto other = tlv_cast<QuvokTlv_0x11d>(record);
        auto st = std::make_shared<MemSig>(MemSig{"ST", other->dwAppid, other->acSig,
                                                  Data(other->acSigKey.begin(), other->acSigKey.end())});
        cache.setSig(st);
        result.push_back(st);
        continue;
      }
      auto buff = tlv_cast<QuvokTlv_Buff>(record);
      if (!buff) continue;
      // A new password ticket or key from the server replaces the one that was sent, so that
      // sealPasswordTicket seals the newer one.
      if (tag == 0x106) {
        proxy_->tmpTGTGT.sig = buff->acSigBuff;
      } else if (tag == 0x10c) {
        proxy_->tmpTGTGT.sigKey = buff->acSigBuff;
      } else if (auto key = keyNames().find(tag); key != keyNames().end()) {
        recordOf(appid, key->second)->sigKey = buff->acSigBuff;
      } else if (auto name = ticketNames().find(tag); name != ticketNames().end()) {
        auto sig = recordOf(appid, name->second);
        sig->sig = buff->acSigBuff;
        if (name->second == "TGT") {
          // A TGT is left out of the result but noted, because the priority record below is
          // applied only if one arrived.
          hasTgt = true;
        } else if (reported.insert(name->second).second) {
          result.push_back(sig);
        }
      }
    }
  }
  if (hasTgt) {
    if (auto priority = tlv_cast<QuvokTlv_0x11f>(engine.basicTlvByTag(0x11f))) {
      cache.setPriority(priority->dwPriority, priority->dwExchangeTime, proxy_->dwTmpAppid);
    }
  }
  return result;
}

// Gives the caller a ticket to keep when the flag asks to remember the password or the login
// itself used a sealed one. It must run after installKsid, which may change the key, and after
// fileTickets, which may change the ticket.
std::optional<Data> QuvokSdk::sealPasswordTicket(const MemUserAppidSig& cache) {
  const int flag = static_cast<int>(proxy_->tmpflag);
  if (flag != QuvokLoginClearPasswordRemembered && flag != QuvokLoginPasswordMd5Remembered &&
      flag != QuvokLoginSealedTicket) {
    return std::nullopt;
  }
  const Data key = sealingKeyFromKeychain();
  std::optional<QuvokKey> fallback;
  if (key.size() < 16) fallback = quvokDefaultSealingKey();
  Data sealed;
  sealed.reserve(1000);
  if (!cache.encodeUserPwdSig(proxy_->tmpTGTGT, &key, fallback, sealed)) return std::nullopt;
  return sealed;
}

// Follows a fixed order: ksid and key, then tickets, then sealing, which depends on both. The
// process is reset only after the engine's records have been read.
void QuvokSdk::finishLogin() {
  const QuvokProtocol& engine = proxy_->quvokProtocol();
  const std::string uinText = std::to_string(engine.pkgHeadUin());
  auto& slot = ticketMap_[uinText];
  if (!slot) slot = std::make_shared<MemUserAppidSig>(appVersionNumber_, appVersionNumber_, clientType_);
  MemUserAppidSig& cache = *slot;
  QuvokUserInfo& profile = cache.userInfo();
  auto mainAccount = tlv_cast<QuvokTlv_0x118>(engine.basicTlvByTag(0x118));
  // Without a 0x118 record the uin's digits serve as the main account.
  profile.sUserMainAccount = mainAccount ? mainAccount->sName : uinText;
  if (auto face = tlv_cast<QuvokTlv_0x11a>(engine.basicTlvByTag(0x11a))) {
    profile.cAge = face->cAge;
    profile.wFaceId = face->wFaceId;
    profile.sNickName = face->sNickName;
    profile.cGender = face->cGender;
  }
  // The basic list also holds the ksid loaded at start-up, so this runs even if the reply brought
  // none; the old ksid is then written again, along with the key now in tmpTGTGT.
  if (auto ksid = tlv_cast<QuvokTlv_Buff>(engine.basicTlvByTag(0x108)); ksid && !ksid->acSigBuff.empty()) {
    installKsid(ksid->acSigBuff);
  }
  profile.dwUserUin = engine.pkgHeadUin();
  const MemSigList tickets = fileTickets(cache);
  const int state = loginProcessState_;
  proxy_->setProcessEnd(std::nullopt, 0);
  proxy_->printLoginProcess();
  // The process log is sent after a password login but not after an exchange.
  if (state == PasswordLogin) {
    if (!transport_) transport_ = std::make_unique<QuvokTranSdk>(this, this);
    if (auto report = proxy_->jsonLoginData()) {
      transport_->sendToQuvokTran(proxy_->tmpUserAccount, proxy_->dwTmpAppid, kQuvokLoginLogRole, *report);
    }
  }
  const std::optional<Data> sealed = sealPasswordTicket(cache);
  // A copy, because the delegate may start another login while it still holds the pointer, and
  // that login could change the cached profile.
  const QuvokUserInfo reported = profile;
  // The process is over before the delegate hears of it, so that it may start the next one.
  resetProcess();
  delegate_->loginSuccessSig(&tickets, &reported, sealed ? &*sealed : nullptr);
  printAllMemsig();
}

// The arguments are ignored; the state tells what succeeded. With no login waiting it was the
// ping, and the connection is closed. With one waiting the connection stays open for it.
void QuvokSdk::loginSuccessSig(const MemSigList*, const QuvokUserInfo*, const Data*) {
  switch (loginProcessState_) {
    case None:
      proxy_->quvokProtocol().disconnect();
      proxy_->setProcessEnd("ping", 0);
      return;
    case WaitingForPing:
      restartParkedLogin("ping", 0);
      return;
    case NameLookup: {
      const QuvokProtocol& engine = proxy_->quvokProtocol();
      auto uin = tlv_cast<QuvokTlv_0x113>(engine.basicTlvByTag(0x113));
      auto name = tlv_cast<QuvokTlv_String>(engine.basicTlvByTag(0x112));
      // From now on uinTextForName answers for this name, so the restart below goes straight to
      // the password login.
      if (uin && name) nameMap_[name->sString] = std::to_string(uin->dwUin);
      restartParkedLogin("lookup", 0);
      return;
    }
    default:
      finishLogin();
      return;
  }
}

void QuvokSdk::loginFailed(int type, const std::optional<std::string>& message) {
  // No login was asked for, so the failed ping goes into the log and the delegate is not called.
  if (loginProcessState_ == None) {
    quvokDebug("PROCESS_NONE loginFailed");
    proxy_->setProcessEnd(std::nullopt, 1);
    return;
  }
  if (loginProcessState_ == WaitingForPing) {
    // A parked login is tried even though the ping failed.
    restartParkedLogin("ping", 1);
    // A login that did start ends at once: the ping's failure is its answer.
    if (loginProcessState_ == None && !requestSent_) return;
  }
  // These defaults stand for a type not handled below. A refusal with a 0xa record shows the
  // server's own text and logs 16; without one it keeps 17 and shows code 0x10. A bad packet
  // reaches the delegate as QuvokFailureNetwork with code 0x6 in the text.
  int16_t logResult = 17;
  int delegateType = QuvokFailureNetwork;
  std::string text = "登录失败 本地代码：0xff";
  if (type == QuvokFailureNetwork) {
    logResult = 1;
    text = "网络超时";
  } else if (type == QuvokFailureBadPacket) {
    text = "登录失败 本地代码：0x6";
  } else if (type == QuvokFailureRefused) {
    delegateType = QuvokFailureRefused;
    if (auto error = tlv_cast<QuvokTlv_0xa>(proxy_->quvokProtocol().basicTlvByTag(0xa))) {
      logResult = 16;
      text = error->sErrorInfo;
    } else {
      text = "登录失败 本地代码：0x10";
    }
  }
  (void)message;
  proxy_->setProcessEnd(std::nullopt, logResult);
  resetProcess();
  delegate_->loginFailed(delegateType, text);
}

// Pauses the login for the user's answer: requestSent_ is cleared but the state stays, so
// checkPictureAndLogin and refreshPictureData are accepted. The connection is closed meanwhile,
// and sendRequest opens a new one. The picture is a local, valid only during the delegate call,
// and empty without a 0x105 record.
void QuvokSdk::showPicture(const Data*) {
  proxy_->setProcessStep(std::nullopt, 2);
  Data picture;
  if (auto record = tlv_cast<QuvokTlv_0x105>(proxy_->quvokProtocol().basicTlvByTag(0x105))) picture = record->acPicData;
  proxy_->quvokProtocol().disconnect();
  requestSent_ = false;
  delegate_->showPicture(&picture);
}

// The log is cleared only once it has been delivered; tranFailed leaves its entries in place.
void QuvokSdk::tranSuccessWithData(const Data&) { proxy_->clearLoginLog(); }

void QuvokSdk::tranFailed(int, const std::optional<std::string>&) {}

}  // namespace loginsdk
