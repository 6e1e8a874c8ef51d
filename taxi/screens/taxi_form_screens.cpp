/*
 * Holds the one table of page builders that the screens share, and fills in the phone lookup,
 * which needs only the user defaults and no plugged-in form.
 */
#include "taxi/screens/taxi_form_screens.hpp"

#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "taxi/forms/taxi_settings_manager.hpp"

namespace {

// The forms keep the verified phone under their keys.
std::optional<std::string> phoneFromDefaults() {
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  // A stored number counts only while the verified flag is set; a missing or empty one gives
  // nullopt too.
  if (!defaults.boolForKey(KKeyTaxiSettingsIsVerified)) return std::nullopt;
  std::optional<std::string> phone = defaults.stringForKey(KKeyTaxiSettingsPhoneNumber);
  if (!phone || phone->empty()) return std::nullopt;
  return phone;
}

}  // namespace

TaxiFormScreens& TaxiFormScreens::shared() {
  static platform::NeverDestroyed<TaxiFormScreens> screens([] {
    TaxiFormScreens made;
    // The other builders start empty, so callers test them before calling.
    made.verifiedPhone = phoneFromDefaults;
    return made;
  }());
  return screens.get();
}

void TaxiFormScreens::logMissing(const char* page) {
  platform::log(platform::LogLevel::Info, "taxi", std::string(page) + " is not in this build");
}
