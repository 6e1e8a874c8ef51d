#pragma once
// Pango layouts configured the way the text functions measure and draw. Internal; the caller
// holds the text engine's lock.
#include <pango/pangocairo.h>

#include <functional>
#include <string_view>

#include "platform/graphics/backend/cairo_handles.hpp"
#include "platform/graphics/geometry.hpp"
#include "platform/graphics/text.hpp"

namespace platform::detail {

struct LayoutRequest {
  double width = -1;     // wrap width in points; negative for none
  int maxLines = 0;      // for truncating modes: the last line is ellipsized; 0 for no limit
  bool singleLine = false;
  LineBreakMode mode = LineBreakMode::WordWrapping;
  TextAlignment alignment = TextAlignment::Left;
};

void configureLayout(PangoLayout* layout, const LayoutRequest& request);

// Lines are stacked by our own metrics, not Pango's: every line is as tall as the tallest font
// in it says (whatever fallback face drew its glyphs), with its baseline at that font's
// ascender, so Latin and Chinese lines have the same height.
struct LineBox {
  double lineHeight = 0;
  double ascender = 0;
};
// The box of the line holding the bytes [start, start + length) of the layout's text.
using LineBoxFor = std::function<LineBox(int start, int length)>;
inline LineBoxFor uniformLineBox(LineBox box) {
  return [box](int, int) { return box; };
}

// Lines that fit in height (at least one when there is text) and the size they take.
struct FittedLines {
  int count = 0;
  Size size;
};
FittedLines fitLines(PangoLayout* layout, double height, const LineBoxFor& boxes, double spacing = 0);

enum class LinePaint { ContextFillAndStroke, RunColours };
// Draws the first `lines` lines of the layout at origin on cr: with the context's fill, stroke
// and text mode, or in each run's own colour.
void paintLayoutLines(cairo_t* cr, PangoLayout* layout, Point origin, int lines, const BitmapContext& context,
                      const LineBoxFor& boxes, double spacing = 0,
                      LinePaint paint = LinePaint::ContextFillAndStroke);

inline int toPango(double points) {
  double v = points * PANGO_SCALE;
  if (!(v < 1e9)) return 1'000'000'000;
  return static_cast<int>(std::lround(v));
}
inline double fromPango(int units) { return static_cast<double>(units) / PANGO_SCALE; }

}  // namespace platform::detail
