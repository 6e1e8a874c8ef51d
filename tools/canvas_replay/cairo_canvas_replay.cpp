/*
 * Replays recorded canvas calls through Cairo and reads single pixels back in the canvas's colour
 * order. replay() takes the calls in sequence: state calls store pen, fill colour and dashes in
 * state_, and drawing calls hand them to the Cairo context just before painting. The clip is kept
 * in the context itself. Both kinds of state last from one replay() to the next. Lines go through
 * stroke() and icons through icon(), which paints from cached atlas surfaces.
 */
#include "tools/canvas_replay/cairo_canvas_replay.hpp"

#include <algorithm>

#include "map/render/pixel_ops.hpp"

CairoCanvasReplay::CairoCanvasReplay(int width, int height, bool is16Bit, bool fastAntialias)
    : width_(width), height_(height), is16Bit_(is16Bit) {
  surface_ = cairo_image_surface_create(is16Bit ? CAIRO_FORMAT_RGB16_565 : CAIRO_FORMAT_ARGB32, width, height);
  // The context takes its own reference to the surface, so the destructor has to release both.
  cr_ = cairo_create(surface_);
  cairo_set_antialias(cr_, fastAntialias ? CAIRO_ANTIALIAS_FAST : CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
}

CairoCanvasReplay::~CairoCanvasReplay() {
  // The context may still have an atlas as its source; Cairo's reference count keeps that surface
  // alive until the context goes.
  for (auto& [bitmap, surface] : atlases_) cairo_surface_destroy(surface);
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

// Red is in the low byte: 0xFF0000FF gives (1, 0, 0). The top byte is ignored.
void CairoCanvasReplay::setColor(uint32_t color) {
  // Tiles have no alpha: the canvas draws every colour opaque.
  cairo_set_source_rgb(cr_, (color & 0xFF) / 255.0, (color >> 8 & 0xFF) / 255.0, (color >> 16 & 0xFF) / 255.0);
}

void CairoCanvasReplay::setDashes(std::span<const uint8_t> runs) {
  int sum = 0;
  for (const uint8_t run : runs) sum += run;
  // Cairo puts the context in an error state when all dashes are zero, so a zero sum means a solid
  // line, as does a pattern longer than the mask.
  state_.dashed = !runs.empty() && sum > 0 && sum <= RasterCanvas::kDashMaskLength;
  state_.dashes.clear();
  if (!state_.dashed) return;
  for (const uint8_t run : runs) state_.dashes.push_back(run);
  // The canvas's mask starts again with a run on; Cairo would swap on and off for an odd count.
  if (state_.dashes.size() % 2 == 1) state_.dashes.push_back(0);
}

void CairoCanvasReplay::stroke(std::span<const CanvasPoint> points, cairo_line_cap_t cap) {
  if (points.size() < 2) return;
  // A pen of width 0 draws a quarter-pixel-wide line.
  cairo_set_line_width(cr_, state_.penWidth == 0 ? 0.5 : state_.penWidth);
  if (state_.dashed) {
    cairo_set_dash(cr_, state_.dashes.data(), static_cast<int>(state_.dashes.size()), 0);
    // Round caps would lengthen each dash by half the pen width at both ends; at width 4 they
    // would close a gap of 4.
    cap = CAIRO_LINE_CAP_BUTT;
  } else {
    // Dashes persist in the context, so a solid line has to clear those of an earlier stroke.
    cairo_set_dash(cr_, nullptr, 0, 0);
  }
  cairo_set_line_cap(cr_, cap);
  setColor(state_.penColor);
  cairo_move_to(cr_, points[0].x, points[0].y);
  for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
  cairo_stroke(cr_);
}

// The cache goes by the atlas's address and copies its pixels once, so an atlas must keep both
// while this object is in use. An atlas that is not 32-bit gets a transparent surface, and its
// icons draw nothing.
cairo_surface_t* CairoCanvasReplay::atlasSurface(const ZGBitmap& atlas) {
  auto found = atlases_.find(&atlas);
  if (found != atlases_.end()) return found->second;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, atlas.width, atlas.height);
  if (atlas.pixelType == ZGPixelType32) {
    // Cairo requires a flush before its pixels are touched directly and mark_dirty afterwards.
    cairo_surface_flush(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < atlas.height; ++y) {
      const uint32_t* in = atlas.row32(y);
      auto* out = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(stride) * static_cast<size_t>(y));
      for (int x = 0; x < atlas.width; ++x) {
        const uint32_t a = in[x] >> 24, r = in[x] & 0xFF, g = in[x] >> 8 & 0xFF, b = in[x] >> 16 & 0xFF;
        // Swaps red and blue and premultiplies, as Cairo's ARGB32 expects: 0x800000FF becomes
        // 0x80800000.
        out[x] = a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
      }
    }
    cairo_surface_mark_dirty(surface);
  }
  atlases_.emplace(&atlas, surface);
  return surface;
}

