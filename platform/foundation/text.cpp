/*
 * Walks UTF-8 text one code point at a time to check, repair, convert, measure, cut or trim it,
 * with positions counted in UTF-16 units. Every walk goes through decodeUTF8, which consumes at
 * least one byte even on bad input, so the loops always move forward and end. Output in UTF-8 is
 * either copied straight from the input or rebuilt by appendUTF8. No state is shared between
 * calls.
 */
#include "platform/foundation/text.hpp"

#include <cstdint>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t codePoint;
  size_t length;  // bytes consumed
  bool valid;
};

// Decodes one code point; an ill-formed sequence consumes a single byte.
Decoded decodeUTF8(std::string_view text, size_t at) {
  // char may be signed, so bytes from 0x80 up would turn negative and fail the comparisons below
  // without this cast.
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte(at);
  if (lead < 0x80) return {lead, 1, true};
  size_t length;
  char32_t codePoint;
  // The smallest code point that needs this many bytes. Anything lower is an overlong form: C0 80
  // decodes to 0, below 0x80, and is refused.
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, codePoint = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, codePoint = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, codePoint = lead & 0x07, minimum = 0x10000;
  } else {
    return {kReplacement, 1, false};
  }
  // A sequence cut off by the end of the text is refused here, before the loop could read past the
  // view.
  if (at + length > text.size()) return {kReplacement, 1, false};
  for (size_t i = 1; i < length; ++i) {
    uint8_t next = byte(at + i);
    // Only the lead byte is consumed on failure, so the byte that broke the sequence is decoded
    // afresh: E4 41 gives one replacement and then "A".
    if ((next & 0xC0) != 0x80) return {kReplacement, 1, false};
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  // Surrogates are not characters in UTF-8. ED A0 80 would decode to 0xD800; it is refused, and
  // its other two bytes then fail as leads, which makes three replacements.
  if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    return {kReplacement, 1, false};
  }
  return {codePoint, length, true};
}

// Writes the shortest form and does not check its argument, so callers must pass no surrogate and
// nothing above 0x10FFFF. U+20AC takes the three-byte branch and becomes E2 82 AC.
void appendUTF8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

size_t unitsOf(char32_t c) { return c >= 0x10000 ? 2 : 1; }

bool isWhitespace(char32_t c) {
  return c == ' ' || c == '\t' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool isNewline(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

template <typename Predicate>
std::string trimmed(std::string_view text, Predicate shouldTrim) {
  size_t start = 0;
  while (start < text.size()) {
    Decoded d = decodeUTF8(text, start);
    // An ill-formed byte counts as content, so trimming stops at it and leaves it in the result
    // unchanged.
    if (!d.valid || !shouldTrim(d.codePoint)) break;
    start += d.length;
  }
  // Walk forward and remember where the last character worth keeping ends.
  size_t end = start;
  // For " a b " start is 1, "a" moves end to 2, "b" moves it to 4 and the last space leaves it
  // there, giving "a b". If everything was trimmed, start is already the text's size and the
  // result is empty.
  for (size_t at = start; at < text.size();) {
    Decoded d = decodeUTF8(text, at);
    at += d.length;
    if (!d.valid || !shouldTrim(d.codePoint)) end = at;
  }
  return std::string(text.substr(start, end - start));
}

}  // namespace

bool isValidUTF8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    Decoded d = decodeUTF8(text, at);
    if (!d.valid) return false;
    at += d.length;
  }
  return true;
}

std::string repairUTF8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    Decoded d = decodeUTF8(text, at);
    if (d.valid) {
      out.append(text.substr(at, d.length));
    } else {
      appendUTF8(out, kReplacement);
    }
    at += d.length;
  }
  return out;
}

std::u16string toUTF16(std::string_view text) {
  std::u16string out;
  // Enough for any input: no sequence yields more UTF-16 units than it has bytes.
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    Decoded d = decodeUTF8(text, at);
    at += d.length;
    if (d.codePoint >= 0x10000) {
      // U+1F600 leaves v = 0xF600, whose upper ten bits (0x3D) give D83D and lower ten (0x200)
      // give DE00.
      char32_t v = d.codePoint - 0x10000;
      out += static_cast<char16_t>(0xD800 + (v >> 10));
      out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      out += static_cast<char16_t>(d.codePoint);
    }
  }
  return out;
}

std::string fromUTF16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // The reverse of the split in toUTF16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      // The extra increment then steps over the low half.
      appendUTF8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      appendUTF8(out, kReplacement);
    } else {
      appendUTF8(out, unit);
    }
  }
  return out;
}

size_t utf16Length(std::string_view text) {
  size_t units = 0;
  for (size_t at = 0; at < text.size();) {
    Decoded d = decodeUTF8(text, at);
    at += d.length;
    units += unitsOf(d.codePoint);
  }
  return units;
}

std::string utf16Substring(std::string_view text, size_t location, size_t length) {
  // utf16SubstringFromIndex passes SIZE_MAX as the length; a plain sum would wrap round and give
  // an end before the start.
  size_t end = length > SIZE_MAX - location ? SIZE_MAX : location + length;
  std::string out;
  size_t unit = 0;
  for (size_t at = 0; at < text.size() && unit < end;) {
    // With "a😀b", location 2 and length 2, the emoji covers units 1 to 3 and starts too early, so
    // it is dropped; "b" at unit 3 fits below the end of 4 and is the whole result.
    Decoded d = decodeUTF8(text, at);
    size_t units = unitsOf(d.codePoint);
    // Only characters lying wholly inside [location, end) are kept.
    if (unit >= location && unit + units <= end) {
      if (d.valid) {
        out.append(text.substr(at, d.length));
      } else {
        appendUTF8(out, kReplacement);
      }
    }
    unit += units;
    at += d.length;
  }
  return out;
}

std::string utf16SubstringToIndex(std::string_view text, size_t index) { return utf16Substring(text, 0, index); }

std::string utf16SubstringFromIndex(std::string_view text, size_t index) {
  return utf16Substring(text, index, SIZE_MAX);
}

std::string trimWhitespace(std::string_view text) { return trimmed(text, isWhitespace); }

std::string trimWhitespaceAndNewlines(std::string_view text) {
  return trimmed(text, [](char32_t c) { return isWhitespace(c) || isNewline(c); });
}

}  // namespace platform
