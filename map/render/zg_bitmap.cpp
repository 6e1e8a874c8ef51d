/*
 * Creates engine bitmaps from a pixel type and a size: the type gives the bytes a pixel, those
 * give the stride, and the stride places a row pointer for each line over borrowed or freshly
 * allocated pixels.
 */
#include "map/render/zg_bitmap.hpp"

#include <cstring>

int zgBytesPerPixel(int pixelType) {
  switch (pixelType) {
    case ZGPixelType32: return 4;
    case ZGPixelType565: return 2;
    case ZGPixelType8: return 1;
    default: return 0;
  }
}

std::unique_ptr<ZGBitmap> ZGBitmap::create(uint8_t* buffer, int pixelType, int width, int height) {
  const int bytes = zgBytesPerPixel(pixelType);
  // 16384 pixels a side is far beyond any tile or atlas and keeps every size inside an int.
  if (bytes == 0 || width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
  auto bitmap = std::make_unique<ZGBitmap>();
  bitmap->width = width;
  bitmap->height = height;
  bitmap->pixelType = pixelType;
  bitmap->cellSize = height;
  // Rows are packed without padding: 565 at width 100 gives 200 bytes, so a borrowed buffer must
  // hold height times that.
  const size_t stride = static_cast<size_t>(width) * bytes;
  if (buffer == nullptr) {
    bitmap->storage_ = std::make_unique<uint8_t[]>(stride * height);  // value-initialised: zero
    buffer = bitmap->storage_.get();
    bitmap->ownsPixels = true;
  }
  bitmap->pixels = buffer;
  bitmap->rows.resize(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) bitmap->rows[static_cast<size_t>(y)] = buffer + stride * y;
  return bitmap;
}
