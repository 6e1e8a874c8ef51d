#pragma once
// Pango layouts configured the way the text functions measure and draw. Internal; the caller
// holds the text engine's lock.
#include <pango/pangocairo.h>

#include <string_view>

#include "platform/graphics/cairo_handles.hpp"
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

// Lines that fit in height (at least one when there is text) and the size they take.
struct FittedLines {
  int count = 0;
  Size size;
};
FittedLines fitLines(PangoLayout* layout, double height);

// Draws the first `lines` lines of the layout at origin on cr with the context's fill, stroke
// and text mode.
void paintLayoutLines(cairo_t* cr, PangoLayout* layout, Point origin, int lines,
                      const BitmapContext& context);

inline int toPango(double points) {
  double v = points * PANGO_SCALE;
  if (!(v < 1e9)) return 1'000'000'000;
  return static_cast<int>(std::lround(v));
}
inline double fromPango(int units) { return static_cast<double>(units) / PANGO_SCALE; }

}  // namespace platform::detail
