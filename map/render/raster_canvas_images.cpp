/*
 * Draws images into the canvas: bitmaps, atlas icons, stretched nine-patches and text coverage.
 * drawIcon picks a cell and leaves the cutting and pixel conversion to drawBitmap, which trims the
 * whole rectangle before its loops, while the nine-patch and text paths test each row and column
 * against clip_. Text goes through compositeCoverage, once for the optional halo and once for the
 * letters.
 */
#include <algorithm>

#include "map/render/canvas_recording.hpp"
#include "map/render/pixel_ops.hpp"
#include "map/render/raster_canvas.hpp"

// Bitmap blits, icons, nine-patches and text coverage of the raster canvas.

void RasterCanvas::drawBitmap(const ZGBitmap& source, int x, int y, const int* sourceRect) {
  // Trimming the left or top moves the source origin and the destination together, so the
  // remaining pixels stay aligned. A source rectangle starting at -3 with width 10, drawn at x =
  // 20, becomes source 0, width 7, at x = 23.
  int sx = 0, sy = 0, w = source.width, h = source.height;
  if (sourceRect) {
    sx = sourceRect[0];
    sy = sourceRect[1];
    w = sourceRect[2];
    h = sourceRect[3];
    // Keep the source rectangle inside the bitmap.
    if (sx < 0) { x -= sx; w += sx; sx = 0; }
    if (sy < 0) { y -= sy; h += sy; sy = 0; }
    w = std::min(w, source.width - sx);
    h = std::min(h, source.height - sy);
  }
  // Cut to the clip rectangle.
  if (x < clip_.x0) { sx += clip_.x0 - x; w -= clip_.x0 - x; x = clip_.x0; }
  if (y < clip_.y0) { sy += clip_.y0 - y; h -= clip_.y0 - y; y = clip_.y0; }
  w = std::min(w, clip_.x1 + 1 - x);
  h = std::min(h, clip_.y1 + 1 - y);
  // An image wholly outside the clip ends up with a zero or negative size and must stop here,
  // before row pointers are formed.
  if (w <= 0 || h <= 0) return;
  const bool from16 = source.pixelType == ZGPixelType565, from32 = source.pixelType == ZGPixelType32;
  for (int row = 0; row < h; ++row) {
    if (is16Bit() && from16) {
      std::copy_n(source.row16(sy + row) + sx, w, bitmap_->row16(y + row) + x);
    } else if (!is16Bit() && from32) {
      const uint32_t* in = source.row32(sy + row) + sx;
      uint32_t* out = bitmap_->row32(y + row) + x;
      // The source's top byte is its alpha and serves as the blend weight.
      for (int i = 0; i < w; ++i) out[i] = blend32OverEmpty(out[i], in[i], in[i] >> 24);
    } else if (is16Bit() && from32) {
      const uint32_t* in = source.row32(sy + row) + sx;
      uint16_t* out = bitmap_->row16(y + row) + x;
      for (int i = 0; i < w; ++i) out[i] = blend565(out[i], colorToRgb565(in[i]), in[i] >> 24);
    } else if (!is16Bit() && from16) {
      const uint16_t* in = source.row16(sy + row) + sx;
      uint32_t* out = bitmap_->row32(y + row) + x;
      // RGB565 has no alpha, so these pixels replace the old ones without blending.
      for (int i = 0; i < w; ++i) out[i] = rgb565ToColor(in[i]);
    } else {
      return;  // other pixel kinds are not drawn
    }
  }
}

void RasterCanvas::drawIcon(const ZGBitmap& atlas, int x, int y, int index) {
  if (recording_) {
    const CanvasPoint centre[1] = {{x, y}};
    recording_->addPoints(CanvasCall::Icon, centre, index, &atlas);
  }
  const int side = atlas.cellSize;
  // The side is checked before it is used as divisor. Just whole cells count: an atlas 100 wide
  // with side 32 holds icons 0 to 2.
  if (side <= 0 || index < 0 || index >= atlas.width / side) return;
  const int source[4] = {index * side, 0, side, side};
  drawBitmap(atlas, x - side / 2, y - side / 2, source);
}

