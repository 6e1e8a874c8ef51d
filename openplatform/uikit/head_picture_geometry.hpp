#pragma once
// The arithmetic of the head-picture screen, apart from its views: how large a picture is kept,
// how it is shown under the 320-point square, how far it zooms, which part of it the square cuts
// out, and how the nick is shortened for its label. Any thread (pure functions).
#include <string>
#include <string_view>

#include "platform/graphics/geometry.hpp"

namespace headpicture {

inline constexpr double kSquareSide = 320;
inline constexpr double kLargestPixels = 2048.0 * 2048.0;
inline constexpr double kLongestSide = 2048;
inline constexpr double kLargestCut = 640;
inline constexpr int kNickBudget = 24;

// The size a picture is kept at: above 2048 × 2048 pixels, redrawn with its longer side 2048.
platform::Size keptPictureSize(platform::Size picture);
// The shorter side becomes 320, the longer keeps the proportion.
platform::Size displaySize(platform::Size picture);
// Minimum (and starting) zoom: display width over picture width; the maximum is twice that when
// it is above 0.5, else 1.
double minimumZoom(platform::Size picture);
double maximumZoom(double minimumZoom);
// The band above and below the square on a screen of that size.
double bandHeight(platform::Size screen);
// The offset that puts the middle of the picture in the square.
platform::Point centredOffset(platform::Size display, double band);
// The square's inside, in picture pixels, for the scroll view's zoom and offset.
platform::Rect cutRect(double zoom, platform::Point offset, double band);
// The second try when the uploader refuses the first: the middle half of the shorter side.
platform::Rect fallbackCutRect(platform::Size picture);

// Cut at the budget (a character up to U+00FF costs 1, any other 2), with "…" when cut.
std::string truncateWithDotAtLimit(std::string_view text, int budget = kNickBudget);

}  // namespace headpicture
