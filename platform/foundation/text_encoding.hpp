#pragma once
// Conversions between UTF-8 text and the Chinese national encodings GBK and GB 18030 (iconv).
// GB 18030 covers all of Unicode; GBK does not, and a character outside it is an error unless the
// conversion may be lossy, in which case it becomes "?" (as the phone's lossy conversion does).
// Any thread.
#include <string>
#include <string_view>

#include "platform/foundation/data.hpp"
#include "platform/foundation/error.hpp"

namespace platform {

enum class TextEncoding { UTF8, GBK, GB18030 };

inline constexpr std::string_view kTextEncodingErrorDomain = "TextEncoding";

Result<Data> encodeText(std::string_view text, TextEncoding encoding, bool allowLossyConversion = false);
// Bytes that are not valid in the encoding are an error.
Result<std::string> decodeText(ByteView bytes, TextEncoding encoding);

}  // namespace platform
