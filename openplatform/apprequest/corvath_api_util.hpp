#pragma once
// Small helpers of the app-to-app API that the rest of the open-platform SDK uses too: MD5 text,
// the URL schemes the application lists under a URL name, and a URL with a query. Any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.hpp"

struct CorvathApiUtil {
  // The MD5 of the text's UTF-8 bytes as 32 lower-case hexadecimal digits.
  static std::string md5(std::string_view text);
  // The schemes of the first URL type (CFBundleURLTypes of the application's Info.plist) named
  // `urlName`; nothing when none is.
  static std::optional<std::vector<std::string>> scheme(std::string_view urlName);
  // Whether any URL type of the application lists the scheme (exact match).
  static bool isRegisteredScheme(std::string_view scheme);
  // The URL text with "?k=v&k=v" in the dictionary's order; values escaped as UTF-8 with
  // "!*();:&=+$,/?%#[]" and everything a URL may not hold (the apostrophe and "@" stay).
  static std::string GetURLWithParam(const std::string& url, const platform::Value& params);
};

// The item type of an app's pasteboard item: the MD5 of its bundle identifier, or of
// "kCorvathApiPastBoard" without one.
std::string corvathPasteboardItemType(std::string_view bundleIdentifier);
