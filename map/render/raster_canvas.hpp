#pragma once
// The renderer's software canvas (RasterCanvas) and its device points, line ends and modes. One
// thread at a time per canvas.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "map/render/polygon_clipper.hpp"
#include "map/render/sub_polygon_filler.hpp"
#include "map/render/zg_bitmap.hpp"

// A point in whole device pixels.
struct CanvasPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// Segment end flags.
enum CanvasEndFlags : int {
  CanvasRoundStart = 1,
  CanvasRoundEnd = 2,
  CanvasBevelStart = 4,
  CanvasBevelEnd = 8,
};

enum CanvasLineMode : int { CanvasLineSolid = 1, CanvasLineDashed = 2 };

class CanvasRecording;

// Software drawing into a 16-bit (RGB565) or 32-bit (0xAABBGGRR) pixel buffer: anti-aliased thick
// lines with round or flat ends and dashes, polygon fills, rectangles, rounded rectangles, bitmap
// and icon blits, nine-patches and label text coverage. Everything is cut to the clip rectangle.
// Scratch buffers and the filler live with the canvas, so drawing allocates nothing once warmed
// up. One thread at a time.
class RasterCanvas {
 public:
  static constexpr int kDashMaskLength = 64;

  // A canvas over buffer (borrowed) or over fresh zeroed pixels. Null for a pixel type other than
  // 32-bit or RGB565, or a size the bitmap refuses.
  static std::unique_ptr<RasterCanvas> create(uint8_t* buffer, int pixelType, int width, int height);

  int width() const { return bitmap_->width; }
  int height() const { return bitmap_->height; }
  int pixelType() const { return bitmap_->pixelType; }
  bool is16Bit() const { return bitmap_->pixelType == ZGPixelType565; }
  ZGBitmap& bitmap() { return *bitmap_; }
  const ZGBitmap& bitmap() const { return *bitmap_; }
  uint16_t pixel16(int x, int y) const { return bitmap_->row16(y)[x]; }
  uint32_t pixel32(int x, int y) const { return bitmap_->row32(y)[x]; }
  // The pixel as a colour, whatever the pixel kind.
  uint32_t colorAt(int x, int y) const;

  // While set, every drawing call a tile makes is appended to recording (borrowed; null stops).
  void setRecording(CanvasRecording* recording) { recording_ = recording; }

  // Inclusive pixel bounds, cut to the canvas.
  void setClip(int x0, int y0, int x1, int y1);
  void resetClip() { setClip(0, 0, width() - 1, height() - 1); }
  const SubPolygonClipRectangle& clip() const { return clip_; }

  void setPen(uint32_t color, int width);
  uint32_t penColor() const { return penColor_; }
  int penWidth() const { return penWidth_; }
  void setFillColor(uint32_t color);
  uint32_t fillColor() const { return fillColor_; }
  void setTextColor(uint32_t color) { textColor_ = color; }
  // Off stores 0: no halo.
  void setHalo(bool on, uint32_t color) { haloColor_ = on ? color : 0; }
  uint32_t haloColor() const { return haloColor_; }
  // Mode 2 takes a dash pattern of run lengths (on, off, on, ...); mode 1 is solid.
  void setLineMode(int mode, std::span<const uint8_t> runs = {});
  // An empty pattern, or runs summing to more than 64 pixels, switch dashing off.
  void setDashPattern(std::span<const uint8_t> runs);
  bool isDashing() const { return lineMode_ == CanvasLineDashed && dashing_; }

  // Fills the inclusive rectangle with the fill colour, unblended.
  void fillRect(int x0, int y0, int x1, int y1);
  void fillAll(uint32_t color);

  void drawSegment(int x0, int y0, int x1, int y1, int endFlags);
  // Round caps and round joins.
  void drawPolyline(std::span<const CanvasPoint> points);
  // Road casings: round joins except near the polyline's ends, no caps at all.
  void drawPolylineWithoutStartCaps(std::span<const CanvasPoint> points);
  // Road fills: round joins, bevelled ends.
  void drawPolylineWithEndFlags(std::span<const CanvasPoint> points);

  // Fills the closed polygon with the fill colour; skipped when its bounds miss the clip.
  void fillPolygon(std::span<const CanvasPoint> points);
  void fillPolygonFixed(std::span<const FixedPoint> points, uint32_t color);
  void fillRoundRect(int x0, int y0, int x1, int y1, int cornerWidth, int cornerHeight);

  // Blits the bitmap (or its source rectangle {x, y, width, height}) with its top-left at (x, y).
  void drawBitmap(const ZGBitmap& bitmap, int x, int y, const int* sourceRect = nullptr);
  // Icon index of the atlas (squares of the cell size, side by side) centred on (x, y).
  void drawIcon(const ZGBitmap& atlas, int x, int y, int index);
  // Stretches a 32-bit bitmap over the destination {x, y, width, height}, keeping its corners.
  void drawNinePatch(const ZGBitmap& bitmap, const int destination[4], int cornerWidth, int cornerHeight);
  // Composites label text coverage with its top-left at (x, y) in the text colour, over a halo
  // when one is set. 32-bit canvases only.
  void drawTextCoverage(const ZGTextBitmap& coverage, int x, int y, int haloPasses = 1);

 private:
  RasterCanvas() = default;
  PixelTarget target() const;
  void fillOutline(uint32_t color);
  void fillClipped(SubPolygonClipRectangle r, uint32_t color);
  void applyDashPattern(std::span<const uint8_t> runs);
  void segment(int x0, int y0, int x1, int y1, int endFlags);
  void solidSegment(double x0, double y0, double x1, double y1, int endFlags);
  void dashedSegment(double x0, double y0, double x1, double y1);
  bool clipSegment(double& x0, double& y0, double& x1, double& y1, double margin) const;
  void blendLinePixel(int x, int y, uint32_t weight);
  void writeLinePixel(int x, int y);
  void compositeCoverage(const uint8_t* coverage, int width, int height, size_t stride, int x, int y, uint32_t color);

  std::unique_ptr<ZGBitmap> bitmap_;
  SubPolygonClipRectangle clip_;
  uint32_t penColor_ = 0xFF000000;
  int penWidth_ = 1;
  int lineMode_ = CanvasLineSolid;
  uint32_t fillColor_ = 0xFF000000;
  uint32_t textColor_ = 0xFF000000;
  uint32_t haloColor_ = 0;
  std::array<bool, kDashMaskLength> dashMask_{};
  int dashLength_ = 0;
  int dashPosition_ = 0;
  bool dashing_ = false;
  std::vector<FixedPoint> outline_;      // polygon scratch, grown on demand
  std::vector<ClipPoint> clipScratch_[3];
  std::vector<uint8_t> haloScratch_[2];
  std::unique_ptr<ZGSubPolygonFiller> filler_;  // made on the first fill
  CanvasRecording* recording_ = nullptr;
};
