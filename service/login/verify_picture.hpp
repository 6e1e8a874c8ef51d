#pragma once
// The verify pictures of the login server: a fresh random code of digits for each picture, drawn
// large in a plain 5 × 7 dot font on a light grey PNG (85 × 35 pixels for four digits, the size
// the verify screen gives the picture), so that a person reads it and a program needs the font.
// Any thread.
#include <optional>
#include <string>

#include "loginsdk/quvok_tlv.hpp"

namespace loginservice {

inline constexpr size_t kVerifyCodeDigits = 4;
inline constexpr int kVerifyGlyphScale = 4;  // pixels per font dot

// kVerifyCodeDigits random digits; nothing when no random bytes could be drawn.
std::optional<std::string> randomVerifyCode();
// The PNG of the code (digits only; anything else draws as a blank).
loginsdk::Data verifyPicturePng(const std::string& code);
// The font's rows for a digit: 7 rows of 5 bits, the leftmost dot in bit 4.
const uint8_t* verifyGlyph(char digit);

}  // namespace loginservice
