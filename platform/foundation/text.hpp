#pragma once
// Text as the phone counts it. Strings are UTF-8, but lengths, indexes and cuts are in UTF-16
// code units, as the phone's strings count them: "a😀" has length 3 (the emoji is a surrogate
// pair). A cut never splits a surrogate pair: a character that a cut would split is left out.
// Indexes beyond the end are clamped (the phone would raise a range exception).
//
// Ill-formed UTF-8 counts as one replacement character (U+FFFD) per bad byte; repairUTF8 makes
// that replacement explicit. Any thread.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

bool isValidUTF8(std::string_view text);
// Replaces each byte that is not part of a well-formed UTF-8 sequence by U+FFFD.
std::string repairUTF8(std::string_view text);

std::u16string toUTF16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string fromUTF16(std::u16string_view text);

size_t utf16Length(std::string_view text);
// The text from UTF-16 index `location`, `length` units long (clamped to the text).
std::string utf16Substring(std::string_view text, size_t location, size_t length);
std::string utf16SubstringToIndex(std::string_view text, size_t index);
std::string utf16SubstringFromIndex(std::string_view text, size_t index);

// Leading and trailing white space (space, tab, no-break and typographic spaces, the ideographic
// space U+3000) and, for the second form, line ends (LF, CR, VT, FF, NEL, U+2028, U+2029).
std::string trimWhitespace(std::string_view text);
std::string trimWhitespaceAndNewlines(std::string_view text);

}  // namespace platform
