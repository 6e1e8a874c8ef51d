/*
 * Expands a format string in one left-to-right scan. stringWithFormat copies plain text, parses
 * each directive into a Spec and passes it with its argument to the formatter for that kind of
 * conversion. The formatter builds the body without padding, then calls pad() with a copy of the
 * Spec in which the zero flag may have been cleared.
 */
#include "platform/foundation/string_format.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

#include "platform/foundation/json.hpp"
#include "platform/foundation/text.hpp"

namespace platform {
namespace {

struct Spec {
  bool leftAlign = false;
  bool plusSign = false;
  bool spaceSign = false;
  bool zeroPad = false;
  bool alternate = false;
  size_t width = 0;
  // Absent differs from 0: %f uses six decimals, %.0f none.
  std::optional<size_t> precision;
  bool longLong = false;
  char conversion = 0;
};

// Moves i past the digits and returns 0 when there are none, so a caller that must tell the two
// apart compares i. The cap is applied at each digit, which keeps the multiplication from
// overflowing: 99999 goes 9, 99, 999, 4096, 4096.
size_t readNumber(std::string_view format, size_t& i) {
  size_t value = 0;
  while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) {
    value = std::min<size_t>(value * 10 + static_cast<size_t>(format[i] - '0'), 4096);  // bounded
    ++i;
  }
  return value;
}

std::string describe(const Value& value) {
  switch (value.type()) {
    case Value::Type::Null: return "(null)";
    case Value::Type::Array:
    case Value::Type::Dictionary: return writeJSON(value).valueOr(std::string());
    default: return value.asString();
  }
}

std::string pad(std::string body, const Spec& spec, bool numeric) {
  size_t length = utf16Length(body);
  if (length >= spec.width) return body;
  size_t fill = spec.width - length;
  // Left alignment is tested first, so it wins over zero padding.
  if (spec.leftAlign) return body + std::string(fill, ' ');
  if (numeric && spec.zeroPad) {
    // Zeros go after the sign and any 0x prefix.
    size_t prefix = 0;
    // With width 6, -42 becomes -00042; with width 8, 0x1f becomes 0x00001f.
    if (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) prefix = 1;
    if (body.size() >= prefix + 2 && body[prefix] == '0' && (body[prefix + 1] == 'x' || body[prefix + 1] == 'X')) {
      prefix += 2;
    }
    return body.substr(0, prefix) + std::string(fill, '0') + body.substr(prefix);
  }
  return std::string(fill, ' ') + body;
}

std::string signPrefix(bool negative, const Spec& spec) {
  if (negative) return "-";
  if (spec.plusSign) return "+";
  if (spec.spaceSign) return " ";
  return "";
}

std::string formatInteger(const Value& argument, const Spec& spec) {
  int64_t number = argument.asInt(0);
  bool isSigned = spec.conversion == 'd' || spec.conversion == 'i';
  uint64_t magnitude;
  bool negative = false;
  if (isSigned) {
    negative = number < 0;
    // Negating as unsigned also works for the smallest int64_t, whose magnitude does not fit the
    // signed type.
    magnitude = negative ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
  } else {
    magnitude = static_cast<uint64_t>(number);
    // Only negative numbers are cut to 32 bits: -2 prints 4294967294, while 4294967296 prints in
    // full.
    if (number < 0 && !spec.longLong) magnitude &= 0xFFFFFFFFu;
  }
  int base = 10;
  if (spec.conversion == 'x' || spec.conversion == 'X') base = 16;
  if (spec.conversion == 'o') base = 8;
  // The longest result is 22 octal digits, so to_chars cannot run out of room here.
  char buffer[72];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), magnitude, base);
  std::string digits(buffer, end);
  if (spec.conversion == 'X') std::transform(digits.begin(), digits.end(), digits.begin(), ::toupper);
  if (spec.precision) {
    // As in printf, %.0d of 0 has no digits, and %.5d of 42 gives 00042.
    if (*spec.precision == 0 && magnitude == 0) digits.clear();
    if (digits.size() < *spec.precision) digits.insert(0, *spec.precision - digits.size(), '0');
  }
  std::string prefix = isSigned ? signPrefix(negative, spec) : "";
  if (spec.alternate && magnitude != 0) {
    if (base == 16) prefix += spec.conversion == 'X' ? "0X" : "0x";
    // A zero put there by the precision already serves as the prefix: 8 gives 010 under %#o and
    // 0010 under %#.4o.
    if (base == 8 && (digits.empty() || digits[0] != '0')) prefix += "0";
  }
  Spec padding = spec;
  if (spec.precision) padding.zeroPad = false;  // as in printf: a precision turns zero padding off
  return pad(prefix + digits, padding, true);
}

