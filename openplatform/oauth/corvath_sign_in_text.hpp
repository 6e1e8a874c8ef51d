#pragma once
// Text helpers of the sign-in: the form encoding of a returning URL, nickname unescaping, URL
// parameters of sign-in answers. (The token key, its unscrambling and the SDK's information
// parameters are PzApiTool's.) Any thread.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.hpp"

struct CorvathSignInText {
  // UTF-8 bytes: a blank becomes "+", A-Z a-z 0-9 - . _ ~ stay, every other byte "%XX".
  static std::string formEncode(std::string_view text);
  // "\n" (backslash n), "&#92;", "&#39;", "&quot;", "&lt;", "&gt;" in that order.
  static std::string replacingHtmlEscapes(std::string_view text);
  // Splits at "&", then at "="; a part with at least two pieces gives key and unescaped value.
  static platform::Value parseURLParams(std::string_view query);
  // The text after the first `separator`, split at "&"; parts of exactly two pieces with a
  // non-empty key, both unescaped. Empty when the separator does not occur.
  static platform::Value dictionaryByParseUrlFromSeparator(std::string_view text, std::string_view separator);
  // Undoes escapes, then escapes as UTF-8 everything a URL may not hold and "!*'();:@&=+$,/?%#[]".
  static std::string stringByEncodeUrl(std::string_view text);
};
