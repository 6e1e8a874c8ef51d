/*
 * Draws lines, rectangles, polygons and rounded rectangles into the canvas bitmap. Solid lines and
 * polygon shapes are turned into a ring of 16.16 points in outline_, which fillOutline passes to
 * the filler, while rectangles and dashed lines write their pixels directly. Pen, fill colour,
 * line mode, dash pattern and clip are state that must be set before the drawing call they should
 * affect. Where a call is recorded, it is recorded once with its raw arguments, and the private
 * helpers it then uses add nothing, so a polyline does not also appear as separate segments.
 */
#include "map/render/raster_canvas.hpp"

#include <algorithm>
#include <cmath>

#include "map/render/canvas_recording.hpp"
#include "map/render/fixed_trig.hpp"
#include "map/render/pixel_ops.hpp"

namespace {

// Points of a round end by pen width 0..15; 8 above.
constexpr int kArcPoints[16] = {2, 2, 2, 3, 4, 5, 6, 6, 6, 6, 8, 8, 8, 8, 8, 8};

// The result is at least 2, which solidSegment needs because it divides by the point count minus
// one.
int arcPointsFor(int width) { return width < 0 ? 2 : width > 15 ? 8 : kArcPoints[width]; }

// Beyond this many pixels from the canvas, 16.16 coordinates would overflow: such polygons are
// first cut to the clip rectangle.
constexpr int32_t kFixedSafeRange = 16000;

// Rounds half away from zero, as std::lround does, without its library call (four a segment):
// below 2^52 the truncation and the fraction left are exact.
int32_t toFixed(double value) {
  const double scaled = value * 65536.0;
  // The negated comparison also sends NaN this way, so the int64_t cast below sees just values it
  // can hold.
  if (!(std::fabs(scaled) < 0x1p52)) return static_cast<int32_t>(std::lround(scaled));
  int64_t whole = static_cast<int64_t>(scaled);
  const double fraction = scaled - static_cast<double>(whole);
  // The cast truncated toward zero, so the fraction has the value's sign. A scaled value of
  // 65536.655 becomes 65537, and -65536.655 becomes -65537.
  if (fraction >= 0.5) ++whole;
  else if (fraction <= -0.5) --whole;
  return static_cast<int32_t>(whole);
}

}  // namespace

std::unique_ptr<RasterCanvas> RasterCanvas::create(uint8_t* buffer, int pixelType, int width, int height) {
  if (pixelType != ZGPixelType32 && pixelType != ZGPixelType565) return nullptr;
  auto bitmap = ZGBitmap::create(buffer, pixelType, width, height);
  if (!bitmap) return nullptr;
  std::unique_ptr<RasterCanvas> canvas(new RasterCanvas());
  canvas->bitmap_ = std::move(bitmap);
  // Must follow the bitmap assignment, since resetClip reads the canvas size from it.
  canvas->resetClip();
  return canvas;
}

uint32_t RasterCanvas::colorAt(int x, int y) const {
  return is16Bit() ? rgb565ToColor(pixel16(x, y)) : pixel32(x, y);
}

PixelTarget RasterCanvas::target() const {
  return {bitmap_->pixels, bitmap_->stride(), bitmap_->width, bitmap_->height, is16Bit()};
}

void RasterCanvas::setClip(int x0, int y0, int x1, int y1) {
  if (recording_) recording_->addRectangle(CanvasCall::SetClip, {x0, y0, x1, y1});
  // Starting from the whole canvas makes a new clip replace the previous one instead of narrowing
  // it.
  clip_ = {0, 0, width() - 1, height() - 1};
  clip_.intersect({x0, y0, x1, y1});
}

void RasterCanvas::setPen(uint32_t color, int width) {
  if (recording_) recording_->add(CanvasCall::SetPen, color, width);
  penColor_ = color;
  // Negative widths become 0, which the segment code draws as a hairline rather than as nothing.
  penWidth_ = std::max(width, 0);
}

void RasterCanvas::setFillColor(uint32_t color) {
  if (recording_) recording_->add(CanvasCall::SetFillColor, color);
  fillColor_ = color;
}

void RasterCanvas::setLineMode(int mode, std::span<const uint8_t> runs) {
  if (recording_) recording_->addRuns(CanvasCall::SetLineMode, mode, runs);
  lineMode_ = mode == CanvasLineDashed ? CanvasLineDashed : CanvasLineSolid;
  // Entering dashed mode loads the given runs even when they are empty, so with the default
  // argument lines stay solid until setDashPattern supplies a pattern. A pattern set before this
  // call is lost.
  if (lineMode_ == CanvasLineDashed) applyDashPattern(runs);
}

