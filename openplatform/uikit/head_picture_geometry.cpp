/*
 * Works out sizes, zooms and cut rectangles for taking a square out of a picture, and shortens
 * text to a budget. displaySize is the base: minimumZoom follows from it, and cutRect turns a zoom
 * and a scroll offset back into picture coordinates.
 */
#include "openplatform/uikit/head_picture_geometry.hpp"

#include <algorithm>
#include <cmath>

#include "platform/foundation/text.hpp"

namespace headpicture {

platform::Size keptPictureSize(platform::Size picture) {
  if (picture.width * picture.height <= kLargestPixels) return picture;
  // The longer side becomes kLongestSide and the other keeps the proportion, rounded down: three
  // quarters of it for 4000 by 3000.
  if (picture.width >= picture.height) return {kLongestSide, std::floor(kLongestSide * picture.height / picture.width)};
  return {std::floor(kLongestSide * picture.width / picture.height), kLongestSide};
}

platform::Size displaySize(platform::Size picture) {
  if (picture.width <= 0 || picture.height <= 0) return {kSquareSide, kSquareSide};
  if (picture.width > picture.height) return {kSquareSide * picture.width / picture.height, kSquareSide};
  return {kSquareSide, kSquareSide * picture.height / picture.width};
}

// The width alone is enough, as displaySize keeps the proportions of a picture with two positive
// sides.
double minimumZoom(platform::Size picture) {
  return picture.width > 0 ? displaySize(picture).width / picture.width : 1;
}

// A minimum of 0.8 gives 1.6 and one of 0.25 gives 1, so the maximum is never below twice the
// minimum.
double maximumZoom(double minimumZoom) { return minimumZoom > 0.5 ? 2 * minimumZoom : 1.0; }

double bandHeight(platform::Size screen) { return (screen.height - screen.width) / 2; }

platform::Point centredOffset(platform::Size display, double band) {
  return {(display.width - kSquareSide) / 2, (display.height - kSquareSide) / 2 - band};
}

// Adds back the band that centredOffset subtracts, then divides by the zoom to get picture units.
// One point is left out on each side, as wide as the frame DestRectView draws.
platform::Rect cutRect(double zoom, platform::Point offset, double band) {
  if (zoom <= 0) zoom = 1;
  return {(offset.x + 1) / zoom, (offset.y + band + 1) / zoom, (kSquareSide - 2) / zoom, (kSquareSide - 2) / zoom};
}

// A 400 by 300 picture gives a square of 150 at (100, 75), inside the picture.
platform::Rect fallbackCutRect(platform::Size picture) {
  const double side = std::floor(std::min(picture.width, picture.height) / 2);
  return {picture.width / 4, picture.height / 4, side, side};
}

std::string truncateWithDotAtLimit(std::string_view text, int budget) {
  // Walk the text by characters (UTF-8 sequences), adding each one's cost.
  int spent = 0;
  size_t at = 0;
  size_t keptEnd = 0;  // the end of the characters before the one that no longer fits
  size_t previousEnd = 0;
  while (at < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    uint32_t code = lead;
    if (length > 1) {
      code = lead & (0xFF >> (length + 1));
      for (size_t i = 1; i < length && at + i < text.size(); ++i) code = (code << 6) | (text[at + i] & 0x3F);
    }
    // Characters up to U+00FF cost 1, others 2.
    spent += code <= 0xFF ? 1 : 2;
    if (spent > budget) {
      // The first character that does not fit is k: the first k - 1 stay.
      return std::string(text.substr(0, previousEnd)) + "…";
    }
    // Stays one character behind keptEnd, so the last character that fitted also gives way to the
    // ellipsis: "abcd" with a budget of 3 becomes "ab…".
    previousEnd = keptEnd;
    at = std::min(text.size(), at + length);
    keptEnd = at;
  }
  return std::string(text);
}

}  // namespace headpicture
