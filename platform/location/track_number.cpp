/*
 * Converts text to a number in two steps: a scan that admits only a sign, digits and one point,
 * then std::from_chars for the value. Failure of either kind, an empty text included, gives
 * nullopt, so callers with optional fields must test for emptiness themselves.
 */
#include "platform/location/track_number.hpp"

#include <charconv>
#include <cmath>

namespace platform {
namespace {

// Longer than any honest value in a track; keeps from_chars away from pathological inputs.
constexpr size_t kLongestNumber = 32;

}  // namespace

std::optional<double> parseStrictDecimal(std::string_view text, bool allowSign) {
  if (text.empty() || text.size() > kLongestNumber) return std::nullopt;
  size_t at = 0;
  if (allowSign && (text[0] == '-' || text[0] == '+')) ++at;
  bool digits = false;
  bool point = false;
  for (size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  // Refuses a lone sign or point, such as "-" or ".".
  if (!digits) return std::nullopt;
  // from_chars takes no '+'.
  std::string_view number = text[0] == '+' ? text.substr(1) : text;
  double value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<double> parseDecimalInRange(std::string_view text, double low, double high, bool allowSign) {
  auto value = parseStrictDecimal(text, allowSign);
  // Both bounds are allowed values: 360 passes a range of 0 to 360.
  if (!value || *value < low || *value > high) return std::nullopt;
  return value;
}

}  // namespace platform
