#pragma once
// The canvas's anti-aliased polygon filler (ZGSubPolygonFiller) with its fixed-point points,
// target pixels and clip rectangle. One filler per canvas; not thread-safe.
#include <cstdint>
#include <utility>
#include <span>
#include <vector>

// A point in 16.16 fixed-point pixels.
struct FixedPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// The pixels a fill writes into: rows top-down, 16-bit RGB565 or 32-bit colours.
struct PixelTarget {
  uint8_t* pixels = nullptr;
  size_t stride = 0;  // bytes a row
  int width = 0;
  int height = 0;
  bool is16Bit = true;
};

// A clip rectangle in whole pixels, inclusive on all sides.
struct SubPolygonClipRectangle {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  bool empty() const { return x1 < x0 || y1 < y0; }
  // Narrows to the intersection; sides that cross collapse onto each other.
  void intersect(const SubPolygonClipRectangle& other);
};

// The smallest and largest mask column touched on the current row.
struct SubPolygonSpanExtents {
  int minColumn = 0;
  int maxColumn = -1;
  void reset() { minColumn = INT32_MAX; maxColumn = -1; }
  void markWithSort(int a, int b) {
    if (a > b) std::swap(a, b);
    if (a < minColumn) minColumn = a;
    if (b > maxColumn) maxColumn = b;
  }
};

// Anti-aliased scanline filler: the edge-flag algorithm with 8 samples a pixel (one per sample
// row, at a different column eighth each) and the even-odd rule. One per canvas; its buffers and
// edge pool are reused, so filling allocates only when a polygon needs more edges than ever
// before. Not thread-safe.
class ZGSubPolygonFiller {
 public:
  static constexpr int kSamples = 8;
  static constexpr int kInitialEdges = 1024;
  static constexpr int32_t kSideInset = 8110;  // about 0.124 pixel inside each side edge

  ZGSubPolygonFiller(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }

  // Fills the closed polygon (16.16 points) in colour, clipped to clip and the target.
  // 16-bit targets get the colour converted to RGB565; alpha is not used.
  void Fill(const PixelTarget& target, std::span<const FixedPoint> points, uint32_t colour,
            const SubPolygonClipRectangle& clip);

 private:
  struct Edge {
    int32_t x;         // 16.16 at the first sample row
    int32_t step;      // 16.16 per sample row
    int32_t firstRow;  // sample rows, inclusive
    int32_t lastRow;
    int32_t next;      // next edge starting in the same pixel row, or -1
  };

  void setClip(const SubPolygonClipRectangle& clip);
  void addEdge(const FixedPoint& a, const FixedPoint& b);
  bool toggleWholeRow(uint8_t* mask, int32_t& x, int32_t step, int32_t minX, int32_t maxX);
  template <typename Pixel, typename Blend>
  void sweep(Pixel* row, Pixel colour, Blend blend);

  int width_;
  int height_;
  std::vector<uint8_t> mask_;       // width + 3 columns, one bit a sample row, and 8 spare bytes (always zero) for word reads and writes
  std::vector<int32_t> rowEdges_;   // first edge of each pixel row, height + 1 entries
  std::vector<Edge> edges_;
  std::vector<int32_t> active_;
  SubPolygonSpanExtents span_;
  int32_t clipMinX_ = 0, clipMaxX_ = 0, clipMinRow_ = 0, clipMaxRow_ = 0;  // rows: sample rows, end exclusive
  int lowestRow_ = 0, highestRow_ = -1;
};
