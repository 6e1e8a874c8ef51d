/*
 * The text is kept as one string and its attributes as UTF-16 ranges in the order they were added,
 * so that a later range overrides an earlier one. Measuring and drawing take the same path: the
 * ranges become byte ranges, then Pango attributes on a fresh layout, while a second table gives
 * each byte a line box from its font. The same fitting step then counts the lines for both. All
 * layout work runs under the text engine's lock, taken after the default font is at hand.
 */
#include "platform/graphics/attributed_string.hpp"

#include <pango/pangocairo.h>

#include "platform/graphics/backend/bitmap_context_backend.hpp"
#include "platform/graphics/backend/font_backend.hpp"
#include "platform/graphics/backend/text_engine.hpp"
#include "platform/graphics/backend/text_layout.hpp"
#include "platform/graphics/utf16_offsets.hpp"

namespace platform {
namespace {

constexpr double kDefaultPointSize = 12;

// Takes ownership of the attribute. The range is in bytes, and changing the list instead of
// inserting replaces what an earlier run set for the same kind of attribute there, which is how
// later runs win.
void insertAttribute(PangoAttrList* list, PangoAttribute* attribute, size_t start, size_t end) {
  attribute->start_index = static_cast<guint>(start);
  attribute->end_index = static_cast<guint>(end);
  pango_attr_list_change(list, attribute);
}

// Rounds to the nearest step of Pango's 16-bit scale: 0.5 gives 32768 and 1.0 gives 65535.
// Clamping first keeps values outside 0 to 1 from wrapping round.
guint16 to16(double component) {
  return static_cast<guint16>(std::clamp(component, 0.0, 1.0) * 65535.0 + 0.5);
}

// Lays the text out on a layout with the string's attributes; returns the wrap settings used.
// Made before the text engine's lock is taken: fonts take that lock to load.
const Font& defaultFont() {
  static const FontRef font = Font::named("Helvetica", kDefaultPointSize);
  return *font;
}

detail::LayoutRequest prepare(PangoLayout* layout, const AttributedString& text, double width,
                              const Font& defaultFont) {
  // The table has one entry more than the text has UTF-16 units, the last being the end of the
  // text, so a range's end can be looked up like its start.
  std::vector<size_t> offsets = detail::utf16ToByteOffsets(text.string());
  PangoAttrList* list = pango_attr_list_new();
  // Black over the whole text goes in first, so that runs with a colour replace it and the rest
  // never depends on the context's colour.
  insertAttribute(list, pango_attr_foreground_new(0, 0, 0), 0, text.string().size());
  for (const AttributedString::Run& run : text.runs()) {
    size_t start = offsets[std::min(run.location, offsets.size() - 1)];
    size_t end = offsets[std::min(run.location + run.length, offsets.size() - 1)];
    if (start >= end) continue;
    if (run.attributes.font) {
      insertAttribute(list, pango_attr_font_desc_new(run.attributes.font->backend().description), start, end);
    }
    if (const auto& c = run.attributes.foregroundColor) {
      insertAttribute(list, pango_attr_foreground_new(to16(c->red), to16(c->green), to16(c->blue)), start, end);
      // Pango reads an alpha of 0 as not set and would draw fully transparent text opaque. The
      // smallest step, 1 of 65535, cannot be seen.
      insertAttribute(list, pango_attr_foreground_alpha_new(std::max<guint16>(1, to16(c->alpha))), start, end);
    }
  }
  ParagraphStyle style = text.paragraphStyle();
  pango_layout_set_font_description(layout, defaultFont.backend().description);
  pango_layout_set_text(layout, text.string().data(), static_cast<int>(text.string().size()));
  pango_layout_set_attributes(layout, list);
  // The layout holds its own reference to the list, so this one is given up.
  pango_attr_list_unref(list);
  pango_layout_set_spacing(layout, 0);
  detail::LayoutRequest request;
  request.width = width;
  request.mode = style.lineBreakMode;
  request.alignment = style.alignment;
  detail::configureLayout(layout, request);
  return request;
}

// The line box of each byte of the text: that of the font the runs give it (later runs win).
detail::LineBoxFor lineBoxes(const AttributedString& text, const Font& defaultFont) {
  // Shared, because the returned function may be copied and outlives this call; its copies then
  // use one table.
  auto boxes = std::make_shared<std::vector<detail::LineBox>>(
      text.string().size(), detail::LineBox{defaultFont.lineHeight(), defaultFont.ascender()});
  std::vector<size_t> offsets = detail::utf16ToByteOffsets(text.string());
  for (const AttributedString::Run& run : text.runs()) {
    if (!run.attributes.font) continue;
    size_t start = offsets[std::min(run.location, offsets.size() - 1)];
    size_t end = offsets[std::min(run.location + run.length, offsets.size() - 1)];
    for (size_t i = start; i < end; ++i) {
      (*boxes)[i] = {run.attributes.font->lineHeight(), run.attributes.font->ascender()};
    }
  }
  detail::LineBox fallback{defaultFont.lineHeight(), defaultFont.ascender()};
  return [boxes, fallback](int start, int length) {
    detail::LineBox line{};
    size_t from = static_cast<size_t>(std::max(start, 0));
    // An empty line has length 0 but still reads the byte at its start, so it takes the height of
    // the font set there. Past the last byte the range is empty and the fallback is returned.
    size_t to = std::min(boxes->size(), from + static_cast<size_t>(std::max(length, 1)));
    for (size_t i = from; i < to; ++i) {
      // The two maxima are taken apart, so in a line of mixed fonts the height may come from one
      // font and the baseline from another.
      line.lineHeight = std::max(line.lineHeight, (*boxes)[i].lineHeight);
      line.ascender = std::max(line.ascender, (*boxes)[i].ascender);
    }
    return line.lineHeight > 0 ? line : fallback;
  };
}

}  // namespace

AttributedString::AttributedString(std::string text, TextAttributes attributes)
    : text_(std::move(text)) {
  utf16Length_ = detail::utf16ToByteOffsets(text_).size() - 1;
  if (attributes.font || attributes.foregroundColor || attributes.paragraphStyle) {
    runs_.push_back({0, utf16Length_, std::move(attributes)});
  }
}

void AttributedString::addAttributes(size_t location, size_t length, TextAttributes attributes) {
  if (location >= utf16Length_) return;
  // Subtracting avoids an overflow of location + length when a caller passes a huge length for "to
  // the end". In a text of 10 units, location 8 with length 5 is cut to 2.
  length = std::min(length, utf16Length_ - location);
  if (length == 0) return;
  runs_.push_back({location, length, std::move(attributes)});
}

void AttributedString::setFont(size_t location, size_t length, FontRef font) {
  addAttributes(location, length, {std::move(font), std::nullopt, std::nullopt});
}

void AttributedString::setForegroundColor(size_t location, size_t length, const Color& color) {
  addAttributes(location, length, {nullptr, color, std::nullopt});
}

void AttributedString::setParagraphStyle(size_t location, size_t length, const ParagraphStyle& style) {
  addAttributes(location, length, {nullptr, std::nullopt, style});
}

// Only runs that start at 0 count, whatever their length, and the last of them wins as a whole:
// its fields are not merged with those of an earlier style.
ParagraphStyle AttributedString::paragraphStyle() const {
  ParagraphStyle style;
  for (const Run& run : runs_) {
    if (run.location == 0 && run.attributes.paragraphStyle) style = *run.attributes.paragraphStyle;
  }
  return style;
}

// Compares how the strings were built, not how they look: the same colouring split into different
// runs is unequal. Fonts match by cache key, so two objects for the same font are equal.
bool operator==(const AttributedString& a, const AttributedString& b) {
  if (a.text_ != b.text_ || a.runs_.size() != b.runs_.size()) return false;
  for (size_t i = 0; i < a.runs_.size(); ++i) {
    const auto& x = a.runs_[i];
    const auto& y = b.runs_[i];
    bool sameFont = (!x.attributes.font && !y.attributes.font) ||
                    (x.attributes.font && y.attributes.font &&
                     x.attributes.font->cacheKey() == y.attributes.font->cacheKey());
    if (x.location != y.location || x.length != y.length || !sameFont ||
        x.attributes.foregroundColor != y.attributes.foregroundColor ||
        x.attributes.paragraphStyle != y.attributes.paragraphStyle) {
      return false;
    }
  }
  return true;
}

Size sizeOfAttributedString(const AttributedString& text, Size constraint) {
  if (text.empty()) return {};
  const Font& font = defaultFont();
  // The mutex is not recursive, so loading the default font after this line would deadlock. The
  // layout is declared later and therefore released while the lock is still held.
  auto lock = detail::TextEngine::shared().lock();
  detail::GObjectPtr<PangoLayout> layout(pango_layout_new(detail::TextEngine::shared().measureContext()));
  prepare(layout.get(), text, constraint.width, font);
  Size size = detail::fitLines(layout.get(), constraint.height, lineBoxes(text, font),
                               text.paragraphStyle().lineSpacing).size;
  size.width = std::min(size.width, constraint.width);
  return size;
}

Size drawAttributedString(BitmapContext& context, const AttributedString& text, const Rect& rect) {
  if (text.empty()) return {};
  Rect box = rect.standardized();
  Size drawn;
  const Font& font = defaultFont();
  auto lock = detail::TextEngine::shared().lock();
  context.beginPath();
  context.backend().render([&](cairo_t* cr) {
    auto pango = detail::TextEngine::shared().newDrawingContext(cr);
    // Made inside the callback, since with a shadow the Cairo context given here is a recorder and
    // not the bitmap's own.
    detail::GObjectPtr<PangoLayout> layout(pango_layout_new(pango.get()));
    prepare(layout.get(), text, box.width(), font);
    detail::LineBoxFor boxes = lineBoxes(text, font);
    double spacing = text.paragraphStyle().lineSpacing;
    detail::FittedLines fitted = detail::fitLines(layout.get(), box.height(), boxes, spacing);
    drawn = fitted.size;
    detail::paintLayoutLines(cr, layout.get(), box.origin, fitted.count, context, boxes, spacing,
                             detail::LinePaint::RunColours);
  });
  return drawn;
}

}  // namespace platform
