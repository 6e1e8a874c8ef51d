#pragma once
// PeloryApiUtil: the small helpers of the messaging-app SDK: the system version and screen class
// (each read once and cached), property lists to and from binary data, the URLs of the messaging
// app ("dunami://app/<app id>/…") and of this application (its app id as the scheme), the probe
// of the messaging app ("pelory://") and the SDK version the messaging app leaves on its named
// pasteboard. PvqURLArgument escapes and unescapes URL arguments.
//
// Main thread only (the caches have no lock).
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/data.hpp"
#include "platform/foundation/value.hpp"

inline constexpr std::string_view kHJApiVersion = "1.4.1";
inline constexpr std::string_view kPeloryURLFormatPrefix = "dunami://app/";
inline constexpr std::string_view kPeloryProbeURL = "pelory://";
inline constexpr std::string_view kPelorySDKInformationPasteboard = "pelory_sdk_infomation";
inline constexpr std::string_view kPeloryPasteboardItemType = "content";

class PeloryApiUtil {
 public:
  static bool isiOS7plus();
  // The reading of a version text: its leading decimal number ("7.0.4" reads as 7.0).
  static bool isVersionAtLeast7(std::string_view version);
  static bool is2xScreen();

  // Nothing for empty or unreadable data.
  static std::optional<platform::Value> propertyListFromData(platform::ByteView data);
  // Binary property-list data; nothing when the value has no property-list form.
  static std::optional<platform::Data> dataFromPropertyList(const platform::Value& plist);

  // "dunami://app/<app id>/"; nothing for an empty id.
  static std::optional<std::string> getPeloryUrl(std::string_view appId);
  static std::optional<std::string> getPeloryUrl(std::string_view appId, std::string_view extraUrl);
  static std::optional<std::string> getAppUrl(std::string_view appId);
  static std::optional<std::string> getAppUrlWithPlatformId(std::string_view appId);
  static bool isAppOpenUrl(std::string_view url, std::string_view appId);
  static bool isAppInstalled(std::string_view appId);
  static bool launchApp(std::string_view appId);
  static bool isHJAppSupportApi();
  static std::optional<std::string> internalGetSDKVersion();
  static std::string getSDKVersion();

  // Tests: forget the cached system version and screen class.
  static void resetCachesForTesting();
};

// The URL-argument category of the SDK.
struct PvqURLArgument {
  static std::string stringByEscapingForURLArgument(std::string_view text);
  static std::string stringByEscapingForURLArgumentOnly(std::string_view text);
  // Nothing when the escapes are not valid UTF-8.
  static std::optional<std::string> stringByUnescapingFromURLArgument(std::string_view text);
  static std::optional<std::string> stringByEncodeByJsonAndUrlEncode(std::string_view text);
};
