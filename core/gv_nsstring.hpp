#pragma once
// Text measuring for the screens: the size of a text in a font, unwrapped, wrapped within a box
// (only the lines that fit) or on one line of a width. An empty text measures as zero.
// Any thread (the text engine serialises its own calls).
#include <string_view>

#include "platform/graphics/font.hpp"
#include "platform/graphics/geometry.hpp"
#include "platform/graphics/text.hpp"

struct GVNSString {
  static platform::Size sizeWithFont(const platform::Font& font, std::string_view text);
  static platform::Size sizeWithFont(const platform::Font& font, platform::Size constrainedToSize,
                                     std::string_view text);
  // The line-break mode does not change the measurement: the box decides which lines count.
  static platform::Size sizeWithFont(const platform::Font& font, platform::Size constrainedToSize,
                                     platform::LineBreakMode lineBreakMode, std::string_view text);
  // Never more than one line's height.
  static platform::Size sizeWithFont(const platform::Font& font, double forWidth,
                                     platform::LineBreakMode lineBreakMode, std::string_view text);
};
