#pragma once
// GVPeloryUserInfo: the user's sign-in through the messaging app: the authorisation code, the
// OAuth tokens and their lifetime, the profile and head picture, and the map user server's
// session opened with those tokens. The messaging app's SDK manager (share/dunami_sdk_manager.hpp)
// owns the one record, fills it step by step as the sign-in's answers arrive and saves it; the me
// page and the favourites read it through that manager.
//
// Stored entries, each one item of the secret store named by its key (an entry still found under
// the same key in the user defaults is read, moved to the secret store and removed there):
//   "peiloryinfo"    {"at", "oi", "ei", "rt", "time"} and, only when both are set, "nn", "hiurl"
//   "sessionID", "kxUserID", "sessionIDTime"
// The head picture is "pelory.png" in the Documents folder, written atomically.
// Times are seconds since 1 January 2001. Main thread only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/graphics/image.hpp"
#include "platform/security/secret_store.hpp"

class GVPeloryUserInfo {
 public:
  static constexpr double kSessionLifetimeSeconds = 82'800;
  static constexpr double kRenewBeforeSeconds = 1'000;
  enum TokenState : int { NoTokens = 0, Expired = 1, Usable = 2 };

  explicit GVPeloryUserInfo(std::shared_ptr<platform::SecretStore> store = platform::SecretStore::system());

  bool isPeloryLogined() const;
  bool isMapServerLogined() const { return !kxSessionID.empty() && !kxUserID.empty(); }
  void loadPeloryInfo();
  void savePeloryInfo();
  int checkPeloryInfoType() const;
  void loadPeloryHeadImage();
  void savePeloryHeadImage();
  void loadKXSessionID();
  void saveKXSessionID();
  bool checkKXSessionIDState() const;
  void resetPeloryInfo();
  void resetKXInfo();
  // Now, in seconds since 2001.
  static double now();

  std::string authCode, accessToken, openId, refreshToken;
  int32_t expiresIn = 0;
  double time = 0;
  std::string nickName, sex, country, province, city, headImageUrl;
  std::shared_ptr<const platform::Image> headImage;
  std::filesystem::path headImageFullPath;
  std::string kxNickName, kxSessionID, kxUserID, kxHeadImageUrl, kxHeadImage;
  double kxSessionIDTime = 0;

 private:
  std::shared_ptr<platform::SecretStore> store_;
};
