#pragma once
// The phone system version the application behaves as (the setting "SystemVersion", "7.0" unless
// set), and the Foundation framework version number that goes with it, which the code tests to
// tell system generations apart. Any thread.
#include <string>
#include <string_view>

inline constexpr std::string_view kDefaultSystemVersion = "7.0";

std::string currentSystemVersion();
double NSFoundationVersionNumber();

// The Foundation version number each system release reported: 5.0 → 881.00, 5.1 → 890.10,
// 6.x → 993.00, 7.0 → 1047.20, 7.1 → 1047.25, 8.0 → 1140.11. Versions between releases take
// the number of the last release before them; unreadable text counts as the default version.
double foundationVersionNumberForSystemVersion(std::string_view version);
