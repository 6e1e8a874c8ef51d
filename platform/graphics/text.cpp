/*
 * Measures and draws text through Pango: unwrapped at a point, wrapped in a box, or as one line in
 * a rectangle. The sizeOfText functions build a key for measure, which answers from a cache or has
 * measureLocked lay the text out. Drawing makes its own layout for the cairo context but shares
 * prepare and fitLines with measuring, then paints the lines that fit. The text engine's lock is
 * held throughout, as it guards the cache and the shared scratch layout.
 */
#include "platform/graphics/text.hpp"

#include <list>
#include <unordered_map>

#include "platform/graphics/backend/bitmap_context_backend.hpp"
#include "platform/graphics/backend/font_backend.hpp"
#include "platform/graphics/backend/text_engine.hpp"
#include "platform/graphics/backend/text_layout.hpp"

namespace platform {
namespace {

// Part of the key because equal numbers can mean different things: a height of 0 is a real limit
// for Constrained but a filler for ForWidth.
enum class MeasureKind { OneLine, Constrained, ForWidth };

// Holds the full text and font key, and equality compares every field, so a hash collision cannot
// return the size of another text. Widths must match exactly: 100 and 100.5 are separate entries.
struct MeasureKey {
  std::string font;
  std::string text;
  double width;
  double height;
  LineBreakMode mode;
  MeasureKind kind;
  friend bool operator==(const MeasureKey&, const MeasureKey&) = default;
};

struct MeasureKeyHash {
  size_t operator()(const MeasureKey& k) const {
    size_t h = std::hash<std::string>()(k.text);
    // The result depends on the order of mixing, so swapping width and height generally changes
    // the hash.
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>()(k.font));
    mix(std::hash<double>()(k.width));
    mix(std::hash<double>()(k.height));
    // Times 4 leaves room for the three kinds beside the mode: mode 2 with kind 1 gives 9.
    mix(static_cast<size_t>(k.mode) * 4 + static_cast<size_t>(k.kind));
    return h;
  }
};

// Labels are measured again and again while screens lay out; a bounded least-recently-used
// cache of results keeps that cheap. Guarded by the text engine's lock.
class MeasureCache {
 public:
  static constexpr size_t kCapacity = 4096;

  // The pointer leads into a list node and is good until that entry is evicted or cleared, so the
  // result must be copied while the lock is held.
  const Size* find(const MeasureKey& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    // splice moves the node to the front without copying it, and the iterators held in index_ stay
    // valid.
    order_.splice(order_.begin(), order_, it->second);
    return &it->second->second;
  }

  // Expects a key that find has just missed; emplace would not replace an index entry that already
  // exists.
  void insert(MeasureKey key, Size size) {
    if (index_.size() >= kCapacity) {
      // The index entry goes first because its key is read from the list node that the next line
      // destroys.
      index_.erase(order_.back().first);
      order_.pop_back();
    }
    order_.emplace_front(std::move(key), size);
    // The key has been moved into the list by now, so the index copies it from there.
    index_.emplace(order_.front().first, order_.begin());
  }

  void clear() {
    index_.clear();
    order_.clear();
  }

