/*
 * Provides stateless helpers around MD5, the bundle's declared URL types and query building. The
 * two scheme lookups read the Info.plist entry afresh on each call and skip scheme entries that
 * are not strings. The pasteboard item type is built on the MD5 helper, so equal bundle
 * identifiers give equal types.
 */
#include "openplatform/apprequest/corvath_api_util.hpp"

#include <cstdio>

#include "platform/foundation/bundle.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/security/digest.hpp"

std::string CorvathApiUtil::md5(std::string_view text) {
  const auto digest = platform::md5Digest(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  std::string hex;
  // Two digits and the terminator. The zero padding in "%02x" prints byte 10 as "0a", which keeps
  // the result at 32 characters.
  char digits[3];
  for (uint8_t b : digest) {
    std::snprintf(digits, sizeof digits, "%02x", b);
    hex += digits;
  }
  return hex;
}

std::optional<std::vector<std::string>> CorvathApiUtil::scheme(std::string_view urlName) {
  const platform::Value& types = platform::Bundle::main().objectForInfoDictionaryKey("CFBundleURLTypes");
  if (!types.isArray()) return std::nullopt;
  for (const platform::Value& type : types.asArray()) {
    if (!type["CFBundleURLName"].isString() || type["CFBundleURLName"].asStringView() != urlName) continue;
    std::vector<std::string> schemes;
    for (const platform::Value& s : type["CFBundleURLSchemes"].asArray()) {
      if (s.isString()) schemes.push_back(s.asString());
    }
    // The search ends at the first type with this name, even if its list is empty. An empty list
    // therefore means the name was found, and nullopt that it was not.
    return schemes;
  }
  return std::nullopt;
}

bool CorvathApiUtil::isRegisteredScheme(std::string_view scheme) {
  const platform::Value& types = platform::Bundle::main().objectForInfoDictionaryKey("CFBundleURLTypes");
  for (const platform::Value& type : types.asArray()) {
    for (const platform::Value& s : type["CFBundleURLSchemes"].asArray()) {
      if (s.isString() && s.asStringView() == scheme) return true;
    }
  }
  return false;
}

// Expects a URL without a query, because the first pair is joined with "?" in any case. Keys are
// appended as they are, so they must need no escaping. With a = "x y" followed by a null b, "h"
// becomes "h?a=x%20y&b=".
std::string CorvathApiUtil::GetURLWithParam(const std::string& url, const platform::Value& params) {
  std::string text = url;
  bool first = true;
  for (const auto& [key, value] : params.asDictionary()) {
    text += first ? "?" : "&";
    first = false;
    text += key + "=";
    if (value.isNull()) continue;
    text += platform::addingPercentEscapes(value.asString(), platform::TextEncoding::UTF8, {},
                                           platform::kURLArgumentCharactersToEscapeKeepingAtAndApostrophe)
                .value_or(std::string());
  }
  return text;
}

std::string corvathPasteboardItemType(std::string_view bundleIdentifier) {
  return CorvathApiUtil::md5(bundleIdentifier.empty() ? std::string_view("kCorvathApiPastBoard") : bundleIdentifier);
}
