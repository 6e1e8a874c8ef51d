#pragma once
// The in-memory ticket caches: one ticket (MemSig), the tickets of one appid, all appids of one
// user, and the user's cache with its profile. The same cache seals the password ticket TGTGT
// into the byte string the app may keep for a later login without the password, and reads it back.
// Nothing here is written to disk. Main thread only.
#include <map>
#include <memory>
#include <string>

#include "loginsdk/quvok_crypto.hpp"

namespace loginsdk {

struct MemSig {
  std::string sigName;
  uint32_t dwAppid = 0;
  Data sig;
  Data sigKey;

  // Appid, name and byte counts, never the bytes: safe for the log.
  std::string description() const;
};

// The profile of an account, filled from the records 0x118 and 0x11a of a login answer.
struct QuvokUserInfo {
  uint32_t dwUserUin = 0;
  std::string sUserMainAccount;
  uint16_t wFaceId = 0;
  uint8_t cAge = 0;
  uint8_t cGender = 0;
  std::string sNickName;

  std::string description() const;
};

class MemSigManager {
 public:
  void addSig(std::shared_ptr<MemSig> sig);
  std::shared_ptr<MemSig> sigByName(const std::string& name) const;
  const std::map<std::string, std::shared_ptr<MemSig>>& sigDict() const { return sigDict_; }
  void printSig() const;

 private:
  std::map<std::string, std::shared_ptr<MemSig>> sigDict_;
};

class MemAppidSig {
 public:
  explicit MemAppidSig(uint32_t appid) : dwAppid(appid) {}
  void addAppidSig(std::shared_ptr<MemSig> sig) { memSigManager.addSig(std::move(sig)); }
  std::shared_ptr<MemSig> appidSigByName(const std::string& name) const { return memSigManager.sigByName(name); }
  void printAppidSig() const;

  uint32_t dwAppid;
  uint32_t dwPriority = 0;
  uint32_t dwTime = 0;
  MemSigManager memSigManager;
};

class MemAppidSigManager {
 public:
  void setMemSig(std::shared_ptr<MemSig> sig);
  std::shared_ptr<MemSig> memSigByAppid(uint32_t appid, const std::string& name) const;
  void removeMemSigByAppid(uint32_t appid);
  void setMemPriority(uint32_t priority, uint32_t time, uint32_t appid);
  // The appid whose priority is smallest; the first met among equals; 0 without entries.
  uint32_t topPriorityAppid() const;
  const MemAppidSig* entry(uint32_t appid) const;
  void printAppidSigAll() const;

 private:
  std::map<std::string, MemAppidSig> appidSigDic_;  // decimal appid text
};

class MemUserAppidSig {
 public:
  // The tickets' plain layout is refused beyond this (the unsealing buffer).
  static constexpr size_t kMaximumPlainLength = kQuvokSealBufferLength;

  MemUserAppidSig(uint32_t appVersion = 0, uint32_t pubNo = 0, uint32_t clientType = 0);

  std::shared_ptr<MemSig> sigByAppid(uint32_t appid, const std::string& name) const {
    return userSigList_.memSigByAppid(appid, name);
  }
  void removeSigByAppid(uint32_t appid) { userSigList_.removeMemSigByAppid(appid); }
  void setSig(std::shared_ptr<MemSig> sig) { userSigList_.setMemSig(std::move(sig)); }
  uint32_t topPriorityAppid() const { return userSigList_.topPriorityAppid(); }
  // `secondsFromNow` is added to the local time.
  void setPriority(uint32_t priority, uint32_t secondsFromNow, uint32_t appid);

  void setUserUin(uint32_t uin) { userInfo_.dwUserUin = uin; }
  uint32_t userUin() const { return userInfo_.dwUserUin; }
  QuvokUserInfo& userInfo() { return userInfo_; }
  const QuvokUserInfo& userInfo() const { return userInfo_; }
  const MemAppidSigManager& userSigList() const { return userSigList_; }

  // Seals the password ticket under the first 16 bytes of `key`; a shorter key falls back to
  // `defaultKey`, and with neither no ticket is made (false). Without a key at all the plain
  // layout is appended. False also when a field does not fit its length or no random padding
  // could be had.
  bool encodeUserPwdSig(const MemSig& sig, const Data* key, const std::optional<QuvokKey>& defaultKey, Data& out) const;
  // Reads a sealed password ticket of this user and appid into `sig`: 0, or -1 on an unsealing
  // failure, another uin or appid, or a length beyond the bytes there.
  int decodeUserPwdSigData(ByteView data, uint32_t appid, const Data* key, const std::optional<QuvokKey>& defaultKey,
                           MemSig& sig) const;

  void printUserAndSig() const;

 private:
  QuvokUserInfo userInfo_;
  MemAppidSigManager userSigList_;
};

// The installation's default sealing key: 16 random bytes drawn at the first use and kept in the
// secret store (item "QuvokSealingKey"); nothing when no random key or no store can be had.
std::optional<QuvokKey> quvokDefaultSealingKey();
// Test hook: forget the key cached in this process.
void resetQuvokDefaultSealingKeyForTesting();

}  // namespace loginsdk
