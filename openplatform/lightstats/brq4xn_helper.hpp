#pragma once
// The device facts the light analytics kit sends (`BRQ4XNEnv`), the one user row
// (`BRQ4XNUser`) with its user type, and the kit's byte helpers: the RC4 of its uploads, gzip,
// and the link-level address of the device's first network interface.
//
// Facts are gathered once, when the helper is made; the user record is loaded once from the
// store and then kept. Any thread (the record under a lock).
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/data.hpp"

class BRQ4XNStore;

struct BRQ4XNEnv {
  std::string platform;
  std::string ifv;
  std::string ifa;
  std::string devicename;
  std::string modulename;
  std::string os_version;
  bool jailbroken = false;
  std::string timezone;
  std::string resolution;
  std::string deviceid;
  std::string language;
  std::string mccmnc;
  std::string app_version;
  std::string sdk_version = "0.5.5";

  // Gathered from the machine, the application's bundle and the user defaults.
  static BRQ4XNEnv gather();
};

struct BRQ4XNUser {
  std::string uid;
  int64_t userType = 0;
  std::string appVer;
  uint64_t tagTime = 0;
};

class BRQ4XNHelper {
 public:
  static constexpr std::string_view kCipherKeySetting = "OpenPlatformStatsCipherKey";

  explicit BRQ4XNHelper(BRQ4XNEnv env);

  const BRQ4XNEnv& getEnv() const { return env_; }
  // The user record, its type brought up to date on the first call (and written back to the
  // store when it changed); nothing when the store has no row.
  std::optional<BRQ4XNUser> getUser(BRQ4XNStore& store);

  // The user type rules on their own: a later local day of the year, or another app version,
  // make a user a returning one (2); both at one start make 3.
  static BRQ4XNUser updatedUser(BRQ4XNUser user, const std::string& currentAppVersion, uint64_t now, bool* changed);

  // RC4 in place with the kit's key (its 32 characters used as 32 key bytes).
  static void ChiperRC4(platform::Data& bytes);
  // 0 and the gzip of the bytes, or -1 for empty input or a failure.
  static int GZip(platform::ByteView bytes, platform::Data& out);
  static int GUnzip(platform::ByteView bytes, platform::Data& out);
  // "AA:BB:CC:DD:EE:FF" of "en0", else of the first interface that is not loopback; a failure
  // text when there is none.
  static std::string getMacAddress();

 private:
  BRQ4XNEnv env_;
  std::mutex mutex_;
  std::optional<BRQ4XNUser> user_;
  bool userLoaded_ = false;
};
