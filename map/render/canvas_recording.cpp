/*
 * Stores drawing calls as small fixed-size records in calls_, while their variable-length data
 * goes into three shared arrays. A record finds its data by first and count, which stay correct
 * when an array grows and moves. The appenders fill both sides, the accessors turn a record back
 * into a span, and replay walks the records in order.
 */
#include "map/render/canvas_recording.hpp"

// Records and arrays are emptied together, since a record left behind would index into data that
// is gone.
void CanvasRecording::clear() {
  calls_.clear();
  points_.clear();
  fixedPoints_.clear();
  runs_.clear();
}

// The call must come from this recording and be of a kind added through addPoints. The span is
// valid until the next append of points or clear, either of which can invalidate it.
std::span<const CanvasPoint> CanvasRecording::points(const CanvasCall& call) const {
  return std::span<const CanvasPoint>(points_).subspan(call.first, call.count);
}

std::span<const FixedPoint> CanvasRecording::fixedPoints(const CanvasCall& call) const {
  return std::span<const FixedPoint>(fixedPoints_).subspan(call.first, call.count);
}

std::span<const uint8_t> CanvasRecording::runs(const CanvasCall& call) const {
  return std::span<const uint8_t>(runs_).subspan(call.first, call.count);
}

void CanvasRecording::add(CanvasCall::Kind kind, uint32_t color, int width) {
  CanvasCall& call = calls_.emplace_back();
  call.kind = kind;
  call.color = color;
  call.width = width;
}

void CanvasRecording::addRectangle(CanvasCall::Kind kind, const SubPolygonClipRectangle& rectangle) {
  CanvasCall& call = calls_.emplace_back();
  call.kind = kind;
  call.clip = rectangle;
}

void CanvasRecording::addPoints(CanvasCall::Kind kind, std::span<const CanvasPoint> points, int flags,
                                const ZGBitmap* atlas) {
  CanvasCall& call = calls_.emplace_back();
  call.kind = kind;
  call.flags = flags;
  call.atlas = atlas;
  // Taken before the insertion, so it marks where the new points will begin: with 10 stored and 3
  // added, first is 10, count is 3 and the next call starts at 13.
  call.first = static_cast<uint32_t>(points_.size());
  call.count = static_cast<uint32_t>(points.size());
  points_.insert(points_.end(), points.begin(), points.end());
}

void CanvasRecording::addFixedPoints(std::span<const FixedPoint> points, uint32_t color) {
  CanvasCall& call = calls_.emplace_back();
  call.kind = CanvasCall::FillPolygonFixed;
  call.color = color;
  call.first = static_cast<uint32_t>(fixedPoints_.size());
  call.count = static_cast<uint32_t>(points.size());
  fixedPoints_.insert(fixedPoints_.end(), points.begin(), points.end());
}

void CanvasRecording::addRuns(CanvasCall::Kind kind, int mode, std::span<const uint8_t> runs) {
  CanvasCall& call = calls_.emplace_back();
  call.kind = kind;
  // The line mode travels in width, where replay reads it for SetLineMode; SetDashPattern replays
  // its runs alone.
  call.width = mode;
  call.first = static_cast<uint32_t>(runs_.size());
  call.count = static_cast<uint32_t>(runs.size());
  runs_.insert(runs_.end(), runs.begin(), runs.end());
}

// The canvas must not be recording into this same object, or its appends would grow calls_ while
// the loop walks it. Pen, fill colour and clip carry over from whatever the canvas had until a
// recorded call sets them.
void CanvasRecording::replay(RasterCanvas& canvas) const {
  for (const CanvasCall& call : calls_) {
    switch (call.kind) {
      case CanvasCall::SetPen: canvas.setPen(call.color, call.width); break;
      case CanvasCall::SetFillColor: canvas.setFillColor(call.color); break;
      case CanvasCall::SetLineMode: canvas.setLineMode(call.width, runs(call)); break;
      case CanvasCall::SetDashPattern: canvas.setDashPattern(runs(call)); break;
      case CanvasCall::SetClip: canvas.setClip(call.clip.x0, call.clip.y0, call.clip.x1, call.clip.y1); break;
      case CanvasCall::FillAll: canvas.fillAll(call.color); break;
      case CanvasCall::FillRect: canvas.fillRect(call.clip.x0, call.clip.y0, call.clip.x1, call.clip.y1); break;
      case CanvasCall::FillPolygon: canvas.fillPolygon(points(call)); break;
      case CanvasCall::FillPolygonFixed: canvas.fillPolygonFixed(fixedPoints(call), call.color); break;
      case CanvasCall::Segment: {
        // A Segment must have been added with two points, as both are read here.
        const auto p = points(call);
        canvas.drawSegment(p[0].x, p[0].y, p[1].x, p[1].y, call.flags);
        break;
      }
      case CanvasCall::Polyline: canvas.drawPolyline(points(call)); break;
      case CanvasCall::PolylineWithoutStartCaps: canvas.drawPolylineWithoutStartCaps(points(call)); break;
      case CanvasCall::PolylineWithEndFlags: canvas.drawPolylineWithEndFlags(points(call)); break;
      case CanvasCall::Icon: {
        // An Icon needs one point and a non-null atlas, which is dereferenced below.
        const CanvasPoint at = points(call)[0];
        canvas.drawIcon(*call.atlas, at.x, at.y, call.flags);
        break;
      }
    }
  }
}
