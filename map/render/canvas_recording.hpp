#pragma once
// CanvasRecording: the drawing calls a RasterCanvas receives while a recording is attached, kept
// so that the same calls can be played again on another canvas (or by another renderer, to
// compare the two). It holds the calls a tile render makes: state changes (pen, fill colour, line
// mode, clip), fills of the whole canvas, rectangles, polygons, segments, the three polylines and
// icons. Label-only calls (text coverage, bitmaps, nine-patches, rounded rectangles) are not
// recorded. An icon call borrows its atlas: the atlas must outlive the recording's replays.
// One thread at a time, like the canvas it records.
#include <cstdint>
#include <span>
#include <vector>

#include "map/render/raster_canvas.hpp"

struct CanvasCall {
  enum Kind : uint8_t {
    SetPen,                    // color, width
    SetFillColor,              // color
    SetLineMode,               // mode (in width); dash runs in runs
    SetDashPattern,            // dash runs in runs
    SetClip,                   // clip
    FillAll,                   // color
    FillRect,                  // rectangle in clip
    FillPolygon,               // whole-pixel points
    FillPolygonFixed,          // 16.16 points, color
    Segment,                   // points (two), flags
    Polyline,                  // round caps and joins
    PolylineWithoutStartCaps,  // road casings
    PolylineWithEndFlags,      // road fills
    Icon,                      // atlas, points (one: the centre), flags: the icon index
  };
  Kind kind = SetPen;
  uint32_t color = 0;
  int width = 0;  // the pen width, or the line mode
  int flags = 0;
  SubPolygonClipRectangle clip;
  uint32_t first = 0;  // into points / fixedPoints / runs
  uint32_t count = 0;
  const ZGBitmap* atlas = nullptr;
};

class CanvasRecording {
 public:
  void clear();
  bool empty() const { return calls_.empty(); }
  std::span<const CanvasCall> calls() const { return calls_; }
  // The points, 16.16 points or dash runs of a call.
  std::span<const CanvasPoint> points(const CanvasCall& call) const;
  std::span<const FixedPoint> fixedPoints(const CanvasCall& call) const;
  std::span<const uint8_t> runs(const CanvasCall& call) const;

  // Plays every call on canvas, in order.
  void replay(RasterCanvas& canvas) const;

  // Appenders, called by the canvas.
  void add(CanvasCall::Kind kind, uint32_t color = 0, int width = 0);
  void addRectangle(CanvasCall::Kind kind, const SubPolygonClipRectangle& rectangle);
  void addPoints(CanvasCall::Kind kind, std::span<const CanvasPoint> points, int flags = 0,
                 const ZGBitmap* atlas = nullptr);
  void addFixedPoints(std::span<const FixedPoint> points, uint32_t color);
  void addRuns(CanvasCall::Kind kind, int mode, std::span<const uint8_t> runs);

 private:
  std::vector<CanvasCall> calls_;
  std::vector<CanvasPoint> points_;
  std::vector<FixedPoint> fixedPoints_;
  std::vector<uint8_t> runs_;
};
