/*
 * Turns text into percent-escaped form and back, working on the bytes of a chosen encoding rather
 * than on characters. Escaping encodes the text first and then decides byte by byte; unescaping
 * gathers all the bytes first and decodes them together, since one character may span several
 * escapes. The two URL helpers repair the UTF-8 beforehand and differ only in the extra characters
 * they escape.
 */
#include "platform/foundation/percent_escape.hpp"

#include <cstdint>

#include "platform/foundation/text.hpp"

namespace platform {
namespace {

bool isLegalURLCharacter(uint8_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  constexpr std::string_view kMarks = "-_.!~*'()";
  constexpr std::string_view kReserved = ";/?:@&=+$,";
  return kMarks.find(static_cast<char>(c)) != std::string_view::npos ||
         kReserved.find(static_cast<char>(c)) != std::string_view::npos;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Marks a character that is no hexadecimal digit, which the decoder tests for.
  return -1;
}

}  // namespace

std::optional<std::string> addingPercentEscapes(std::string_view text, TextEncoding encoding,
                                                std::string_view charactersToLeaveUnescaped,
                                                std::string_view legalCharactersToBeEscaped) {
  Result<Data> bytes = encodeText(text, encoding);
  if (!bytes) return std::nullopt;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes->size() * 3);
  for (uint8_t byte : *bytes) {
    bool escape;
    if (byte >= 0x80) {
      escape = true;  // part of a non-ASCII character in every encoding offered here
    } else if (charactersToLeaveUnescaped.find(static_cast<char>(byte)) != std::string_view::npos) {
      // Tested first, so a character named in both sets stays unescaped, and so does one that is
      // not legal in a URL.
      escape = false;
    } else if (legalCharactersToBeEscaped.find(static_cast<char>(byte)) != std::string_view::npos) {
      escape = true;
    } else {
      escape = !isLegalURLCharacter(byte);
    }
    if (escape) {
      out += '%';
      // High four bits, then low: "/" is 0x2F and becomes "%2F".
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

std::string escapeURL(std::string_view text) {
  // "%" is not a legal character here, so text already escaped is escaped again: "%20" becomes
  // "%2520".
  return addingPercentEscapes(repairUTF8(text), TextEncoding::UTF8).value_or(std::string());
}

std::string escapeURLArgument(std::string_view text) {
  return addingPercentEscapes(repairUTF8(text), TextEncoding::UTF8, {}, kURLArgumentCharactersToEscape)
      .value_or(std::string());
}

std::optional<std::string> replacingPercentEscapes(std::string_view text, TextEncoding encoding) {
  Data bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      bytes.push_back(static_cast<uint8_t>(text[i]));
      continue;
    }
    // Both digits must lie inside the text: in "a%4", i is 1 and 1 + 2 reaches the size 3, so the
    // result is nothing.
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hexValue(text[i + 1]);
    int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    // Skips the two digits; the loop's own step passes the "%". A "+" is copied as it stands, not
    // read as a space.
    i += 2;
  }
  Result<std::string> decoded = decodeText(bytes, encoding);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

}  // namespace platform