 private:
  std::list<std::pair<MeasureKey, Size>> order_;
  std::unordered_map<MeasureKey, std::list<std::pair<MeasureKey, Size>>::iterator, MeasureKeyHash> index_;
};

MeasureCache& measureCache() {
  static MeasureCache* cache = new MeasureCache;  // lives as long as the text engine
  return *cache;
}

// One layout reused for every measurement; configureLayout resets all it sets.
PangoLayout* scratchLayout() {
  static PangoLayout* layout = pango_layout_new(detail::TextEngine::shared().measureContext());
  return layout;
}

PangoLayout* prepare(PangoLayout* layout, std::string_view text, const Font& font,
                     const detail::LayoutRequest& request) {
  // The scratch layout still carries the previous text's settings, so attributes and spacing are
  // cleared before the new ones go in.
  pango_layout_set_attributes(layout, nullptr);
  pango_layout_set_spacing(layout, 0);
  pango_layout_set_font_description(layout, font.backend().description);
  // The length is passed along because a string_view need not end in a zero byte.
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  detail::configureLayout(layout, request);
  return layout;
}

std::string_view firstLine(std::string_view text);

detail::LineBoxFor boxesOf(const Font& font) {
  return detail::uniformLineBox({font.lineHeight(), font.ascender()});
}

Size measureLocked(MeasureKey key, std::string_view text, const Font& font) {
  detail::LineBoxFor boxes = boxesOf(font);
  detail::LayoutRequest request;
  request.mode = key.mode;
  switch (key.kind) {
    case MeasureKind::OneLine: {
      // No wrapping; only line breaks in the text start new lines.
      request.mode = LineBreakMode::Clipping;
      PangoLayout* layout = prepare(scratchLayout(), text, font, request);
      // 1e9 stands for unlimited height, so that every line fits.
      return detail::fitLines(layout, 1e9, boxes).size;
    }
    case MeasureKind::ForWidth:
      // One line's height: the first line as the mode breaks or cuts it.
      key.height = font.lineHeight();
      [[fallthrough]];
    case MeasureKind::Constrained: {
      // A negative width is laid out as zero.
      request.width = std::max(0.0, key.width);
      PangoLayout* layout = prepare(scratchLayout(), text, font, request);
      detail::FittedLines fitted = detail::fitLines(layout, key.height, boxes);
      bool cutsLastLine = key.mode != LineBreakMode::WordWrapping && key.mode != LineBreakMode::CharWrapping;
      // The first pass finds how many lines fit. If the text has more, it is laid out again with
      // that count as its limit, so the cut falls on the last visible line: with five lines and
      // room for two, maxLines is 2. Word and character wrapping skip this and just leave out the
      // rest.
      if (cutsLastLine && fitted.count < pango_layout_get_line_count(layout)) {
        request.maxLines = fitted.count;
        request.mode = key.mode == LineBreakMode::Clipping ? LineBreakMode::WordWrapping : key.mode;
        prepare(layout, text, font, request);
        fitted = detail::fitLines(layout, key.height, boxes);
      }
      // A line may come out wider than the constraint; 104 at a width of 100 is reported as 100.
      fitted.size.width = std::min(fitted.size.width, request.width);
      return fitted.size;
    }
  }
  return {};
}

Size measure(MeasureKey key, std::string_view text, const Font& font) {
  // Empty text measures zero in both directions, not one line high, and does not take up a cache
  // entry.
  if (text.empty()) return {};
  // One lock spans lookup, layout and insertion, so no other thread can add the same key in
  // between, as insert requires.
  auto lock = detail::TextEngine::shared().lock();
  if (const Size* cached = measureCache().find(key)) return *cached;
  Size size = measureLocked(key, text, font);
  measureCache().insert(std::move(key), size);
  return size;
}

// A single line shows the text up to its first line break.
std::string_view firstLine(std::string_view text) {
  // Either character ends the line, so "one\r\ntwo" gives "one".
  size_t end = text.find_first_of("\r\n");
  if (end != std::string_view::npos) return text.substr(0, end);
  // U+2028 LINE SEPARATOR and U+2029 PARAGRAPH SEPARATOR
  for (size_t at = text.find("\xe2\x80"); at != std::string_view::npos; at = text.find("\xe2\x80", at + 1)) {
    // Other punctuation, such as dashes and curly quotes, begins with the same two bytes. The
    // third byte decides, and the search goes on when it does not match.
    if (at + 2 < text.size() && (text[at + 2] == '\xa8' || text[at + 2] == '\xa9')) return text.substr(0, at);
  }
  return text;
}

double alignedX(const Rect& rect, double lineWidth, TextAlignment alignment) {
  switch (alignment) {
    // A 40 point line in a rectangle at x 10 and 100 wide starts at 40. Alignments other than
    // centre and right use the left edge.
    case TextAlignment::Center: return rect.x() + (rect.width() - lineWidth) / 2;
    case TextAlignment::Right: return rect.x() + rect.width() - lineWidth;
    default: return rect.x();
  }
}

}  // namespace

Size sizeOfText(std::string_view text, const Font& font) {
  // Width and height play no part in this kind and are fixed at 0, so that equal texts share one
  // entry.
  return measure({font.cacheKey(), std::string(text), 0, 0, LineBreakMode::Clipping, MeasureKind::OneLine},
                 text, font);
}