// Centres one cell of the atlas's top row on x, y. With side 24, index 2 and x 100, left is 88 and
// the atlas is placed at 88 - 48 = 40, so its column 48 lands on 88.
void CairoCanvasReplay::icon(const ZGBitmap& atlas, int x, int y, int index) {
  const int side = atlas.cellSize;
  if (side <= 0 || index < 0 || index >= atlas.width / side) return;
  const int left = x - side / 2, top = y - side / 2;
  cairo_set_source_surface(cr_, atlasSurface(atlas), left - index * side, top);
  cairo_rectangle(cr_, left, top, side, side);
  cairo_fill(cr_);
}

void CairoCanvasReplay::replay(const CanvasRecording& recording) {
  for (const CanvasCall& call : recording.calls()) {
    switch (call.kind) {
      case CanvasCall::SetPen:
        state_.penColor = call.color;
        state_.penWidth = std::max(call.width, 0);
        break;
      case CanvasCall::SetFillColor: state_.fillColor = call.color; break;
      case CanvasCall::SetLineMode:
        if (call.width == CanvasLineDashed) setDashes(recording.runs(call));
        else state_.dashed = false;
        break;
      case CanvasCall::SetDashPattern: setDashes(recording.runs(call)); break;
      case CanvasCall::SetClip: {
        SubPolygonClipRectangle clip{0, 0, width_ - 1, height_ - 1};
        clip.intersect(call.clip);
        // cairo_clip only narrows the current clip, so the old one is dropped first. Corners are
        // inclusive, hence the + 1: 0 to 255 is 256 wide.
        cairo_reset_clip(cr_);
        cairo_rectangle(cr_, clip.x0, clip.y0, clip.x1 + 1 - clip.x0, clip.y1 + 1 - clip.y0);
        cairo_clip(cr_);
        break;
      }
      case CanvasCall::FillAll:
        // Fills the whole surface whatever the clip; save and restore bring the clip and operator
        // back.
        cairo_save(cr_);
        cairo_reset_clip(cr_);
        cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
        setColor(call.color);
        cairo_paint(cr_);
        cairo_restore(cr_);
        break;
      case CanvasCall::FillRect: {
        // The corners may come in either order and are inclusive: x from 5 to 5 fills one column.
        const int x0 = std::min(call.clip.x0, call.clip.x1), x1 = std::max(call.clip.x0, call.clip.x1);
        const int y0 = std::min(call.clip.y0, call.clip.y1), y1 = std::max(call.clip.y0, call.clip.y1);
        setColor(state_.fillColor);
        cairo_rectangle(cr_, x0, y0, x1 + 1 - x0, y1 + 1 - y0);
        cairo_fill(cr_);
        break;
      }
      case CanvasCall::FillPolygon: {
        const auto points = recording.points(call);
        if (points.size() < 3) break;
        setColor(state_.fillColor);
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_move_to(cr_, points[0].x, points[0].y);
        for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
        cairo_close_path(cr_);
        cairo_fill(cr_);
        break;
      }
      case CanvasCall::FillPolygonFixed: {
        const auto points = recording.fixedPoints(call);
        if (points.size() < 3) break;
        // The colour comes from the call, not from state_. Coordinates are 16.16 fixed point:
        // 98304 is 1.5.
        setColor(call.color);
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_move_to(cr_, points[0].x / 65536.0, points[0].y / 65536.0);
        for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x / 65536.0, points[i].y / 65536.0);
        cairo_close_path(cr_);
        cairo_fill(cr_);
        break;
      }
      case CanvasCall::Segment: {
        // Cairo has one cap style for both ends, so a flag on either end rounds both.
        const bool round = (call.flags & (CanvasRoundStart | CanvasRoundEnd)) != 0;
        stroke(recording.points(call), round ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
        break;
      }
      case CanvasCall::Polyline: stroke(recording.points(call), CAIRO_LINE_CAP_ROUND); break;
      case CanvasCall::PolylineWithoutStartCaps:
      case CanvasCall::PolylineWithEndFlags: stroke(recording.points(call), CAIRO_LINE_CAP_BUTT); break;
      case CanvasCall::Icon: {
        const CanvasPoint at = recording.points(call)[0];
        // For icons, flags carries the cell index.
        icon(*call.atlas, at.x, at.y, call.flags);
        break;
      }
    }
  }
}

void CairoCanvasReplay::flush() { cairo_surface_flush(surface_); }

// x and y must lie inside the surface; they are not checked.
uint32_t CairoCanvasReplay::colorAt(int x, int y) {
  flush();
  const uint8_t* row = cairo_image_surface_get_data(surface_) +
                       static_cast<size_t>(cairo_image_surface_get_stride(surface_)) * static_cast<size_t>(y);
  if (is16Bit_) return rgb565ToColor(reinterpret_cast<const uint16_t*>(row)[x]);
  const uint32_t argb = reinterpret_cast<const uint32_t*>(row)[x];
  const uint32_t a = argb >> 24;
  // Zero alpha would divide by zero below. Otherwise the premultiplication is undone: 0x80800000
  // reads as 0x800000FF.
  if (a == 0) return 0;
  const uint32_t r = (argb >> 16 & 0xFF) * 255 / a, g = (argb >> 8 & 0xFF) * 255 / a, b = (argb & 0xFF) * 255 / a;
  return a << 24 | b << 16 | g << 8 | r;
}
