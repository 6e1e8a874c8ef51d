/*
 * Checks a number, turns it into a "tel:" URL and passes that to the shared URL scheme registry.
 * dial() relies on telURL() for the check: an empty string means refusal, and nothing is then
 * recorded or opened. The record-only switch and the list of dialled numbers live in one
 * process-wide state, which the small accessors at the end read and change.
 */
#include "platform/messaging/phone_dialer.hpp"

#include <algorithm>
#include <cctype>

#include "platform/foundation/log.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/ui/url_scheme_registry.hpp"

namespace platform {

namespace {

struct DialerState {
  bool recordOnly = false;
  std::vector<std::string> calls;
};

DialerState& state() {
  static NeverDestroyed<DialerState> instance;
  return *instance;
}

}  // namespace

std::string PhoneDialer::telURL(std::string_view number) {
  // One leading plus is set aside, so "++86" leaves "+86" and fails the digit test, and "+" alone
  // leaves nothing.
  const std::string_view digits = number.starts_with('+') ? number.substr(1) : number;
  if (digits.empty() || digits.size() > kMaximumDigits ||
      !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
    return "";
  }
  return "tel:" + std::string(number);
}

bool PhoneDialer::dial(std::string_view number) {
  assertMainThread("PhoneDialer::dial");
  const std::string url = telURL(number);
  if (url.empty()) {
    log(LogLevel::Warning, "PhoneDialer", "not a phone number; nothing dialled");
    return false;
  }
  DialerState& dialer = state();
  // Recorded before the hand-over, so a call that no handler takes is still listed.
  dialer.calls.emplace_back(number);
  if (dialer.calls.size() > kRecentCalls) dialer.calls.erase(dialer.calls.begin());
  if (dialer.recordOnly) {
    log(LogLevel::Info, "PhoneDialer", "call recorded (no desktop handler in a headless run): " + url);
    return true;
  }
  const bool opened = URLSchemeRegistry::shared().openURL(url);
  log(opened ? LogLevel::Info : LogLevel::Warning, "PhoneDialer",
      (opened ? "call handed to the desktop: " : "no handler took the call: ") + url);
  return opened;
}

void PhoneDialer::setRecordOnly(bool recordOnly) { state().recordOnly = recordOnly; }
bool PhoneDialer::recordOnly() { return state().recordOnly; }
std::vector<std::string> PhoneDialer::recentCalls() { return state().calls; }
void PhoneDialer::clearRecentCallsForTesting() { state().calls.clear(); }

}  // namespace platform
