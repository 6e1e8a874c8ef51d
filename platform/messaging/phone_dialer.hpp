#pragma once
// PhoneDialer: places a call, as the phone does when an app opens a "tel:" URL. The number must
// be a phone number (digits, with an optional leading "+"; at most 20 characters): anything else
// dials nothing, so no text from a server or a contact can slip other URL parts in. Each call is
// logged and recorded (recentCalls); then the "tel:" URL goes to URLSchemeRegistry, which hands it
// to the desktop's handler of the scheme. A headless run sets recordOnly: the call is recorded
// and logged but starts nothing on the machine.
//
// Main thread only.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class PhoneDialer {
 public:
  static constexpr size_t kMaximumDigits = 20;
  static constexpr size_t kRecentCalls = 50;

  // The "tel:" URL of a number, or "" when the number is no phone number.
  static std::string telURL(std::string_view number);
  // True when the call was handed on (or recorded only, in a headless run).
  static bool dial(std::string_view number);

  static void setRecordOnly(bool recordOnly);
  static bool recordOnly();
  // The numbers dialled in this process, oldest first (the last kRecentCalls).
  static std::vector<std::string> recentCalls();
  static void clearRecentCallsForTesting();
};

}  // namespace platform
