/*
 * Produces a blurred coverage mask from a layer's alpha, the same size as the layer, which is left
 * unchanged. blurredAlpha copies the alpha into a new A8 surface and runs boxPass over all rows
 * and then all columns, three times, since repeated box blurs come close to a Gaussian.
 */
#include "platform/graphics/backend/shadow_blur.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform::detail {
namespace {

// One box pass of half-width r over a line of n values with the given step.
void boxPass(std::vector<uint8_t>& data, size_t start, size_t step, int n, int r,
             std::vector<uint8_t>& line) {
  line.resize(static_cast<size_t>(n));
  // The values are copied out first because the loop below overwrites data while the window still
  // needs the originals.
  for (int i = 0; i < n; ++i) line[i] = data[start + i * step];
  int window = 2 * r + 1;
  int sum = 0;
  // Samples beyond either end count as zero, so the mask fades towards its borders.
  for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < n) ? line[i] : 0;
  for (int i = 0; i < n; ++i) {
    data[start + i * step] = static_cast<uint8_t>((sum + window / 2) / window);
    int out = i - r, in = i + r + 1;
    if (out >= 0) sum -= line[out];
    if (in < n) sum += line[in];
  }
}

}  // namespace

SurfacePtr blurredAlpha(cairo_surface_t* layer, double radiusPixels) {
  int width = cairo_image_surface_get_width(layer);
  int height = cairo_image_surface_get_height(layer);
  SurfacePtr mask(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
  {
    CairoPtr cr(cairo_create(mask.get()));
    cairo_set_source_surface(cr.get(), layer, 0, 0);
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr.get());
  }
  // The box half-width is half the radius, rounded: radius 5 gives 3. A radius below 1 gives 0 and
  // returns the mask unblurred.
  int r = static_cast<int>(std::lround(radiusPixels / 2));
  if (r <= 0) return mask;
  // cairo requires a flush before its pixels are touched directly, and mark_dirty after they have
  // been changed.
  cairo_surface_flush(mask.get());
  unsigned char* pixels = cairo_image_surface_get_data(mask.get());
  int stride = cairo_image_surface_get_stride(mask.get());
  std::vector<uint8_t> data(static_cast<size_t>(stride) * height);
  std::copy(pixels, pixels + data.size(), data.begin());
  std::vector<uint8_t> line;
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < height; ++y) boxPass(data, static_cast<size_t>(y) * stride, 1, width, r, line);
    // Columns step by the stride, not the width, because cairo may pad each row.
    for (int x = 0; x < width; ++x) boxPass(data, static_cast<size_t>(x), stride, height, r, line);
  }
  std::copy(data.begin(), data.end(), pixels);
  cairo_surface_mark_dirty(mask.get());
  return mask;
}

}  // namespace platform::detail
