#pragma once
// TaxiSettingsManager: the phone number verified for taxi orders and its flag, kept in the user
// defaults. A stored flag without a number reads as not verified and the flag is written back as
// false. There is no way to clear a verification; a new one replaces the number.
//
// Also the three user-defaults keys of the taxi screens.
// Main thread only (its creation is guarded, as the screens of other threads never reach it).
#include <memory>
#include <string>
#include <string_view>

namespace platform {
class UserDefaults;
}

inline constexpr std::string_view KKeyTaxiSettingsIsVerified = "KKeyTaxiSettingsIsVerified";
inline constexpr std::string_view KKeyTaxiSettingsPhoneNumber = "KKeyTaxiSettingsPhoneNumber";
// The order history was asked from the server in this run.
inline constexpr std::string_view KKeyTaxiSettingsIsHistoryRecRequested = "KKeyTaxiSettingsIsHistoryRecRequested";

class TaxiSettingsManager {
 public:
  // The shared manager over the standard user defaults; loads on creation.
  static TaxiSettingsManager& getInstance();
  // A manager over other defaults (tests); loads on creation.
  explicit TaxiSettingsManager(platform::UserDefaults& defaults);

  void loadFromUserDefaults();
  // Ignored for an empty number; otherwise stores it as verified and synchronizes the defaults.
  void setVerified(std::string_view phoneNumber);

  bool bIsVerified() const { return bIsVerified_; }
  const std::string& strVerifiedPhoneNum() const { return strVerifiedPhoneNum_; }

 private:
  platform::UserDefaults& defaults_;
  bool bIsVerified_ = false;
  std::string strVerifiedPhoneNum_;
};
