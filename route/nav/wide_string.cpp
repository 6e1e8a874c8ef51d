/*
 * Copies, joins, compares and formats zero-terminated 16-bit texts, and converts them from and to
 * UTF-8. Copying and appending cut to a size that includes the terminator and return the uncut
 * length, so a caller can detect a cut. Formatting has no such bound: numbers go through snprintf
 * in a narrow buffer and are widened unit by unit. No state is kept between calls.
 */
#include "route/nav/wide_string.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>

size_t wide_length(const RGChar* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// A shorter text ends the loop at its terminator, so "ab" against "abc" yields 0 - 'c', or -99.
// The order is that of code units.
int wide_compare(const RGChar* a, const RGChar* b) {
  size_t i = 0;
  while (a[i] != 0 && a[i] == b[i]) ++i;
  return int(a[i]) - int(b[i]);
}

size_t wide_copy(RGChar* destination, const RGChar* source, size_t size) {
  const size_t length = wide_length(source);
  if (size == 0) return length;
  // With size 256 a source of 300 units is cut to 255 plus terminator, and 300 is returned. A size
  // of 0 writes nothing.
  const size_t n = length < size - 1 ? length : size - 1;
  std::memmove(destination, source, n * sizeof(RGChar));
  destination[n] = 0;
  return length;
}

size_t wide_append(RGChar* destination, const RGChar* source, size_t size) {
  size_t old = 0;
  while (old < size && destination[old] != 0) ++old;
  const size_t sourceLength = wide_length(source);
  if (old >= size) return old + sourceLength;  // no terminator inside: nothing fits
  // With size 8, 5 old units and a source of 6, room is 2: two units are added and 11 is returned.
  const size_t room = size - 1 - old;
  const size_t n = sourceLength < room ? sourceLength : room;
  std::memmove(destination + old, source, n * sizeof(RGChar));
  destination[old + n] = 0;
  return old + sourceLength;
}

namespace {

bool isFlagOrWidth(RGChar c) {
  return c == '-' || c == '+' || c == ' ' || c == '#' || c == '.' || (c >= '0' && c <= '9') || c == 'h' ||
         c == 'l';
}

}  // namespace

// Arguments are taken in order as conversions are met, so their types must match the format
// exactly. A format that ends inside a specification stops the loop, and the output is still
// terminated.
int wide_format(RGChar* output, const RGChar* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int written = 0;
  for (size_t i = 0; format[i] != 0; ++i) {
    if (format[i] != '%') {
      output[written++] = format[i];
      continue;
    }
    if (format[i + 1] == 0) break;  // a lone percent sign at the end ends the text
    if (format[i + 1] == '%') {
      output[written++] = '%';
      ++i;
      continue;
    }
    // Gather flags, width, precision and length letters into a narrow specification.
    char spec[32] = "%";
    size_t specLength = 1;
    size_t j = i + 1;
    while (format[j] != 0 && isFlagOrWidth(format[j])) {
      // Keeps space for the conversion letter and the terminator. Surplus characters are dropped
      // but still skipped in the format.
      if (specLength < sizeof(spec) - 3) spec[specLength++] = char(format[j]);
      ++j;
    }
    const RGChar conversion = format[j];
    if (conversion == 0) break;
    i = j;
    char narrow[512];
    int n = -1;
    switch (conversion) {
      case 'c':
        output[written++] = RGChar(va_arg(arguments, int));
        continue;
      case 's': {
        const RGChar* text = va_arg(arguments, const RGChar*);
        // A null text writes nothing. Width and precision have no effect on %s.
        if (text) {
          for (size_t k = 0; text[k] != 0; ++k) output[written++] = text[k];
        }
        continue;
      }
      case 'd': case 'o': case 'u': case 'x': case 'X': {
        spec[specLength++] = char(conversion);
        spec[specLength] = 0;
        // Length letters decide the argument's width.
        const bool isLong = std::strchr(spec, 'l') != nullptr;
        if (isLong) {
          n = std::snprintf(narrow, sizeof narrow, spec, va_arg(arguments, long));
        } else {
          n = std::snprintf(narrow, sizeof narrow, spec, va_arg(arguments, int));
        }
        break;
      }
      case 'e': case 'f': case 'g': {
        // Length letters do not apply to doubles.
        size_t k = 0;
        char cleaned[32];
        for (size_t m = 0; m < specLength; ++m) {
          if (spec[m] != 'h' && spec[m] != 'l') cleaned[k++] = spec[m];
        }
        cleaned[k++] = char(conversion);
        cleaned[k] = 0;
        n = std::snprintf(narrow, sizeof narrow, cleaned, va_arg(arguments, double));
        break;
      }
      default:
        continue;  // unknown conversion: writes nothing, takes nothing
    }
    if (n < 0) continue;
    // snprintf returns the length it wanted, not what it stored, so a width of 600 must be cut to
    // the 511 characters present.
    if (n >= int(sizeof narrow)) n = int(sizeof narrow) - 1;
    // Going through unsigned char keeps bytes above 0x7F from being sign-extended.
    for (int k = 0; k < n; ++k) output[written++] = RGChar(static_cast<unsigned char>(narrow[k]));
  }
  output[written] = 0;
  va_end(arguments);
  return written;
}

void copyStringToUTF16Buffer(std::string_view utf8, RGChar* buffer, size_t units) {
  if (units == 0) return;
  size_t out = 0;
  size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    // Stays U+FFFD for bytes that cannot start a sequence: 0x80 to 0xC1 and 0xF5 upwards.
    char32_t code = 0xFFFD;
    size_t length = 1;
    if (lead < 0x80) {
      code = lead;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      length = 2;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3;
    } else if (lead >= 0xF0 && lead < 0xF5) {
      length = 4;
    }
    if (length > 1) {
      bool ok = i + length <= utf8.size();
      // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
      // 0x07 for four.
      char32_t value = lead & (0x7F >> length);
      for (size_t k = 1; ok && k < length; ++k) {
        const unsigned char c = static_cast<unsigned char>(utf8[i + k]);
        if ((c & 0xC0) != 0x80) ok = false;
        value = (value << 6) | (c & 0x3F);
      }
      // Two-byte forms need no test, as leads 0xC0 and 0xC1 are already excluded.
      const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
      if (ok && !overlong && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
        code = value;
      } else {
        // Just the lead is consumed, so decoding resumes at the next byte: E4 BD 41 gives two
        // U+FFFD and then A.
        length = 1;
      }
    }
    i += length;
    if (code >= 0x10000) {
      if (out + 2 > units - 1) break;  // never half a pair
      // U+1F600 leaves 0xF600, which splits into D83D and DE00.
      code -= 0x10000;
      buffer[out++] = RGChar(0xD800 + (code >> 10));
      buffer[out++] = RGChar(0xDC00 + (code & 0x3FF));
    } else {
      if (out + 1 > units - 1) break;
      buffer[out++] = RGChar(code);
    }
  }
  buffer[out] = 0;
}