void RasterCanvas::setDashPattern(std::span<const uint8_t> runs) {
  if (recording_) recording_->addRuns(CanvasCall::SetDashPattern, 0, runs);
  applyDashPattern(runs);
}

// Expands the run lengths into one flag per pixel and restarts the pattern. Runs {4, 2} give four
// true flags, two false ones and a length of 6. A rejected pattern leaves dashing_ false, and an
// accepted one has a length of at least 1, which dashedSegment relies on for its modulo. With an
// odd number of runs the last and first runs are both on and join when the pattern repeats.
void RasterCanvas::applyDashPattern(std::span<const uint8_t> runs) {
  dashing_ = false;
  dashLength_ = 0;
  dashPosition_ = 0;
  int sum = 0;
  for (const uint8_t run : runs) sum += run;
  if (runs.empty() || sum == 0 || sum > kDashMaskLength) return;
  bool on = true;
  for (const uint8_t run : runs) {
    for (int i = 0; i < run; ++i) dashMask_[static_cast<size_t>(dashLength_++)] = on;
    on = !on;
  }
  dashing_ = true;
}

void RasterCanvas::fillRect(int x0, int y0, int x1, int y1) {
  if (recording_) recording_->addRectangle(CanvasCall::FillRect, {x0, y0, x1, y1});
  // The corners are sorted, so the caller may pass any two opposite ones.
  SubPolygonClipRectangle r{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
  r.intersect(clip_);
  fillClipped(r, fillColor_);
}

void RasterCanvas::fillClipped(SubPolygonClipRectangle r, uint32_t color) {
  // Must come before the loop: a rectangle with x1 well below x0 would give std::fill a reversed
  // range.
  if (r.empty()) return;
  const uint16_t color565 = colorToRgb565(color);
  for (int y = r.y0; y <= r.y1; ++y) {
    if (is16Bit()) std::fill(bitmap_->row16(y) + r.x0, bitmap_->row16(y) + r.x1 + 1, color565);
    else std::fill(bitmap_->row32(y) + r.x0, bitmap_->row32(y) + r.x1 + 1, color);
  }
}

void RasterCanvas::fillAll(uint32_t color) {
  if (recording_) recording_->add(CanvasCall::FillAll, color);
  // Uses the canvas bounds instead of clip_, so the whole canvas is filled whatever the clip is.
  fillClipped({0, 0, width() - 1, height() - 1}, color);
}

// Fills the ring the caller has just built in outline_; the points are neither scaled nor
// range-checked here.
void RasterCanvas::fillOutline(uint32_t color) {
  if (!filler_) filler_ = std::make_unique<ZGSubPolygonFiller>(width(), height());
  filler_->Fill(target(), outline_, color, clip_);
}

// Takes points already in 16.16 and its own colour, leaving fillColor_ alone. Unlike fillPolygon
// it does no cutting of distant points, so the caller must keep coordinates within the fixed-point
// range.
void RasterCanvas::fillPolygonFixed(std::span<const FixedPoint> points, uint32_t color) {
  if (recording_) recording_->addFixedPoints(points, color);
  if (!filler_) filler_ = std::make_unique<ZGSubPolygonFiller>(width(), height());
  filler_->Fill(target(), points, color, clip_);
}

void RasterCanvas::fillPolygon(std::span<const CanvasPoint> points) {
  if (recording_) recording_->addPoints(CanvasCall::FillPolygon, points);
  if (points.size() < 3 || clip_.empty()) return;
  int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
  for (const auto& p : points) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  // Pixel x1 covers the span from x1 to x1 + 1, so the right and bottom limits lie one past the
  // inclusive clip bounds.
  if (maxX < clip_.x0 || minX > clip_.x1 + 1 || maxY < clip_.y0 || minY > clip_.y1 + 1) return;
  outline_.clear();
  if (minX < -kFixedSafeRange || minY < -kFixedSafeRange || maxX > kFixedSafeRange || maxY > kFixedSafeRange) {
    auto& in = clipScratch_[0];
    in.clear();
    for (const auto& p : points) in.push_back({p.x, p.y});
    // The cut rectangle reaches two pixels beyond the visible area on each side, so edges created
    // by the cut stay out of sight. A clip of 0..255 gives -2..258.
    const ClipRectangle rect{clip_.x0 - 2, clip_.y0 - 2, clip_.x1 + 3, clip_.y1 + 3};
    if (!clipPolygonToRectangle(in, rect, clipScratch_[1], clipScratch_[2])) return;
    for (const auto& p : clipScratch_[1]) outline_.push_back({p.x * 65536, p.y * 65536});
  } else {
    // Within the safe range the product is at most 16000 * 65536 = 1048576000, which fits in 32
    // bits.
    for (const auto& p : points) outline_.push_back({p.x * 65536, p.y * 65536});
  }
  fillOutline(fillColor_);
}

void RasterCanvas::fillRoundRect(int x0, int y0, int x1, int y1, int w, int h) {
  constexpr double k = 0.29289321881;  // 1 - 1/sqrt(2): the arc's middle point
  // Each corner is approximated by three points: the two where the arc meets the straight sides
  // and its middle. With x0 = y0 = 0 and w = h = 10 the middle is about (2.93, 2.93), which is 10
  // away from the arc's centre at (10, 10).
  const double points[12][2] = {
      {double(x0), double(y0 + h)},  {x0 + w * k, y0 + h * k}, {double(x0 + w), double(y0)},
      {double(x1 - w), double(y0)},  {x1 - w * k, y0 + h * k}, {double(x1), double(y0 + h)},
      {double(x1), double(y1 - h)},  {x1 - w * k, y1 - h * k}, {double(x1 - w), double(y1)},
      {double(x0 + w), double(y1)},  {x0 + w * k, y1 - h * k}, {double(x0), double(y1 - h)},
  };
  outline_.clear();
  for (const auto& p : points) outline_.push_back({toFixed(p[0]), toFixed(p[1])});
  fillOutline(fillColor_);
}

// Trims the segment in place to the clip rectangle widened by margin and returns false when
// nothing is left. The end points may already have been changed by then, so callers must drop them
// on false.
bool RasterCanvas::clipSegment(double& x0, double& y0, double& x1, double& y1, double margin) const {
  if (clip_.empty()) return false;
  const double left = clip_.x0 - margin, right = clip_.x1 + 1 + margin;
  const double top = clip_.y0 - margin, bottom = clip_.y1 + 1 + margin;
  // x first, then y; intersections in floating point.
  auto cut = [](double& a0, double& b0, double& a1, double& b1, double low, double high) {
    // The ends are ordered for the cut and swapped back afterwards, so the start stays the start;
    // caps and dash order depend on that. If both ends have the same coordinate and pass the range
    // test, neither cut applies, so there is no division by zero. Running from (-10, 0) to (10,
    // 20) with low = 0, the start moves to (0, 10).
    if (a0 > a1) {
      std::swap(a0, a1);
      std::swap(b0, b1);
      const bool kept = [&] {
        if (a1 < low || a0 > high) return false;
        if (a0 < low) { b0 += (b1 - b0) * (low - a0) / (a1 - a0); a0 = low; }
        if (a1 > high) { b1 -= (b1 - b0) * (a1 - high) / (a1 - a0); a1 = high; }
        return true;
      }();
      std::swap(a0, a1);
      std::swap(b0, b1);
      return kept;
    }
    if (a1 < low || a0 > high) return false;
    if (a0 < low) { b0 += (b1 - b0) * (low - a0) / (a1 - a0); a0 = low; }
    if (a1 > high) { b1 -= (b1 - b0) * (a1 - high) / (a1 - a0); a1 = high; }
    return true;
  };
  return cut(x0, y0, x1, y1, left, right) && cut(y0, x0, y1, x1, top, bottom);
}

void RasterCanvas::drawSegment(int x0, int y0, int x1, int y1, int endFlags) {
  if (recording_) {
    const CanvasPoint ends[2] = {{x0, y0}, {x1, y1}};
    recording_->addPoints(CanvasCall::Segment, ends, endFlags);
  }
  segment(x0, y0, x1, y1, endFlags);
}

void RasterCanvas::segment(int x0, int y0, int x1, int y1, int endFlags) {
  // Dashed lines ignore the end flags, so caps and bevels exist on solid lines alone.
  if (isDashing()) dashedSegment(x0, y0, x1, y1);
  else solidSegment(x0, y0, x1, y1, endFlags);
}

void RasterCanvas::solidSegment(double x0, double y0, double x1, double y1, int endFlags) {
  // Cut with a margin of the pen's reach, so that a line just outside the canvas still shows
  // its edge and a cut end stays out of sight.
  if (!clipSegment(x0, y0, x1, y1, penWidth_ / 2.0 + 2)) return;
  const FixedPoint start{toFixed(x0), toFixed(y0)}, end{toFixed(x1), toFixed(y1)};
  // A segment without length has no direction to build ends from, so it draws nothing, even with
  // round ends requested.
  if (start.x == end.x && start.y == end.y) return;
  // Half the pen width in 16.16. Width 0 gets a quarter pixel, giving a line half a pixel wide; 64
  // bits leave room for the product with the cosine below.
  const int64_t radius = penWidth_ == 0 ? 16384 : int64_t{penWidth_} * 32768;
  const int k = arcPointsFor(penWidth_);
  // One end spans 256 angle steps. Width 10 has 8 points and a step of 36, and 7 * 36 = 252 would
  // stop short, so the round ends compute i * 256 / (k - 1) instead of adding up steps.
  const int step = 256 / (k - 1);
  const int angle = vectorAngle(int64_t{end.x} - start.x, int64_t{end.y} - start.y);
  outline_.clear();
  const auto& cosines = cosineTable();  // once, not behind a call for every point
  auto around = [&](const FixedPoint& centre, int a) {
    const int64_t cosine = cosines[static_cast<size_t>(a) & (kAngleSteps - 1)];
    // The sine is the cosine a quarter turn earlier. The mask wraps negative and large angles
    // alike, which requires kAngleSteps to be a power of two.
    const int64_t sine = cosines[static_cast<size_t>(a - kAngleSteps / 4) & (kAngleSteps - 1)];
    outline_.push_back({static_cast<int32_t>(centre.x + (radius * cosine >> 16)),
                        static_cast<int32_t>(centre.y + (radius * sine >> 16))});
  };
  // The start end: the half circle behind the start, from the left side round to the right.
  const int startFrom = angle + 128;
  if (endFlags & CanvasRoundStart) {
    for (int i = 0; i < k; ++i) around(start, startFrom + i * 256 / (k - 1));
  } else if ((endFlags & CanvasBevelStart) && k > 4) {
    // A bevel keeps the two side points and the first point in from each, cutting the tip off
    // flat. It needs more than 4 points, so pens narrower than 5 get a flat end. A round flag wins
    // when both are set.
    around(start, startFrom);
    around(start, startFrom + step);
    around(start, startFrom + 256 - step);
    around(start, startFrom + 256);
  } else {
    around(start, startFrom);
    around(start, startFrom + 256);
  }
  // The start end finished at angle + 128 + 256, the same direction as here, so the two ends join
  // along one side of the line and the ring does not cross itself.
  const int endFrom = angle + 384;
  if (endFlags & CanvasRoundEnd) {
    for (int i = 0; i < k; ++i) around(end, endFrom + i * 256 / (k - 1));
  } else if ((endFlags & CanvasBevelEnd) && k > 4) {
    around(end, endFrom);
    around(end, endFrom + step);
    around(end, endFrom + 256 - step);
    around(end, endFrom + 256);
  } else {
    around(end, endFrom);
    around(end, endFrom + 256);
  }
  fillOutline(penColor_);
}

void RasterCanvas::writeLinePixel(int x, int y) {
  if (x < clip_.x0 || x > clip_.x1 || y < clip_.y0 || y > clip_.y1) return;
  if (is16Bit()) bitmap_->row16(y)[x] = colorToRgb565(penColor_);
  else bitmap_->row32(y)[x] = penColor_;
}

void RasterCanvas::blendLinePixel(int x, int y, uint32_t weight) {
  if (x < clip_.x0 || x > clip_.x1 || y < clip_.y0 || y > clip_.y1) return;
  if (is16Bit()) {
    uint16_t& pixel = bitmap_->row16(y)[x];
    pixel = blend565(pixel, colorToRgb565(penColor_), weight);
  } else {
    uint32_t& pixel = bitmap_->row32(y)[x];
    pixel = blend32OverEmpty(pixel, penColor_, weight);
  }
}

// Walks the longer axis one pixel per step and paints a strip across it at each step whose mask
// flag is on. Each step uses one flag, so dash lengths are measured along that axis and look
// longer on diagonals. dashPosition_ carries over to the next segment, which keeps the pattern
// running round corners. Call it just while isDashing() holds, as dashLength_ is otherwise
// possibly zero.
void RasterCanvas::dashedSegment(double x0, double y0, double x1, double y1) {
  if (!clipSegment(x0, y0, x1, y1, penWidth_ / 2.0 + 2)) return;
  const double dx = x1 - x0, dy = y1 - y0;
  const bool xMajor = std::fabs(dx) >= std::fabs(dy);
  const double major = xMajor ? std::fabs(dx) : std::fabs(dy);
  const double minor = xMajor ? std::fabs(dy) : std::fabs(dx);
  const int steps = static_cast<int>(std::lround(major));
  // Lengths that round to zero steps draw nothing and leave the pattern where it was; the
  // divisions below need a nonzero count.
  if (steps == 0) return;
  double span = penWidth_ == 0 ? 0.25 : penWidth_;
  // The strip is measured along the other axis, not square to the line, so wide slanted lines need
  // a longer one. At 45 degrees a pen of 6 gets 6 + 6 / 2 = 9, while a horizontal line keeps 6.
  if (penWidth_ > 3) span += penWidth_ * minor / (2 * major);
  const double majorStep = (xMajor ? dx : dy) / steps, minorStep = (xMajor ? dy : dx) / steps;
  for (int i = 0; i < steps; ++i) {
    const bool on = dashMask_[static_cast<size_t>(dashPosition_)];
    // Advances before the test below, so gaps use up the pattern as well.
    dashPosition_ = (dashPosition_ + 1) % dashLength_;
    if (!on) continue;
    const double along = (xMajor ? x0 : y0) + majorStep * (i + 0.5);
    const double across = (xMajor ? y0 : x0) + minorStep * (i + 0.5);
    const int a = static_cast<int>(std::floor(along));
    const double low = across - span / 2, high = across + span / 2;
    // The last pixel is the one before ceil(high), which leaves out an untouched pixel when high
    // is whole. With across = 10.5 and span = 2 the strip runs from 9.5 to 11.5: pixels 9 and 11
    // are half covered and blended with weight 127, and pixel 10 is written outright.
    const int first = static_cast<int>(std::floor(low)), last = static_cast<int>(std::ceil(high)) - 1;
    for (int c = first; c <= last; ++c) {
      const double coverage = std::min<double>(c + 1, high) - std::max<double>(c, low);
      const int x = xMajor ? a : c, y = xMajor ? c : a;
      if (c != first && c != last) writeLinePixel(x, y);
      else if (coverage >= 0.999) writeLinePixel(x, y);
      else if (coverage > 0) blendLinePixel(x, y, static_cast<uint32_t>(coverage * 255));
    }
  }
}

void RasterCanvas::drawPolyline(std::span<const CanvasPoint> p) {
  if (recording_) recording_->addPoints(CanvasCall::Polyline, p);
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    // Each later segment starts under the previous one's round end, so just the first needs a
    // start cap.
    segment(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, CanvasRoundEnd | (i == 0 ? CanvasRoundStart : 0));
  }
}

