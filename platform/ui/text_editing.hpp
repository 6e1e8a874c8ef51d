#pragma once
// Small text-editing helpers shared by the text inputs: ranges in UTF-16 units, as delegates
// and the keyboard count, applied to UTF-8 strings.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// `text` with `length` UTF-16 units from `location` replaced; the range is clamped to the text.
std::string replaceUTF16Range(std::string_view text, size_t location, size_t length, std::string_view replacement);
// UTF-16 units of the last character (code point) of `text`: 2 for characters outside the BMP.
size_t utf16LengthOfLastCharacter(std::string_view text);

}  // namespace platform