std::string formatReal(const Value& argument, const Spec& spec) {
  double number = argument.asDouble(0.0);
  // signbit also catches negative zero, which a comparison with 0 would miss; the sign of a NaN is
  // dropped.
  bool negative = std::signbit(number) && !std::isnan(number);
  double magnitude = std::fabs(number);
  char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(spec.conversion)));
  bool upper = spec.conversion != lower;
  std::string body;
  if (std::isinf(magnitude) || std::isnan(magnitude)) {
    body = std::isnan(magnitude) ? "nan" : "inf";
  } else {
    std::chars_format style = lower == 'f'   ? std::chars_format::fixed
                              : lower == 'e' ? std::chars_format::scientific
                                             : std::chars_format::general;
    // The cap keeps the result inside the buffer: the largest double has 309 digits before the
    // point, so fixed style needs at most 309 + 1 + 300 = 610 characters.
    int precision = static_cast<int>(std::min<size_t>(spec.precision.value_or(6), 300));
    if (lower == 'g' && precision == 0) precision = 1;
    char buffer[700];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), magnitude, style, precision);
    body.assign(buffer, error == std::errc() ? end : buffer);
    if (spec.alternate && lower != 'g' && body.find('.') == std::string::npos) {
      // The point belongs before the exponent: %#.0e of 5 turns 5e+00 into 5.e+00.
      size_t exponent = body.find('e');
      body.insert(exponent == std::string::npos ? body.size() : exponent, ".");
    }
  }
  if (upper) std::transform(body.begin(), body.end(), body.begin(), ::toupper);
  Spec padding = spec;
  // Infinities and NaN are padded with spaces, as zeros would give text like 000inf.
  if (std::isinf(number) || std::isnan(number)) padding.zeroPad = false;
  return pad(signPrefix(negative, spec) + body, padding, true);
}

std::string formatText(const Value& argument, const Spec& spec) {
  std::string text = describe(argument);
  // The cut comes before padding, so %5.3s of abcdef gives two spaces and abc.
  if (spec.precision) text = utf16SubstringToIndex(text, *spec.precision);
  Spec padding = spec;
  padding.zeroPad = false;
  return pad(std::move(text), padding, false);
}

std::string formatCharacter(const Value& argument, const Spec& spec) {
  std::string text;
  if (argument.isString()) {
    text = utf16SubstringToIndex(argument.asStringView(), 1);
  } else {
    auto code = static_cast<uint32_t>(argument.asInt(0));
    // A surrogate on its own is not a character and has no valid UTF-8 form, so the replacement
    // character stands in.
    if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;
    std::u16string unit(1, static_cast<char16_t>(code & 0xFFFF));
    text = code < 0x10000 ? fromUTF16(unit) : std::string();
  }
  Spec padding = spec;
  padding.zeroPad = false;
  return pad(std::move(text), padding, false);
}

}  // namespace

std::string stringWithFormat(std::string_view format, std::span<const Value> arguments) {
  std::string out;
  out.reserve(format.size() + 16 * arguments.size());
  size_t nextArgument = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    // Remembers the percent sign so that an unknown or cut-off directive can be copied whole.
    size_t start = i++;
    if (i < format.size() && format[i] == '%') {
      out += '%';
      continue;
    }
    Spec spec;
    // Positional argument: digits followed by '$'.
    std::optional<size_t> position;
    // Leading digits may be a position or a width, so they are read through a copy of the index.
    // For %2$@ the dollar sign follows and position becomes 1, counted from zero; for %5d i stays
    // put and the digits are read again as the width.
    size_t lookahead = i;
    size_t number = readNumber(format, lookahead);
    if (lookahead > i && lookahead < format.size() && format[lookahead] == '$' && number > 0) {
      position = number - 1;
      i = lookahead + 1;
    }
    for (; i < format.size(); ++i) {
      char c = format[i];
      if (c == '-') spec.leftAlign = true;
      else if (c == '+') spec.plusSign = true;
      else if (c == ' ') spec.spaceSign = true;
      else if (c == '0') spec.zeroPad = true;
      else if (c == '#') spec.alternate = true;
      else break;
    }
    spec.width = readNumber(format, i);
    if (i < format.size() && format[i] == '.') {
      ++i;
      // A point with no digits after it means precision 0.
      spec.precision = readNumber(format, i);
    }
    while (i < format.size() && std::string_view("hlqzjtL").find(format[i]) != std::string_view::npos) {
      // The first l of a pair sees the second; a lone l leaves the 32-bit wrap in force.
      if (format[i] == 'q' || format[i] == 'j' || (format[i] == 'l' && i + 1 < format.size() && format[i + 1] == 'l')) {
        spec.longLong = true;
      }
      ++i;
    }
    // The format ended inside a directive, so 50% comes out unchanged.
    if (i >= format.size()) {
      out.append(format.substr(start));
      break;
    }
    spec.conversion = format[i];
    // Tested before an argument is taken, so an unknown conversion uses none up.
    if (std::string_view("@sdiuxXofFeEgGcC").find(spec.conversion) == std::string_view::npos) {
      out.append(format.substr(start, i - start + 1));  // unknown: copied as it stands
      continue;
    }
    // A positional directive does not advance the counter: in "%2$@ %@" the second directive
    // prints the first argument.
    size_t index = position ? *position : nextArgument++;
    const Value& argument = index < arguments.size() ? arguments[index] : Value::null();
    switch (spec.conversion) {
      case '@':
      case 's': out += formatText(argument, spec); break;
      case 'c':
      case 'C': out += formatCharacter(argument, spec); break;
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
      case 'o': out += formatInteger(argument, spec); break;
      default: out += formatReal(argument, spec); break;
    }
  }
  return out;
}

}  // namespace platform
