/*
 * Sets, replaces and gives up the pixel buffer of an overlay picture. Each setter checks its
 * arguments first and then lets dropPixels clear the old buffer, with ownsPixels_ deciding whether
 * that means freeing it.
 */
#include "streetview/view/q_street_view_overlay.hpp"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

QStreetViewOverlay::~QStreetViewOverlay() { dropPixels(); }

void QStreetViewOverlay::dropPixels() {
  // Borrowed pixels stay the caller's; only a copy made here is freed.
  if (ownsPixels_) std::free(const_cast<uint8_t*>(bitmapData_));
  bitmapData_ = nullptr;
  ownsPixels_ = false;
}

void QStreetViewOverlay::setBitmapDataWithCopy(const uint8_t* data, uint32_t length, uint32_t width, uint32_t height) {
  if (!data || length == 0) throw std::invalid_argument(std::string(kBadBitmapReason));
  auto* copy = static_cast<uint8_t*>(std::malloc(length));
  if (!copy) throw std::bad_alloc();
  std::memcpy(copy, data, length);
  // The old pixels go only after the copy is complete. A failed malloc therefore leaves the
  // overlay unchanged, and data may even point into the pixels being replaced.
  dropPixels();
  bitmapData_ = copy;
  ownsPixels_ = true;
  bitmapDataLength_ = length;
  bitmapWidth_ = width;
  bitmapHeight_ = height;
}

void QStreetViewOverlay::setBitmapDataWithNoCopy(const uint8_t* data, uint32_t length, uint32_t width, uint32_t height) {
  if (!data || length == 0) throw std::invalid_argument(std::string(kBadBitmapReason));
  // This also clears ownsPixels_, so the pointer stored next counts as borrowed.
  dropPixels();
  bitmapData_ = data;
  bitmapDataLength_ = length;
  bitmapWidth_ = width;
  bitmapHeight_ = height;
}

void QStreetViewOverlay::releaseBitmapData(bool free) {
  if (free) {
    dropPixels();
  } else {
    // Given up without freeing: whoever read the pointer takes the pixels over (std::free).
    bitmapData_ = nullptr;
    ownsPixels_ = false;
  }
  bitmapDataLength_ = 0;
  bitmapWidth_ = 0;
  bitmapHeight_ = 0;
}