void RasterCanvas::drawNinePatch(const ZGBitmap& source, const int destination[4], int cornerWidth, int cornerHeight) {
  if (is16Bit() || source.pixelType != ZGPixelType32) return;
  const int dx = destination[0], dy = destination[1], dw = destination[2], dh = destination[3];
  if (dw <= 0 || dh <= 0) return;
  // An unusable corner width falls back to half the smaller of the two widths: source 20 and
  // destination 12 give 6.
  if (cornerWidth < 1 || cornerWidth >= source.width) cornerWidth = std::min(source.width, dw) / 2;
  if (cornerHeight < 1 || cornerHeight >= source.height) cornerHeight = std::min(source.height, dh) / 2;
  // Maps a destination offset to a source one: both corners keep their scale and the middle
  // repeats a single source line. With source size 20, destination 50 and corner 6, offsets 0..5
  // map to themselves, 6..43 to 6, and 44..49 to 14..19.
  auto sourceIndex = [](int d, int size, int corner, int sourceSize) {
    int s;
    if (d < corner) s = d;
    else if (d >= size - corner) s = sourceSize - (size - d);
    else s = corner;  // the middle row or column
    return std::clamp(s, 0, sourceSize - 1);
  };
  for (int row = 0; row < dh; ++row) {
    const int y = dy + row;
    if (y < clip_.y0 || y > clip_.y1) continue;
    const uint32_t* in = source.row32(sourceIndex(row, dh, cornerHeight, source.height));
    uint32_t* out = bitmap_->row32(y);
    for (int column = 0; column < dw; ++column) {
      const int x = dx + column;
      if (x < clip_.x0 || x > clip_.x1) continue;
      const uint32_t pixel = in[sourceIndex(column, dw, cornerWidth, source.width)];
      out[x] = blend32OverEmpty(out[x], pixel, pixel >> 24);
    }
  }
}

// Blends one colour using each coverage byte as the weight. It writes 32-bit rows, so the caller
// must have ruled out 16-bit canvases.
void RasterCanvas::compositeCoverage(const uint8_t* coverage, int w, int h, size_t stride, int x, int y,
                                     uint32_t color) {
  for (int row = 0; row < h; ++row) {
    const int ty = y + row;
    if (ty < clip_.y0 || ty > clip_.y1) continue;
    uint32_t* out = bitmap_->row32(ty);
    const uint8_t* in = coverage + stride * static_cast<size_t>(row);
    for (int column = 0; column < w; ++column) {
      const int tx = x + column;
      if (tx < clip_.x0 || tx > clip_.x1) continue;
      out[tx] = blend32(out[tx], color, in[column]);
    }
  }
}

namespace {

// One pass of a 3 x 3 box sum clamped at 255; rows and columns beyond the edges repeat the edge.
void dilate(const uint8_t* in, uint8_t* out, int w, int h, size_t stride) {
  // in and out must be different buffers, because each sum reads neighbours that an in-place pass
  // would already have changed. A lone 100 among zeros spreads to a 3 x 3 block of 100, and three
  // such neighbours clamp to 255.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int sum = 0;
      for (int oy = -1; oy <= 1; ++oy) {
        const int sy = std::clamp(y + oy, 0, h - 1);
        for (int ox = -1; ox <= 1; ++ox) sum += in[stride * sy + std::clamp(x + ox, 0, w - 1)];
      }
      out[stride * y + x] = static_cast<uint8_t>(std::min(sum, 255));
    }
  }
}

}  // namespace

void RasterCanvas::drawTextCoverage(const ZGTextBitmap& coverage, int x, int y, int haloPasses) {
  if (is16Bit() || coverage.pixels == nullptr || coverage.width <= 0 || coverage.height <= 0) return;
  const size_t stride = static_cast<size_t>(std::max(coverage.stride, coverage.width));
  // The halo goes first so that the letters are painted over it. It spreads one pixel a pass but
  // stays within the coverage's own width and height, so it is cut off where letters touch the
  // edge.
  if (haloColor_ != 0) {
    const size_t bytes = stride * static_cast<size_t>(coverage.height);
    haloScratch_[0].resize(bytes);
    haloScratch_[1].resize(bytes);
    const uint8_t* in = coverage.pixels;
    // At most two passes, one for each scratch buffer; the second reads the first's result.
    for (int pass = 0; pass < std::clamp(haloPasses, 1, 2); ++pass) {
      uint8_t* out = haloScratch_[static_cast<size_t>(pass)].data();
      dilate(in, out, coverage.width, coverage.height, stride);
      in = out;
    }
    compositeCoverage(in, coverage.width, coverage.height, stride, x, y, haloColor_);
  }
  compositeCoverage(coverage.pixels, coverage.width, coverage.height, stride, x, y, textColor_);
}