Size sizeOfText(std::string_view text, const Font& font, Size constraint, LineBreakMode mode) {
  return measure({font.cacheKey(), std::string(text), constraint.width, constraint.height, mode,
                  MeasureKind::Constrained},
                 text, font);
}

Size sizeOfText(std::string_view text, const Font& font, double width, LineBreakMode mode) {
  return measure({font.cacheKey(), std::string(text), width, 0, mode, MeasureKind::ForWidth}, text, font);
}

void purgeTextMeasurementCache() {
  auto lock = detail::TextEngine::shared().lock();
  measureCache().clear();
}

Size drawText(BitmapContext& context, std::string_view text, Point point, const Font& font) {
  if (text.empty()) return {};
  Size drawn;
  auto lock = detail::TextEngine::shared().lock();
  context.beginPath();
  context.backend().render([&](cairo_t* cr) {
    auto pango = detail::TextEngine::shared().newDrawingContext(cr);
    detail::GObjectPtr<PangoLayout> layout(pango_layout_new(pango.get()));
    detail::LayoutRequest request;
    request.mode = LineBreakMode::Clipping;
    prepare(layout.get(), text, font, request);
    detail::FittedLines lines = detail::fitLines(layout.get(), 1e9, boxesOf(font));
    drawn = lines.size;
    detail::paintLayoutLines(cr, layout.get(), point, lines.count, context, boxesOf(font));
  });
  return drawn;
}

Size drawText(BitmapContext& context, std::string_view text, const Rect& rect, const Font& font,
              LineBreakMode mode, TextAlignment alignment) {
  if (text.empty()) return {};
  Rect box = rect.standardized();
  Size drawn;
  auto lock = detail::TextEngine::shared().lock();
  context.beginPath();
  context.backend().render([&](cairo_t* cr) {
    auto pango = detail::TextEngine::shared().newDrawingContext(cr);
    detail::GObjectPtr<PangoLayout> layout(pango_layout_new(pango.get()));
    detail::LayoutRequest request;
    request.width = box.width();
    request.mode = mode;
    request.alignment = alignment;
    prepare(layout.get(), text, font, request);
    detail::FittedLines fitted = detail::fitLines(layout.get(), box.height(), boxesOf(font));
    bool cutsLastLine = mode != LineBreakMode::WordWrapping && mode != LineBreakMode::CharWrapping;
    // The same second pass as in measureLocked. The two must change together, or the text drawn
    // will no longer match the size measured for it.
    if (cutsLastLine && fitted.count < pango_layout_get_line_count(layout.get())) {
      request.maxLines = fitted.count;
      request.mode = mode == LineBreakMode::Clipping ? LineBreakMode::WordWrapping : mode;
      prepare(layout.get(), text, font, request);
      fitted = detail::fitLines(layout.get(), box.height(), boxesOf(font));
    }
    drawn = fitted.size;
    detail::paintLayoutLines(cr, layout.get(), box.origin, fitted.count, context, boxesOf(font));
  });
  return drawn;
}

Size drawTextLine(BitmapContext& context, std::string_view text, const Rect& rect, const Font& font,
                  LineBreakMode mode, TextAlignment alignment) {
  if (text.empty()) return {};
  Rect box = rect.standardized();
  Size drawn;
  auto lock = detail::TextEngine::shared().lock();
  context.save();
  // The line itself may be wider than the box, so the clip keeps it inside; the matching restore
  // removes the clip again.
  context.clipToRect(box);
  context.backend().render([&](cairo_t* cr) {
    auto pango = detail::TextEngine::shared().newDrawingContext(cr);
    detail::GObjectPtr<PangoLayout> layout(pango_layout_new(pango.get()));
    detail::LayoutRequest request;
    request.singleLine = true;
    request.width = box.width();
    request.mode = mode;
    prepare(layout.get(), firstLine(text), font, request);
    Size size = detail::fitLines(layout.get(), 1e9, boxesOf(font)).size;
    // Capping the width before aligning makes an overlong line start at the left edge: 130 points
    // in a 100 point box, aligned right, begin at the box's x instead of 30 points before it.
    drawn = {std::min(size.width, box.width()), size.height};
    Point origin{alignedX(box, drawn.width, alignment), box.y()};
    detail::paintLayoutLines(cr, layout.get(), origin, 1, context, boxesOf(font));
  });
  context.restore();
  return drawn;
}

}  // namespace platform
