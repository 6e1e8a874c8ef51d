/*
 * Measures text through platform::sizeOfText, answering an empty text before that call; the
 * overloads taking a line-break mode end in the box overload, which wraps by words.
 */
#include "core/gv_nsstring.hpp"

platform::Size GVNSString::sizeWithFont(const platform::Font& font, std::string_view text) {
  if (text.empty()) return {};
  return platform::sizeOfText(text, font);
}

platform::Size GVNSString::sizeWithFont(const platform::Font& font, platform::Size constrainedToSize,
                                        std::string_view text) {
  if (text.empty()) return {};
  return platform::sizeOfText(text, font, constrainedToSize, platform::LineBreakMode::WordWrapping);
}

platform::Size GVNSString::sizeWithFont(const platform::Font& font, platform::Size constrainedToSize,
                                        platform::LineBreakMode, std::string_view text) {
  return sizeWithFont(font, constrainedToSize, text);
}

// The box is one line tall: for width 100 and line height 20 it is 100 by 20, leaving no room for
// a second line.
platform::Size GVNSString::sizeWithFont(const platform::Font& font, double forWidth, platform::LineBreakMode,
                                        std::string_view text) {
  return sizeWithFont(font, platform::Size{forWidth, font.lineHeight()}, text);
}
