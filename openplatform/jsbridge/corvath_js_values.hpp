#pragma once
// The bridge's conversions: a text from a bridge URL into an argument by its type code, a result
// into the text the script receives, and a text made safe inside a single-quoted script string.
// Any thread; stateless.
#include <string>
#include <string_view>
#include <optional>

#include "platform/foundation/value.hpp"

namespace corvath_js {

// `text` is nothing when the URL carried no value for the argument.
platform::Value argumentFromText(int typeCode, const std::optional<std::string>& text);
// "(null)" for no value (code 9, an unknown code, or a null result).
std::string textFromResult(int typeCode, const platform::Value& result);
// Backslash, quotes, line breaks and other control characters escaped for '...' or "...".
std::string escapeScriptString(std::string_view text);

}  // namespace corvath_js
