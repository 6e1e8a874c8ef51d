/*
 * Keeps the sign-in record in the secret store and judges whether its tokens and map session can
 * still be used. Loads and saves go through readEntry and writeEntry, where a null value means no
 * entry. The save methods erase an incomplete record, so the resets clear their fields and then
 * simply save. Ages are measured by now() against the stored times, so those must be on the same
 * 2001 scale.
 */
#include "share/pelory/gv_pelory_user_info.hpp"

#include "platform/foundation/clock.hpp"
#include "platform/foundation/date.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/security/keychain_item.hpp"

using namespace platform;

namespace {

constexpr const char* kInfoKey = "peiloryinfo";
constexpr const char* kSessionKey = "sessionID";
constexpr const char* kUserKey = "kxUserID";
constexpr const char* kSessionTimeKey = "sessionIDTime";
constexpr const char* kValueKey = "value";

// A value found in the user defaults wins over the one in the secret store and overwrites it.
Value readEntry(const std::shared_ptr<SecretStore>& store, const char* key) {
  KeychainItem item(key, "", store);
  // An entry an older build kept in the user defaults moves to the secret store.
  UserDefaults& defaults = UserDefaults::standard();
  const Value old = defaults.dictionaryRepresentation()[key];
  if (!old.isNull()) {
    // The old copy goes only after the store has accepted the value; if that fails, the next read
    // tries the move again.
    if (item.setObjectForKey(kValueKey, old).ok()) defaults.removeObject(key);
    return old;
  }
  auto value = item.objectForKey(kValueKey);
  return value.ok() ? *value : Value();
}

// A null value clears the item. A failure is logged and not returned, so callers go on as if
// saved.
void writeEntry(const std::shared_ptr<SecretStore>& store, const char* key, const Value& value) {
  KeychainItem item(key, "", store);
  const Status done = value.isNull() ? item.resetKeychainItem() : item.setObjectForKey(kValueKey, value);
  if (!done.ok()) logf(LogLevel::Warning, "GVPeloryUserInfo", "cannot keep %s", key);
}

}  // namespace

GVPeloryUserInfo::GVPeloryUserInfo(std::shared_ptr<SecretStore> store)
    : headImageFullPath(Sandbox::documentsDirectory() / "pelory.png"), store_(std::move(store)) {}

double GVPeloryUserInfo::now() { return Clock::current()->wallTime() - kTimeIntervalBetween1970And2001; }

// Needs the profile as well as the tokens: a record with tokens but no nickname or picture URL
// does not count as signed in.
bool GVPeloryUserInfo::isPeloryLogined() const {
  return !accessToken.empty() && !openId.empty() && !refreshToken.empty() && !nickName.empty() && !headImageUrl.empty();
}

void GVPeloryUserInfo::loadPeloryInfo() {
  const Value info = readEntry(store_, kInfoKey);
  accessToken = info["at"].asString();
  openId = info["oi"].asString();
  expiresIn = static_cast<int32_t>(info["ei"].asInt());
  refreshToken = info["rt"].asString();
  time = info["time"].asDouble();
  nickName = info["nn"].asString();
  headImageUrl = info["hiurl"].asString();
}

void GVPeloryUserInfo::savePeloryInfo() {
  // One missing token erases the whole entry; resetPeloryInfo relies on this.
  if (accessToken.empty() || openId.empty() || refreshToken.empty()) {
    writeEntry(store_, kInfoKey, Value());
    return;
  }
  Value info = Value::dictionary({{"at", accessToken}, {"oi", openId}, {"ei", int64_t{expiresIn}}, {"rt", refreshToken},
                                  {"time", time}});
  // The name and picture URL are stored as a pair or not at all.
  if (!nickName.empty() && !headImageUrl.empty()) {
    info.set("nn", nickName);
    info.set("hiurl", headImageUrl);
  }
  writeEntry(store_, kInfoKey, info);
}

int GVPeloryUserInfo::checkPeloryInfoType() const {
  if (accessToken.empty() || openId.empty() || refreshToken.empty()) return NoTokens;
  // Without a positive lifetime the tokens are taken as usable, with no check of their age.
  if (expiresIn < 1) return Usable;
  // With expiresIn 7200 the tokens count as expired after more than 6200 seconds. A lifetime under
  // 1000 makes the limit negative, so they are expired from the start.
  return now() - time > expiresIn - kRenewBeforeSeconds ? Expired : Usable;
}

void GVPeloryUserInfo::loadPeloryHeadImage() {
  if (std::filesystem::exists(headImageFullPath)) headImage = Image::fromFile(headImageFullPath);
}

// Without a picture in memory the stored file is deleted. If encoding to PNG fails, the file
// already there stays.
void GVPeloryUserInfo::savePeloryHeadImage() {
  if (headImage) {
    if (auto png = headImage->pngData()) (void)writeFileAtomically(headImageFullPath, *png);
    return;
  }
  // The overload with an error code does not throw when the removal fails.
  std::error_code ignored;
  std::filesystem::remove(headImageFullPath, ignored);
}

void GVPeloryUserInfo::loadKXSessionID() {
  kxSessionID = readEntry(store_, kSessionKey).asString();
  kxUserID = readEntry(store_, kUserKey).asString();
  kxSessionIDTime = readEntry(store_, kSessionTimeKey).asDouble();
}

// The three entries are kept or cleared together, so a session ID is not stored without its user.
void GVPeloryUserInfo::saveKXSessionID() {
  const bool keep = !kxSessionID.empty() && !kxUserID.empty();
  writeEntry(store_, kSessionKey, keep ? Value(kxSessionID) : Value());
  writeEntry(store_, kUserKey, keep ? Value(kxUserID) : Value());
  writeEntry(store_, kSessionTimeKey, keep ? Value(kxSessionIDTime) : Value());
}

// The limit is 23 hours; a session of exactly 82800 seconds still passes.
bool GVPeloryUserInfo::checkKXSessionIDState() const {
  return isMapServerLogined() && !(now() - kxSessionIDTime > kSessionLifetimeSeconds);
}

// Leaves the map server's session alone, which resetKXInfo clears. The time field may stay, since
// without tokens it is not looked at.
void GVPeloryUserInfo::resetPeloryInfo() {
  authCode.clear();
  accessToken.clear();
  openId.clear();
  refreshToken.clear();
  expiresIn = 0;
  nickName.clear();
  sex.clear();
  country.clear();
  province.clear();
  city.clear();
  headImageUrl.clear();
  headImage.reset();
  savePeloryInfo();
}

void GVPeloryUserInfo::resetKXInfo() {
  kxNickName.clear();
  kxSessionID.clear();
  kxUserID.clear();
  kxHeadImageUrl.clear();
  kxHeadImage.clear();
  kxSessionIDTime = 0;
  saveKXSessionID();
}
