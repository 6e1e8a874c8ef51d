#include "platform/graphics/text_layout.hpp"

#include <algorithm>
#include <cmath>

namespace platform::detail {
namespace {

bool isTruncating(LineBreakMode mode) {
  return mode == LineBreakMode::TruncatingHead || mode == LineBreakMode::TruncatingTail ||
         mode == LineBreakMode::TruncatingMiddle;
}

PangoEllipsizeMode ellipsizeMode(LineBreakMode mode) {
  switch (mode) {
    case LineBreakMode::TruncatingHead: return PANGO_ELLIPSIZE_START;
    case LineBreakMode::TruncatingMiddle: return PANGO_ELLIPSIZE_MIDDLE;
    case LineBreakMode::TruncatingTail: return PANGO_ELLIPSIZE_END;
    default: return PANGO_ELLIPSIZE_NONE;
  }
}

}  // namespace

void configureLayout(PangoLayout* layout, const LayoutRequest& request) {
  pango_layout_set_wrap(layout, request.mode == LineBreakMode::CharWrapping ? PANGO_WRAP_CHAR
                                                                            : PANGO_WRAP_WORD_CHAR);
  pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
  pango_layout_set_height(layout, -1);
  pango_layout_set_justify(layout, request.alignment == TextAlignment::Justified);
  pango_layout_set_alignment(layout, request.alignment == TextAlignment::Center ? PANGO_ALIGN_CENTER
                                     : request.alignment == TextAlignment::Right ? PANGO_ALIGN_RIGHT
                                                                                  : PANGO_ALIGN_LEFT);
  pango_layout_set_single_paragraph_mode(layout, request.singleLine);
  bool truncating = isTruncating(request.mode);
  if (request.singleLine) {
    // One line: truncating modes ellipsize to the width; the others keep the whole line and
    // are cut by the caller.
    pango_layout_set_width(layout, truncating && request.width >= 0 ? toPango(request.width) : -1);
    if (truncating) pango_layout_set_ellipsize(layout, ellipsizeMode(request.mode));
    return;
  }
  pango_layout_set_width(layout, request.width >= 0 ? toPango(request.width) : -1);
  if (truncating && request.maxLines > 0) {
    pango_layout_set_ellipsize(layout, ellipsizeMode(request.mode));
    pango_layout_set_height(layout, -request.maxLines);
  }
}

FittedLines fitLines(PangoLayout* layout, double height) {
  FittedLines result;
  if (pango_layout_get_character_count(layout) == 0) return result;
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  double width = 0, bottom = 0;
  do {
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    double lineBottom = fromPango(logical.y + logical.height);
    if (result.count > 0 && lineBottom > height + 0.01) break;
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
    PangoRectangle own;
    pango_layout_line_get_extents(line, nullptr, &own);
    width = std::max(width, fromPango(own.width));
    bottom = lineBottom;
    ++result.count;
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  result.size = {width, bottom};
  return result;
}

void paintLayoutLines(cairo_t* cr, PangoLayout* layout, Point origin, int lines,
                      const BitmapContext& context) {
  TextDrawingMode mode = context.textDrawingMode();
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  int index = 0;
  do {
    if (index++ >= lines) break;
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
    PangoRectangle placed, own;
    pango_layout_iter_get_line_extents(iter, nullptr, &placed);
    pango_layout_line_get_extents(line, nullptr, &own);
    double x = origin.x + fromPango(placed.x - own.x);
    double y = origin.y + fromPango(pango_layout_iter_get_baseline(iter));
    cairo_move_to(cr, x, y);
    if (mode == TextDrawingMode::Fill) {
      context.applyFill(cr);
      pango_cairo_show_layout_line(cr, line);
      continue;
    }
    pango_cairo_layout_line_path(cr, line);
    if (mode == TextDrawingMode::FillStroke) {
      context.applyFill(cr);
      cairo_fill_preserve(cr);
    }
    context.applyStroke(cr);
    cairo_stroke(cr);
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  cairo_new_path(cr);
}

}  // namespace platform::detail
