#pragma once
// The open-platform SDK's small utilities: the SDK information sent with every open API call,
// the device model and OS version, the scrambling of an access token with a per-login random key
// (the key never leaves the process; a scrambled token is useless without it), the checks of the
// URL schemes the application declares, and the query builder.
//
// Any thread (the call counter is atomic).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.hpp"

struct PzApiTool {
  static platform::Value SDKInfo();
  // The machine's hardware name; "i386" when it cannot be had.
  static std::string PZOSDKdeviceMachine();
  // The OS version text (the setting "SystemVersion").
  static std::string systemVersionText();
  static double systemVersion();
  static std::string seq();
  // 2 to 16 lower-case hexadecimal digits, an even count; nothing when the system's random
  // source fails.
  static std::optional<std::string> random16Str();
  static std::optional<std::string> encryAccessToken(const std::optional<std::string>& token, std::string_view key);
  static std::optional<std::string> decodeAccessToken(const std::optional<std::string>& text, std::string_view key);
  static int NSString16toNSNumber(std::string_view text);
  // The application's "corvathSDKResource" dictionary; null when missing or not a dictionary.
  static platform::Value getAppDefinePath();
  static bool isRegistSchemeInfoPlistFile(const std::optional<std::string>& scheme);
  // "YES"/"NO" for the dictionary's "appSchema"; nothing without one.
  static std::optional<std::string> jsIsRegistSchemeInfoPlistFile(const platform::Value& dictionary);
  static std::string GetURLWithParam(std::string_view url, const platform::Value& params);
};
