/*
 * Takes the account from a typed password or a kept ticket to the service ticket ST, and keeps it
 * across launches. login and autoLoginWithCompletion only start the SDK; its answer comes back
 * through loginSuccessSig, loginFailed or showPicture, which update the fields and tell the
 * callback. Two fields steer the HTTP replies with status 200 in connectionItemDidFinish: a
 * nonzero staNetRequest_ passes the reply straight to the callback, and at zero stateLogin_ picks
 * the handler. load and save share one field order, while the password ticket goes to the secret
 * store.
 */
#include "account/login/kx_login_manager.hpp"

#include <mutex>

#include "core/gv_file_manager.hpp"
#include "core/ns_data_archive.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/text.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/security/digest.hpp"
#include "platform/security/keychain_item.hpp"

using namespace platform;

namespace {

constexpr const char* kTag = "KXLoginManager";
constexpr const char* kMagic = "DRVA";
constexpr const char* kTicketKey = "sealed";

KXLoginManager::Environment& environment() {
  static NeverDestroyed<KXLoginManager::Environment> value;
  return *value;
}

// Two lowercase digits per byte, high half first, so 0x0A gives "0a" and the text is always twice
// as long as the input.
std::string hex(ByteView bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

void postResult(bool ok) {
  NotificationCenter::defaultCenter().post(GVKXLoginDidReceiveResultNotification, Value(ok));
}

}  // namespace

void KXLoginManager::setEnvironment(Environment value) { environment() = std::move(value); }

namespace {
std::shared_ptr<KXMicroBlogSession>& microBlog() {
  static NeverDestroyed<std::shared_ptr<KXMicroBlogSession>> session;
  return *session;
}
}  // namespace

void KXLoginManager::setMicroBlogSession(std::shared_ptr<KXMicroBlogSession> session) { microBlog() = std::move(session); }
std::shared_ptr<KXMicroBlogSession> KXLoginManager::microBlogSession() { return microBlog(); }

std::string KXLoginManager::commonQuerySuffix() {
  // Calling an empty std::function throws, so a hook that was not plugged in counts as an empty
  // suffix.
  return environment().commonQueryParameters ? environment().commonQueryParameters() : std::string();
}

std::shared_ptr<KXLoginManager> KXLoginManager::defaultLoginManager() {
  // Built on the first call, which also loads the archive, so the environment and the microblog
  // session have to be set before it.
  static NeverDestroyed<std::shared_ptr<KXLoginManager>> instance(
      create(GVFileManager::defaultManager()->userDirectory(), SecretStore::system()));
  return *instance;
}

std::shared_ptr<KXLoginManager> KXLoginManager::create(std::string folder, std::shared_ptr<SecretStore> store,
                                                       GVConnectionPool& pool) {
  // Owned by a shared_ptr from the start because post() calls shared_from_this(). The constructor
  // reads nothing; load() fills the fields.
  auto manager = std::make_shared<KXLoginManager>(std::move(folder), std::move(store), pool);
  manager->load();
  return manager;
}

KXLoginManager::KXLoginManager(std::string folder, std::shared_ptr<SecretStore> store, GVConnectionPool& pool)
    : folder_(std::move(folder)), store_(std::move(store)), pool_(pool) {}

KXLoginManager::~KXLoginManager() {
  if (verifySend_) verifySend_->invalidate();
}

std::string KXLoginManager::sdkVersion(const std::string& appVersion) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t dot = appVersion.find('.', start);
    parts.push_back(appVersion.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (parts.size() == 2) return appVersion + ".0.0";
  if (parts.size() == 3) return appVersion + ".0";
  if (parts.size() >= 4) return parts[0] + "." + parts[1] + "." + parts[2] + "." + parts[3];
  log(LogLevel::Warning, kTag, "WARNING: software version number is not valid!");
  return appVersion;
}

loginsdk::QuvokSdk& KXLoginManager::quvokSdk() {
  // Created on first use, and the version and vendor identifier are read only then; an environment
  // set later does not reach this SDK object.
  if (!sdk_) {
    const std::string version = environment().appVersion ? environment().appVersion() : std::string("1.0");
    sdk_ = std::make_unique<loginsdk::QuvokSdk>(sdkVersion(version), 1, this, store_);
    const std::string vendor = environment().vendorIdentifier ? environment().vendorIdentifier() : std::string();
    // The SDK gets exactly 15 UTF-16 units or nothing: a 36-unit identifier is cut to its first
    // 15, one of 14 units gives an empty string.
    sdk_->setDeviceIMEI(utf16Length(vendor) >= 15 ? utf16SubstringToIndex(vendor, 15) : std::string());
  }
  return *sdk_;
}

bool KXLoginManager::canAutoLogin() {
  // The SDK is asked first whether it can sign this account in without the password; if not, the
  // sealed ticket in pwdSig_ is enough. autoLoginWithCompletion makes the same choice in the same
  // order.
  if (uin_ != 0 && !quvokSdk().isNeedLoginWithPasswd(std::to_string(uin_), kMapAppid)) return true;
  return !pwdSig_.empty();
}

std::string KXLoginManager::displayName() const {
  if (!fullName_.empty()) return fullName_ + "(" + std::to_string(uin_) + ")";
  if (uin_ != 0) return "(" + std::to_string(uin_) + ")";
  return kNotSignedInName;
}

std::string KXLoginManager::hexST() const { return hex(stData_); }

std::shared_ptr<const Image> KXLoginManager::faceImage() const {
  return faceImage_ ? faceImage_ : imageNamedIfPresent("icon_me_login");
}

// The pair of pointers tells the outcome: both null means ST has arrived, an error without data is
// a failure, and data with an error of code 4 is a verify picture. They point at the caller's
// variables, so a callback copies what it wants to keep.
void KXLoginManager::report(const Data* data, const Error* error) {
  // The callback may register another one or start the next request.
  if (auto callBack = callBack_) callBack(data, error);
}

// ---- Sign-in.

bool KXLoginManager::login(uint64_t uin, const std::optional<std::string>& password, bool) {
  assertMainThread("KXLoginManager::login");
  // Only a missing password is refused here; an empty one is hashed and sent like any other.
  if (!password) return false;
  stateLogin_ = 0;
  // Only the first 16 UTF-16 units count, so a 20-unit password hashes the same as its first 16.
  // The min keeps the index inside shorter ones.
  const std::string cut = utf16SubstringToIndex(*password, std::min<size_t>(16, utf16Length(*password)));
  uin_ = uin;
  const auto digest = md5Digest(std::span(reinterpret_cast<const uint8_t*>(cut.data()), cut.size()));
  // The hex form stays for the microblog's sign-in, while the SDK gets the 16 raw bytes. uin_ and
  // pwdMd5_ are already replaced even if the SDK then declines to start.
  pwdMd5_ = hex(digest);
  kxLoginErrorText_.clear();
  const Data md5(digest.begin(), digest.end());
  return quvokSdk().loginWithPasswd(std::to_string(uin), kMapAppid, md5, kSigST,
                                    loginsdk::QuvokLoginPasswordMd5Remembered) == 0;
}

void KXLoginManager::autoLoginWithCompletion(std::function<void(bool)> completion) {
  // A refusal is queued too, so the completion does not run inside this call. The inner lambda
  // copies the completion because it outlives this frame.
  const auto refuse = [&completion] {
    if (completion) MainQueue::async([completion] { completion(false); });
  };
  if (!canAutoLogin()) {
    refuse();
    return;
  }
  stateLogin_ = 0;
  kxLoginErrorText_.clear();
  const std::string account = std::to_string(uin_);
  int started;
  if (quvokSdk().isNeedLoginWithPasswd(account, kMapAppid)) {
    started = quvokSdk().loginWithPasswd(account, kMapAppid, pwdSig_, kSigST, loginsdk::QuvokLoginSealedTicket);
  } else {
    started = quvokSdk().loginByExchangeSig(account, kMapAppid, kMapAppid, kSigST);
  }
  if (started != 0) {
    refuse();
    return;
  }
  // Stored only once the SDK has started; a refused start therefore leaves no handler behind for a
  // later SDK answer to call a second time.
  autoLoginCompletionHandler_ = std::move(completion);
}

// True means only that the exchange started. The key arrives in loginSuccessSig, which puts it in
// skey_ and posts the notification without calling the callback.
bool KXLoginManager::startExchangeSkey() {
  return quvokSdk().loginByExchangeSig(std::to_string(uin_), kMapAppid, kMapAppid, kSigSKEY) == 0;
}

void KXLoginManager::sendKXLoginVerifyInput(const std::string& code) {
  quvokSdk().checkPictureAndLogin(std::to_string(uin_), code);
}

void KXLoginManager::refreshKXLoginVerifyCode() { quvokSdk().refreshPictureData(std::to_string(uin_)); }

void KXLoginManager::loginMicroBlogServer() {
  // Zero lets connectionItemDidFinish look at stateLogin_, where 3 leads to handleMicroBlogReply.
  // A nonzero value left by sendPost would hand the reply to the callback unparsed.
  staNetRequest_ = 0;
  std::string url;
  Data body;
  const auto session = microBlog();
  // The order of the tests matters: pwdMd5_ is dereferenced only once it is known to be set. It is
  // empty after a launch that signed in by ticket.
  if (!session || !pwdMd5_ || !session->getBlogLoginData(static_cast<uint32_t>(uin_), *pwdMd5_, url, body)) {
    kxLoginErrorText_ = kNoMicroBlogText;
    const Error error{std::string(kNoMicroBlogText), 1, kNoMicroBlogText, {}};
    report(nullptr, &error);
    return;
  }
  post(url, std::move(body));
  stateLogin_ = 3;
}

void KXLoginManager::sendMicroBlogVerifyCode(const std::string& code) {
  verifyCode_ = code;
  if (verifySend_) verifySend_->invalidate();
  // The timer holds the manager weakly, so a pending code does not keep it alive.
  std::weak_ptr<KXLoginManager> weak = weak_from_this();
  verifySend_ = Timer::scheduledTimer(kVerifySendDelaySeconds, false, [weak](Timer&) {
    if (auto self = weak.lock()) self->doneSendVerify();
  });
}

void KXLoginManager::doneSendVerify() {
  verifySend_.reset();
  std::string url;
  Data body;
  const auto session = microBlog();
  if (!session || !session->getSendVerifyData(static_cast<uint32_t>(uin_), verifyCode_, url, body)) return;
  staNetRequest_ = 0;
  post(url, std::move(body));
  // State 4 instead of 3 marks the reply as the answer to a typed code; there a refusal logs the
  // whole account out.
  stateLogin_ = 4;
}

void KXLoginManager::stopMicroBlogLogining() {
  if (const auto session = microBlog()) session->setIsMicroBlogLogining(false);
}

void KXLoginManager::reloadVerifyUrl() { loginMicroBlogServer(); }

bool KXLoginManager::sendPost(const std::string& url, Data body) {
  post(url, std::move(body));
  stateLogin_ = 5;
  // Any nonzero step makes connectionItemDidFinish pass the reply on as it came, and keeps
  // finishWithoutMicroBlog from ending the chain on a failure.
  staNetRequest_ = 6;
  return true;
}

// ---- Ending.

void KXLoginManager::cancelRequest() {
  // A verify code still waiting to go out is a request too.
  if (verifySend_) verifySend_->invalidate();
  verifySend_.reset();
  // Only an existing SDK is reset; going through quvokSdk() would create one just to cancel. The
  // account's uin, tickets and session stay as they are.
  if (sdk_) sdk_->resetLoginProcess();
  kxLoginErrorText_.clear();
  pool_.removeTask(this);
}

void KXLoginManager::logout() {
  assertMainThread("KXLoginManager::logout");
  // uin_ is zeroed below, but the SDK still needs the old number to clear that account's data.
  const uint64_t leaving = uin_;
  fullName_.clear();
  faceImage_.reset();
  pwdMd5_.reset();
  pwdSig_.clear();
  stData_.clear();
  stDataBak_.clear();
  skey_.clear();
  sessionID_.clear();
  userID_.clear();
  uin_ = 0;
  kxType_ = kUnknownKxType;
  staNetRequest_ = 0;
  cancelRequest();
  if (const auto session = microBlog()) session->logout();
  if (sdk_) {
    sdk_->resetLoginProcess();
    sdk_->clearUserLoginData(std::to_string(leaving), kMapAppid);
  }
  kxLoginErrorText_.clear();
  // Must come last: it writes uin 0 and the emptied name, and with pwdSig_ empty it also resets
  // the keychain item, so the next launch finds no ticket.
  save();
}

// ---- The archive and the sealed ticket.

void KXLoginManager::storePasswordTicket() {
  KeychainItem item(kPasswordTicketItem, "", store_);
  const Status stored = pwdSig_.empty() ? item.resetKeychainItem() : item.setObjectForKey(kTicketKey, Value(pwdSig_));
  if (!stored.ok()) log(LogLevel::Warning, kTag, "the sign-in without password could not be kept");
}

void KXLoginManager::loadPasswordTicket() {
  KeychainItem item(kPasswordTicketItem, "", store_);
  const auto value = item.objectForKey(kTicketKey);
  pwdSig_ = value.ok() ? value->asData() : Data();
}

// The archive has no field names, so load() must read exactly this order: four magic bytes, uin as
// text, ticket, name, picture, two session strings, staff tag.
void KXLoginManager::save() {
  NSDataArchive archive;
  for (const char* c = kMagic; *c; ++c) archive.writeUChar(static_cast<uint8_t>(*c));
  archive.writeString(std::to_string(uin_));
  archive.writeData({});  // the sealed ticket lives in the secret store
  archive.writeString(fullName_);
  const auto face = faceImage();
  const auto png = face ? face->pngData() : std::nullopt;
  archive.writeData(png ? ByteView(*png) : ByteView());
  if (const auto session = microBlog()) {
    session->saveToArchive(archive);  // the microblog session: sid and ksid
  } else {
    // Two empty strings hold the session's place so that the staff tag stays where load() expects
    // it.
    archive.writeString("");
    archive.writeString("");
  }
  archive.writeUInt(kxType_);
  // A folder that cannot be created is not reported here; the write below then fails and logs it.
  std::error_code ignored;
  std::filesystem::create_directories(folder_, ignored);
  if (!writeFileAtomically(std::filesystem::path(folder_) / kArchiveFile, archive.data()).ok()) {
    log(LogLevel::Warning, kTag, "cannot write user.dat");
  }
  storePasswordTicket();
}

void KXLoginManager::load() {
  // Read before the file, because a ticket found in the file is taken only when the secret store
  // had none.
  loadPasswordTicket();
  auto bytes = readFile(std::filesystem::path(folder_) / kArchiveFile);
  // The size test comes first so that comparing four bytes cannot run past a short file. A missing
  // or foreign file leaves the other fields as they were.
  if (!bytes.ok() || bytes->size() < 16 || !std::equal(kMagic, kMagic + 4, bytes->begin())) return;
  NSDataArchive archive(std::move(*bytes));
  for (int i = 0; i < 4; ++i) archive.readUChar();
  const std::string uinText = archive.readString().value_or("0");
  // Text that does not start with a number gives 0, which the rest of the class treats as no
  // account.
  uin_ = std::strtoull(uinText.c_str(), nullptr, 10);
  // A ticket an older file still holds moves to the secret store; the file forgets it at the next save.
  if (auto sig = archive.readData(); sig && !sig->empty() && pwdSig_.empty()) {
    pwdSig_ = std::move(*sig);
    storePasswordTicket();
  }
  fullName_ = archive.readString().value_or("");
  if (auto face = archive.readData(); face && !face->empty()) faceImage_ = Image::fromData(*face);
  if (const auto session = microBlog()) {
    session->loadFromArchive(archive);
  } else {
    archive.readString();
    archive.readString();
  }
  kxType_ = archive.length() >= 4 ? archive.readUInt() : kUnknownKxType;
}

// ---- The SDK's answers.

void KXLoginManager::completeAutoLogin(bool ok) {
  if (!autoLoginCompletionHandler_) return;
  // The slot is emptied before the call is queued, so one sign-in completes once and the
  // completion may start another.
  auto completion = std::exchange(autoLoginCompletionHandler_, nullptr);
  MainQueue::async([completion, ok] { completion(ok); });
}

void KXLoginManager::loginSuccessSig(const loginsdk::MemSigList* sigs, const loginsdk::QuvokUserInfo*,
                                     const loginsdk::Data* passwdSig) {
  std::shared_ptr<loginsdk::MemSig> st, skey;
  if (sigs) {
    for (const auto& sig : *sigs) {
      if (!st && sig->sigName == "ST") st = sig;
      if (!skey && sig->sigName == "SKEY") skey = sig;
    }
  }
  // An SKEY takes precedence: ST, the password ticket and the callback are then left alone.
  if (skey) {
    skey_ = std::string(skey->sig.begin(), skey->sig.end());
  } else if (st) {
    stData_ = st->sig;
    // The copy lets handleHeadImage put ST back into stData_ when the map server's sign-in ends.
    stDataBak_ = st->sig;
    // An answer without a ticket clears the old one. Nothing is written here; the secret store
    // changes at the next save().
    pwdSig_ = passwdSig ? *passwdSig : Data();
    kxLoginErrorText_.clear();
    report(nullptr, nullptr);
    completeAutoLogin(true);
  }
  postResult(true);
}

void KXLoginManager::loginFailed(int type, const std::optional<std::string>& message) {
  // Type 1 is reported as code -1000, every other type as 201.
  const Error error{std::string(kKXLoginErrorDomain), type == 1 ? -1000 : 201, message.value_or(""), {}};
  // Cleared before the callback runs, so it already sees isKXLogined() false. uin_, the name and
  // pwdSig_ are kept.
  pwdMd5_.reset();
  stData_.clear();
  stDataBak_.clear();
  skey_.clear();
  kxType_ = kUnknownKxType;
  kxLoginErrorText_ = message.value_or("");
  report(nullptr, &error);
  completeAutoLogin(false);
  postResult(false);
}

void KXLoginManager::showPicture(const loginsdk::Data* picture) {
  const Error error{std::string(kKXLoginErrorDomain), 4, "verify picture", {}};
  // A missing picture becomes empty data, so the callback gets a non-null pointer with code 4
  // either way.
  const Data bytes = picture ? *picture : Data();
  report(&bytes, &error);
  // An automatic sign-in cannot type a code, so it ends as failed, though no result notification
  // goes out. The form can still continue with sendKXLoginVerifyInput.
  completeAutoLogin(false);
}
