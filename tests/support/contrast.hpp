#pragma once
// The contrast of two colours as a reader sees it: the ratio of their relative luminances
// (1 for equal colours, 21 for black on white). Text that must be read asks for 4.5; a shape
// that must be seen (a spinner, a line) for 3. Header only; any thread.
#include <cmath>

#include "platform/graphics/color.hpp"

namespace testsupport {

inline double relativeLuminance(platform::Rgba8 colour) {
  auto linear = [](uint8_t byte) {
    const double c = byte / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.r) + 0.7152 * linear(colour.g) + 0.0722 * linear(colour.b);
}

inline double contrastRatio(platform::Rgba8 a, platform::Rgba8 b) {
  const double la = relativeLuminance(a), lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace testsupport
