/*
 * Keeps login signatures in memory, grouped by appid and then by name, and turns single ones into
 * byte records and back. A signature goes in through setMemSig, which makes the appid's entry when
 * needed; priority and time can be set only on an entry that exists. encodeUserPwdSig writes
 * dwUserUin, appid, name, key and signature, sealed if a key is passed, and decodeUserPwdSigData
 * reads them back in that order and accepts only a record of this user and the given appid.
 */
#include "loginsdk/mem_sig.hpp"

#include <algorithm>
#include <ctime>

#include "loginsdk/quvok_log.hpp"

namespace loginsdk {

std::string MemSig::description() const {
  return "appid " + std::to_string(dwAppid) + " " + sigName + " sig " + std::to_string(sig.size()) + " bytes, key " +
         std::to_string(sigKey.size()) + " bytes";
}

std::string QuvokUserInfo::description() const {
  return "dwUserUin=" + std::to_string(dwUserUin) + " sUserMainAccount=" + sUserMainAccount +
         " wFaceId=" + std::to_string(wFaceId) + " cAge=" + std::to_string(cAge) +
         " cGender=" + std::to_string(cGender) + " sNickName=" + sNickName;
}

void MemSigManager::addSig(std::shared_ptr<MemSig> sig) {
  // std::move here is only a cast: the pointer is emptied inside the assignment, after sigName has
  // been read for the key. A second signature of the same name replaces the first.
  if (sig) sigDict_[sig->sigName] = std::move(sig);
}

std::shared_ptr<MemSig> MemSigManager::sigByName(const std::string& name) const {
  auto found = sigDict_.find(name);
  return found == sigDict_.end() ? nullptr : found->second;
}

void MemSigManager::printSig() const {
  for (const auto& [name, sig] : sigDict_) quvokDebug("%s", sig->description().c_str());
}

void MemAppidSig::printAppidSig() const {
  quvokDebug("appid %u priority %u time %u", dwAppid, dwPriority, dwTime);
  memSigManager.printSig();
}

void MemAppidSigManager::setMemSig(std::shared_ptr<MemSig> sig) {
  if (!sig) return;
  const std::string key = std::to_string(sig->dwAppid);
  // Builds a new entry only for an unseen appid; an existing one keeps its priority and time.
  auto found = appidSigDic_.try_emplace(key, sig->dwAppid).first;
  found->second.addAppidSig(std::move(sig));
}

std::shared_ptr<MemSig> MemAppidSigManager::memSigByAppid(uint32_t appid, const std::string& name) const {
  const MemAppidSig* found = entry(appid);
  return found ? found->appidSigByName(name) : nullptr;
}

// The pointer leads into appidSigDic_ and is dead once removeMemSigByAppid erases that entry.
const MemAppidSig* MemAppidSigManager::entry(uint32_t appid) const {
  auto found = appidSigDic_.find(std::to_string(appid));
  return found == appidSigDic_.end() ? nullptr : &found->second;
}

void MemAppidSigManager::removeMemSigByAppid(uint32_t appid) { appidSigDic_.erase(std::to_string(appid)); }

void MemAppidSigManager::setMemPriority(uint32_t priority, uint32_t time, uint32_t appid) {
  auto found = appidSigDic_.find(std::to_string(appid));
  if (found == appidSigDic_.end()) return;
  found->second.dwPriority = priority;
  found->second.dwTime = time;
}

uint32_t MemAppidSigManager::topPriorityAppid() const {
  const MemAppidSig* best = nullptr;
  for (const auto& [key, entry] : appidSigDic_) {
    // The lowest number wins: of 3, 1 and 2 the entry with 1 is taken. On a tie the first one met
    // stays.
    if (!best || entry.dwPriority < best->dwPriority) best = &entry;
  }
  return best ? best->dwAppid : 0;
}

void MemAppidSigManager::printAppidSigAll() const {
  for (const auto& [key, entry] : appidSigDic_) entry.printAppidSig();
}

MemUserAppidSig::MemUserAppidSig(uint32_t, uint32_t, uint32_t) {}

void MemUserAppidSig::setPriority(uint32_t priority, uint32_t secondsFromNow, uint32_t appid) {
  // Turns a span into a point in time: at clock 1000, 60 seconds are stored as 1060.
  userSigList_.setMemPriority(priority, static_cast<uint32_t>(std::time(nullptr)) + secondsFromNow, appid);
}

namespace {

bool putField(Data& out, ByteView bytes) {
  // The length has two bytes, so 65535 is the most a field can hold. Checking before writing
  // leaves the output as it was when a field is refused.
  if (bytes.size() > UINT16_MAX) return false;
  put_u16_be(out, static_cast<uint16_t>(bytes.size()));
  put_bytes(out, bytes);
  return true;
}

std::optional<QuvokKey> sealingKeyFrom(const Data& key, const std::optional<QuvokKey>& defaultKey) {
  // A key under 16 bytes, even an empty one, gives way to the default, which may itself be absent;
  // of a longer one only the leading bytes that fit count.
  if (key.size() < 16) return defaultKey;
  QuvokKey chosen;
  std::copy_n(key.begin(), chosen.size(), chosen.begin());
  return chosen;
}

}  // namespace

bool MemUserAppidSig::encodeUserPwdSig(const MemSig& sig, const Data* key, const std::optional<QuvokKey>& defaultKey,
                                       Data& out) const {
  // Built apart from out, so an oversized field leaves out untouched. A name of 2, a key of 16 and
  // a signature of 32 bytes make 8 + 4 + 18 + 34 = 64 bytes.
  Data plain;
  put_u32_be(plain, userInfo_.dwUserUin);
  put_u32_be(plain, sig.dwAppid);
  const ByteView name(reinterpret_cast<const uint8_t*>(sig.sigName.data()), sig.sigName.size());
  if (!putField(plain, name) || !putField(plain, sig.sigKey) || !putField(plain, sig.sig)) return false;
  // A null key means no sealing, unlike a short key, which selects the default.
  if (!key) {
    put_bytes(out, plain);
    return true;
  }
  const auto sealingKey = sealingKeyFrom(*key, defaultKey);
  return sealingKey && quvok_seal(plain, *sealingKey, out);
}

int MemUserAppidSig::decodeUserPwdSigData(ByteView data, uint32_t appid, const Data* key,
                                          const std::optional<QuvokKey>& defaultKey, MemSig& sig) const {
  Data plain;
  if (key) {
    const auto sealingKey = sealingKeyFrom(*key, defaultKey);
    auto unsealed = sealingKey ? quvok_unseal(data, *sealingKey, kMaximumPlainLength) : std::nullopt;
    if (!unsealed) {
      quvokError("UbexDecrypt error");
      return -1;
    }
    plain = std::move(*unsealed);
  } else {
    plain.assign(data.begin(), data.end());
  }
  const uint8_t* cursor = plain.data();
  int32_t left = countOf(plain);
  uint32_t uin = 0;
  uint32_t sigAppid = 0;
  if (read_u32_be(cursor, left, uin) != 0 || uin != userInfo_.dwUserUin) {
    quvokError("dwUin error");
    return -1;
  }
  if (read_u32_be(cursor, left, sigAppid) != 0 || sigAppid != appid) {
    quvokError("dwAppid error");
    return -1;
  }
  uint16_t length = 0;
  Data name;
  Data sigKey;
  Data sigBytes;
  if (read_u16_be(cursor, left, length) != 0 || read_bytes(cursor, left, length, name) != 0) return -1;
  if (read_u16_be(cursor, left, length) != 0 || read_bytes(cursor, left, length, sigKey) != 0) return -1;
  if (read_u16_be(cursor, left, length) != 0 || read_bytes(cursor, left, length, sigBytes) != 0) return -1;
  // sig is written only from here on, after its fields have been read, so a return of -1 leaves it
  // unchanged.
  sig.dwAppid = sigAppid;
  sig.sigName.assign(name.begin(), name.end());
  sig.sigKey = std::move(sigKey);
  sig.sig = std::move(sigBytes);
  return 0;
}

void MemUserAppidSig::printUserAndSig() const {
  quvokDebug("%s", userInfo_.description().c_str());
  userSigList_.printAppidSigAll();
}

}  // namespace loginsdk