void RasterCanvas::drawPolylineWithoutStartCaps(std::span<const CanvasPoint> p) {
  if (recording_) recording_->addPoints(CanvasCall::PolylineWithoutStartCaps, p);
  if (p.size() < 2) return;
  // Half the pen in whole pixels. A joint this close to either end of the line gets no round end,
  // since its disc could stick out past the uncapped end. With a pen of 9 the reach is 4, and a
  // joint offset by (3, 2) counts as near because 13 <= 16.
  const int64_t reach = penWidth_ / 2;
  auto near = [reach](const CanvasPoint& a, const CanvasPoint& b) {
    const int64_t dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy <= reach * reach;
  };
  const size_t last = p.size() - 2;
  for (size_t i = 0; i <= last; ++i) {
    const CanvasPoint& end = p[i + 1];
    const bool roundEnd = i < last && !near(end, p.front()) && !near(end, p.back());
    segment(p[i].x, p[i].y, end.x, end.y, roundEnd ? CanvasRoundEnd : 0);
  }
}

void RasterCanvas::drawPolylineWithEndFlags(std::span<const CanvasPoint> p) {
  if (recording_) recording_->addPoints(CanvasCall::PolylineWithEndFlags, p);
  if (p.size() < 2) return;
  const size_t last = p.size() - 2;
  for (size_t i = 0; i <= last; ++i) {
    // A line of one segment is both first and last and gets both bevels.
    const int flags = (i < last ? CanvasRoundEnd : CanvasBevelEnd) | (i == 0 ? CanvasBevelStart : 0);
    segment(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, flags);
  }
}
