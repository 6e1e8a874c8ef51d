/*
 * Edits UTF-8 strings by UTF-16 positions, cutting the text around a range and joining the pieces
 * with the replacement.
 */
#include "platform/ui/text_editing.hpp"

#include <algorithm>

#include "platform/foundation/text.hpp"

namespace platform {

std::string replaceUTF16Range(std::string_view text, size_t location, size_t length, std::string_view replacement) {
  size_t total = utf16Length(text);
  location = std::min(location, total);
  length = std::min(length, total - location);
  return utf16SubstringToIndex(text, location) + std::string(replacement) +
         utf16SubstringFromIndex(text, location + length);
}

size_t utf16LengthOfLastCharacter(std::string_view text) {
  if (text.empty()) return 0;
  // Steps back over continuation bytes (10xxxxxx) to the lead byte, so a four-byte character is
  // measured whole.
  size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return utf16Length(text.substr(start));
}

}  // namespace platform
