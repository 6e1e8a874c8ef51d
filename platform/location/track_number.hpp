#pragma once
// Strict number reading for the track readers: plain decimals only ("-12.5", "0030.25"), never
// "nan", "inf", exponents, hex or blanks, so a hostile file cannot slip a non-finite or
// out-of-scale value into a fix. Any thread.
#include <optional>
#include <string_view>

namespace platform {

// A decimal with an optional leading sign (when `allowSign`), digits and at most one point.
std::optional<double> parseStrictDecimal(std::string_view text, bool allowSign = true);
// The same, only when it lies within [low, high].
std::optional<double> parseDecimalInRange(std::string_view text, double low, double high, bool allowSign = true);

}  // namespace platform
