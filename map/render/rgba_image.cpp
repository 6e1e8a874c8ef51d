/*
 * Unpacks each canvas colour from its low byte upwards, so the R, G, B, A order does not depend on
 * the machine's byte order.
 */
#include "map/render/rgba_image.hpp"

RgbaImage canvasToRgba(const RasterCanvas& canvas) {
  RgbaImage image;
  image.width = canvas.width();
  image.height = canvas.height();
  // Widened before multiplying, so the byte count is not computed in int.
  image.pixels.resize(static_cast<size_t>(image.width) * image.height * 4);
  uint8_t* out = image.pixels.data();
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint32_t c = canvas.colorAt(x, y);
      *out++ = static_cast<uint8_t>(c);
      *out++ = static_cast<uint8_t>(c >> 8);
      *out++ = static_cast<uint8_t>(c >> 16);
      *out++ = static_cast<uint8_t>(c >> 24);
    }
  }
  return image;
}