std::string stringFromUTF16Buffer(const RGChar* buffer, size_t units) {
  std::string text;
  // Appends one code point in one to four bytes; U+4E2D becomes E4 B8 AD.
  auto put = [&text](char32_t c) {
    if (c < 0x80) {
      text += char(c);
    } else if (c < 0x800) {
      text += char(0xC0 | (c >> 6));
      text += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      text += char(0xE0 | (c >> 12));
      text += char(0x80 | ((c >> 6) & 0x3F));
      text += char(0x80 | (c & 0x3F));
    } else {
      text += char(0xF0 | (c >> 18));
      text += char(0x80 | ((c >> 12) & 0x3F));
      text += char(0x80 | ((c >> 6) & 0x3F));
      text += char(0x80 | (c & 0x3F));
    }
  };
  for (size_t i = 0; i < units && buffer[i] != 0; ++i) {
    const char16_t unit = buffer[i];
    // The bound on i + 1 keeps a high surrogate in the last unit from reading past the buffer.
    // D83D DE00 joins to U+1F600, and the extra step skips the low half.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units && buffer[i + 1] >= 0xDC00 && buffer[i + 1] < 0xE000) {
      put(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(buffer[i + 1]) - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit < 0xE000) {
      put(0xFFFD);
    } else {
      put(unit);
    }
  }
  return text;
}
