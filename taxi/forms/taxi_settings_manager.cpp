/*
 * Keeps the verified phone number and its flag in memory over a pair of user-defaults entries.
 * Construction loads both, so a manager is ready as soon as getInstance returns it. After that,
 * setVerified updates the memory and the defaults together, and the getters read only the memory.
 */
#include "taxi/forms/taxi_settings_manager.hpp"

#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/user_defaults.hpp"

TaxiSettingsManager& TaxiSettingsManager::getInstance() {
  static platform::NeverDestroyed<TaxiSettingsManager> instance(platform::UserDefaults::standard());
  return *instance;
}

TaxiSettingsManager::TaxiSettingsManager(platform::UserDefaults& defaults) : defaults_(defaults) {
  loadFromUserDefaults();
}

// The flag drops to false first, so it comes back true only when both the stored flag and a
// non-empty number are found.
void TaxiSettingsManager::loadFromUserDefaults() {
  bIsVerified_ = false;
  if (!defaults_.boolForKey(KKeyTaxiSettingsIsVerified)) return;
  const auto number = defaults_.stringForKey(KKeyTaxiSettingsPhoneNumber);
  if (number && !number->empty()) {
    bIsVerified_ = true;
    strVerifiedPhoneNum_ = *number;
    return;
  }
  // A flag without its number would let orders go out without a phone.
  defaults_.setBool(KKeyTaxiSettingsIsVerified, false);
  // With the flag now stored as false, the next load returns at its first check.
  defaults_.synchronize();
}

void TaxiSettingsManager::setVerified(std::string_view phoneNumber) {
  if (phoneNumber.empty()) return;
  bIsVerified_ = true;
  strVerifiedPhoneNum_ = std::string(phoneNumber);
  defaults_.setBool(KKeyTaxiSettingsIsVerified, true);
  defaults_.setObject(KKeyTaxiSettingsPhoneNumber, platform::Value(strVerifiedPhoneNum_));
  defaults_.synchronize();
}
