/*
 * Paints an image into a rectangle with cairo, stretched whole or, when the image is resizable, as
 * a three-by-three grid whose corner cells keep their size. paintImage cuts each axis with
 * splitAxis and passes every column and row pair to paintCell, which maps source pixels onto
 * points. makeImagePattern stands apart from that path and wraps the full surface as a repeating
 * source.
 */
#include "platform/graphics/backend/image_drawing.hpp"

#include <array>
#include <cmath>

#include "platform/graphics/backend/image_backend.hpp"

namespace platform::detail {
namespace {

// One axis of a cell. middle marks the stretch between the caps, the part that may tile.
struct Span {
  double source0, source1;  // pixels
  double dest0, dest1;      // points
  bool middle;
};

// Splits one axis into its three parts. Caps keep their size unless the destination is
// smaller than both caps together, in which case they shrink in proportion.
std::array<Span, 3> splitAxis(int pixels, double scale, double capStart, double capEnd,
                              double dest0, double destLength) {
  // The 1e-6 keeps a product such as 2.9999999 from flooring to 2. The end cap is limited to what
  // the start cap left over, so caps of 6 and 6 in 10 pixels become 6 and 4 with an empty middle.
  double s0 = std::clamp(std::floor(capStart * scale + 1e-6), 0.0, static_cast<double>(pixels));
  double s1 = std::clamp(std::floor(capEnd * scale + 1e-6), 0.0, static_cast<double>(pixels) - s0);
  double d0 = s0 / scale, d1 = s1 / scale;
  if (d0 + d1 > destLength && d0 + d1 > 0) {
    // Caps of 10 and 30 points in a 20 point destination give k = 0.5, so they are drawn 5 and 15
    // points long and the middle has no length.
    double k = destLength / (d0 + d1);
    d0 *= k;
    d1 *= k;
  }
  return {Span{0, s0, dest0, dest0 + d0, false},
          Span{s0, pixels - s1, dest0 + d0, dest0 + destLength - d1, true},
          Span{pixels - s1, static_cast<double>(pixels), dest0 + destLength - d1, dest0 + destLength,
               false}};
}

void paintCell(cairo_t* cr, cairo_surface_t* surface, const Span& x, const Span& y, double scale,
               bool tile, double alpha) {
  double sw = x.source1 - x.source0, sh = y.source1 - y.source0;
  double dw = x.dest1 - x.dest0, dh = y.dest1 - y.dest0;
  // Empty cells are normal here (a zero cap, a squeezed-out middle), and skipping them also keeps
  // the divisions below away from zero.
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  // The sub-surface makes padding and repeating work at the cell's own edges, so pixels of
  // neighbouring cells are not drawn in.
  SurfacePtr part(cairo_surface_create_for_rectangle(surface, x.source0, y.source0, sw, sh));
  PatternPtr pattern(cairo_pattern_create_for_surface(part.get()));
  bool tileX = tile && x.middle, tileY = tile && y.middle;
  // A cairo pattern matrix maps the destination back to the source, so these are pixels per point:
  // 20 pixels stretched over 40 points give 0.5. A tiled axis uses the image scale, which keeps
  // each tile at its natural size.
  double fx = tileX ? scale : sw / dw;
  double fy = tileY ? scale : sh / dh;
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, fx, fy);
  cairo_matrix_translate(&m, -x.dest0, -y.dest0);
  cairo_pattern_set_matrix(pattern.get(), &m);
  // The extend mode covers both axes, but a stretched axis spans exactly one period, so it shows
  // no second copy.
  cairo_pattern_set_extend(pattern.get(), tileX || tileY ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_GOOD);
  cairo_set_source(cr, pattern.get());
  cairo_rectangle(cr, x.dest0, y.dest0, dw, dh);
  if (alpha >= 1) {
    cairo_fill(cr);
  } else {
    // The cell becomes the clip because cairo_fill takes no alpha; the restore lifts that clip
    // before the next cell is painted.
    cairo_save(cr);
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
  }
}

}  // namespace

void paintImage(cairo_t* cr, const Image& image, const Rect& destRect, double alpha) {
  Rect dest = destRect.standardized();
  if (dest.isEmpty() || image.pixelWidth() == 0 || image.pixelHeight() == 0) return;
  cairo_surface_t* surface = image.backend().surface.get();
  double scale = image.scale();
  cairo_save(cr);
  if (!image.isResizable()) {
    Span x{0, static_cast<double>(image.pixelWidth()), dest.minX(), dest.maxX(), false};
    Span y{0, static_cast<double>(image.pixelHeight()), dest.minY(), dest.maxY(), false};
    paintCell(cr, surface, x, y, scale, false, alpha);
    cairo_restore(cr);
    return;
  }
  const EdgeInsets& caps = image.capInsets();
  auto columns = splitAxis(image.pixelWidth(), scale, caps.left, caps.right, dest.minX(), dest.width());
  auto rows = splitAxis(image.pixelHeight(), scale, caps.top, caps.bottom, dest.minY(), dest.height());
  // Cells meet at fractional edges; without antialiasing each pixel belongs to exactly one
  // cell, so no seam shows between them.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  bool tile = image.resizingMode() == ImageResizingMode::Tile;
  for (const Span& row : rows) {
    for (const Span& column : columns) paintCell(cr, surface, column, row, scale, tile, alpha);
  }
  cairo_restore(cr);
}

PatternPtr makeImagePattern(const Image& image) {
  PatternPtr pattern(cairo_pattern_create_for_surface(image.backend().surface.get()));
  cairo_matrix_t m;
  // Multiplying points by the scale gives pixels, so a 20 pixel image at scale 2 repeats every 10
  // points.
  cairo_matrix_init_scale(&m, image.scale(), image.scale());
  cairo_pattern_set_matrix(pattern.get(), &m);
  cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_REPEAT);
  return pattern;
}

}  // namespace platform::detail
