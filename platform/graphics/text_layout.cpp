/*
 * Sets up Pango layouts for a text request, counts the lines that fit a height, and paints lines.
 * A layout is configured first; fitLines then gives a count that can serve as the number of lines
 * for paintLayoutLines. Both walk the layout through one helper, which takes vertical positions
 * from the caller's line boxes instead of Pango's own heights, so measuring and drawing agree on
 * where a line sits as long as they get the same boxes and spacing.
 */
#include "platform/graphics/backend/text_layout.hpp"

#include <algorithm>
#include <cmath>

#include "platform/graphics/backend/bitmap_context_backend.hpp"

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

// Natural and Justified both align left; justifying is a separate flag. WORD_CHAR breaks inside a
// word only when the word alone is too wide for the line.
void configureLayout(PangoLayout* layout, const LayoutRequest& request) {
  pango_layout_set_wrap(layout, request.mode == LineBreakMode::CharWrapping ? PANGO_WRAP_CHAR
                                                                            : PANGO_WRAP_WORD_CHAR);
  // Cleared before the mode is looked at, so a layout used before keeps no ellipsis or line limit
  // from its last request.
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
  // Pango reads a negative height as a number of lines per paragraph: maxLines 3 gives -3, and the
  // third line takes the ellipsis if the text goes on.
  if (truncating && request.maxLines > 0) {
    pango_layout_set_ellipsize(layout, ellipsizeMode(request.mode));
    pango_layout_set_height(layout, -request.maxLines);
  }
}

namespace {

// Walks the layout's lines with their horizontal origin (alignment included) and our top.
template <typename Visit>
void forEachLine(PangoLayout* layout, const LineBoxFor& boxes, double spacing, Visit visit) {
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  double top = 0;
  int index = 0;
  do {
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
    PangoRectangle placed, own;
    pango_layout_iter_get_line_extents(iter, nullptr, &placed);
    pango_layout_line_get_extents(line, nullptr, &own);
    LineBox box = boxes(line->start_index, line->length);
    // The horizontal start is the placed box less the line's own offset: 60 points centred in 100
    // give 20. Returning false ends the walk but still reaches the free below.
    if (!visit(index++, line, fromPango(placed.x - own.x), fromPango(own.width), top, box)) break;
    // Heights of 20 with spacing 4 put the tops at 0, 24 and 48.
    top += box.lineHeight + spacing;
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
}

}  // namespace

FittedLines fitLines(PangoLayout* layout, double height, const LineBoxFor& boxes, double spacing) {
  FittedLines result;
  // Pango gives even an empty text one line, which would otherwise be counted.
  if (pango_layout_get_character_count(layout) == 0) return result;
  forEachLine(layout, boxes, spacing,
              [&](int index, PangoLayoutLine*, double, double width, double top, const LineBox& box) {
                double bottom = top + box.lineHeight;
                // The first line stays however tall it is, and 0.01 absorbs rounding. Heights of
                // 20, spacing 4 and a limit of 50 give bottoms 20, 44 and 68: two lines, 44 high.
                if (index > 0 && bottom > height + 0.01) return false;
                result.size.width = std::max(result.size.width, width);
                result.size.height = bottom;
                ++result.count;
                return true;
              });
  return result;
}

void paintLayoutLines(cairo_t* cr, PangoLayout* layout, Point origin, int lines, const BitmapContext& context,
                      const LineBoxFor& boxes, double spacing, LinePaint paint) {
  TextDrawingMode mode = context.textDrawingMode();
  forEachLine(layout, boxes, spacing,
              [&](int index, PangoLayoutLine* line, double x, double, double top, const LineBox& box) {
                if (index >= lines) return false;
                // Cairo places text by its baseline, hence the ascender.
                cairo_move_to(cr, origin.x + x, origin.y + top + box.ascender);
                // Run colours are shown directly whatever the text drawing mode.
                if (paint == LinePaint::RunColours || mode == TextDrawingMode::Fill) {
                  if (paint == LinePaint::ContextFillAndStroke) context.backend().applyFill(cr);
                  pango_cairo_show_layout_line(cr, line);
                  return true;
                }
                pango_cairo_layout_line_path(cr, line);
                if (mode == TextDrawingMode::FillStroke) {
                  context.backend().applyFill(cr);
                  // Keeps the path for the stroke below; a plain fill would clear it.
                  cairo_fill_preserve(cr);
                }
                context.backend().applyStroke(cr);
                cairo_stroke(cr);
                return true;
              });
  // Drops the current point left by the text, so that the next path does not start from it.
  cairo_new_path(cr);
}

}  // namespace platform::detail
