// The overlay value class: its pixels copied or borrowed, and bad pixels refused without a change.
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

#include "streetview/view/q_street_view_overlay.hpp"

namespace {

// Takes one overlay through its pixel ownership in order: defaults, a copy, refused input,
// borrowed pixels, release. The steps build on each other, since the refusals are checked against
// the copy made before them. Both setters must throw before they touch the stored pointer or
// width.
TEST(QStreetViewOverlay, PixelsAreCopiedOrBorrowedAndBadOnesRefused) {
  QStreetViewOverlay overlay;
  EXPECT_EQ(overlay.visibleLevel, 0);
  EXPECT_TRUE(overlay.supportDropAnimation);
  EXPECT_TRUE(overlay.supportScaleEffect);
  uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  overlay.setBitmapDataWithCopy(pixels, 8, 2, 1);
  EXPECT_NE(overlay.bitmapData(), pixels);
  EXPECT_EQ(overlay.bitmapData()[4], 5);
  // Kept to show that a refused call leaves this very buffer in place, not just equal bytes.
  const uint8_t* copy = overlay.bitmapData();
  for (auto [data, length] : {std::pair<const uint8_t*, uint32_t>{nullptr, 8}, {pixels, 0}}) {
    try {
      // The 9 differs from the stored width of 2, so a partial update would show.
      overlay.setBitmapDataWithCopy(data, length, 9, 9);
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "bitmapData is null pointer or  bitmapDataLength is invalid");
    }
    EXPECT_THROW(overlay.setBitmapDataWithNoCopy(data, length, 9, 9), std::invalid_argument);
    EXPECT_EQ(overlay.bitmapData(), copy) << "unchanged";
    EXPECT_EQ(overlay.bitmapWidth(), 2u);
  }
  overlay.setBitmapDataWithNoCopy(pixels, 8, 2, 1);
  EXPECT_EQ(overlay.bitmapData(), pixels);
  // Borrowed pixels are never freed, even when asked.
  overlay.releaseBitmapData(true);
  EXPECT_EQ(overlay.bitmapData(), nullptr);
  EXPECT_EQ(overlay.bitmapDataLength(), 0u);
  EXPECT_EQ(pixels[0], 1);
}

}  // namespace
