#pragma once
// JSON text to platform::Value and back.
//
// Reading keeps the order of an object's keys as they stand in the text (a repeated key keeps its
// first position and its last value), and keeps integers apart from reals: "1" reads as the
// integer 1 and "1.0" as the real 1.0. An integer beyond the int64 range reads as a real. Text
// must be UTF-8; ill-formed UTF-8, unpaired surrogate escapes, numbers that overflow a double,
// trailing text and nesting deeper than kMaximumJSONDepth are errors. userInfo["position"] holds
// the byte offset where reading stopped (0 for a number out of range, whose place is not known).
//
// Writing gives compact text (no white space) or pretty text (two-space indents); reals always
// keep a fraction or an exponent, so 1.0 writes as "1.0" and reads back as a real. Data, dates,
// non-finite reals and strings that are not valid UTF-8 have no JSON form and are errors.
// Any thread; nothing throws.
#include <string>
#include <string_view>

#include "platform/foundation/data.hpp"
#include "platform/foundation/error.hpp"
#include "platform/foundation/value.hpp"

namespace platform {

inline constexpr std::string_view kJSONErrorDomain = "JSON";
inline constexpr int kMaximumJSONDepth = 512;

enum class JSONStyle { Compact, Pretty };

Result<Value> parseJSON(std::string_view text);
inline Result<Value> parseJSON(ByteView bytes) { return parseJSON(stringView(bytes)); }

Result<std::string> writeJSON(const Value& value, JSONStyle style = JSONStyle::Compact);

}  // namespace platform
