#pragma once
// Appends a query to a URL text: "?" before the first pair and "&" before the others (even when
// the text already has a query), each key as it is and its value percent-escaped as UTF-8 with
// kURLArgumentCharactersToEscapeKeepingAtAndApostrophe. Non-text values add nothing after "=".
// Any thread.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.hpp"

struct URLTools {
  static std::string GetURLWithParam(std::string_view url, const platform::Value& params);
};
