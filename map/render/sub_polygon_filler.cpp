#include "map/render/sub_polygon_filler.hpp"

#include <algorithm>
#include <bit>

#include "map/render/pixel_ops.hpp"

namespace {

// Column offset of the sample of each sample row within its pixel, in 16.16.
constexpr int32_t kSampleOffsets[8] = {40960, 0, 24576, 49152, 8192, 32768, 57344, 16384};

int64_t ceilDiv(int64_t value, int64_t divisor) {
  const int64_t q = value / divisor;
  return q + ((value % divisor != 0 && (value > 0) == (divisor > 0)) ? 1 : 0);
}

}  // namespace

void SubPolygonClipRectangle::intersect(const SubPolygonClipRectangle& other) {
  x0 = std::max(x0, other.x0);
  y0 = std::max(y0, other.y0);
  x1 = std::min(x1, other.x1);
  y1 = std::min(y1, other.y1);
  if (x1 < x0) x1 = x0 - 1;
  if (y1 < y0) y1 = y0 - 1;
}

ZGSubPolygonFiller::ZGSubPolygonFiller(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      mask_(static_cast<size_t>(width_) + 3, 0),
      rowEdges_(static_cast<size_t>(height_) + 1, -1) {
  edges_.reserve(kInitialEdges);
  active_.reserve(kInitialEdges);
}

void ZGSubPolygonFiller::setClip(const SubPolygonClipRectangle& requested) {
  SubPolygonClipRectangle clip{0, 0, width_ - 1, height_ - 1};
  clip.intersect(requested);
  clipMinX_ = clip.x0 * 65536 + kSideInset;
  clipMaxX_ = (clip.x1 + 1) * 65536 - kSideInset;
  clipMinRow_ = clip.y0 * kSamples;
  clipMaxRow_ = (clip.y1 + 1) * kSamples;
}

void ZGSubPolygonFiller::addEdge(const FixedPoint& a, const FixedPoint& b) {
  // y in sample rows, 16.16; sample row r is sampled at its middle, r + 0.5.
  int64_t topY = int64_t{a.y} * kSamples, bottomY = int64_t{b.y} * kSamples;
  int64_t topX = a.x, bottomX = b.x;
  if (topY == bottomY) return;
  if (topY > bottomY) {
    std::swap(topY, bottomY);
    std::swap(topX, bottomX);
  }
  int64_t first = ceilDiv(topY - 32768, 65536);
  int64_t last = ceilDiv(bottomY - 32768, 65536) - 1;
  first = std::max<int64_t>(first, clipMinRow_);
  last = std::min<int64_t>(last, clipMaxRow_ - 1);
  if (last < first) return;  // within one sample row, or cut away above or below
  const int64_t dx = bottomX - topX, dy = bottomY - topY;
  const int64_t step = dx * 65536 / dy;
  // Both factors reach 2^35 for outlines thousands of pixels across: the product needs 128 bits.
  // The quotient is at most dx in size, so it fits again.
  const int64_t x = topX + static_cast<int64_t>(static_cast<__int128>(first * 65536 + 32768 - topY) * dx / dy);
  Edge edge;
  edge.x = static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN / 2, INT32_MAX / 2));
  edge.step = static_cast<int32_t>(std::clamp<int64_t>(step, INT32_MIN / 2, INT32_MAX / 2));
  edge.firstRow = static_cast<int32_t>(first);
  edge.lastRow = static_cast<int32_t>(last);
  const int pixelRow = edge.firstRow / kSamples;
  edge.next = rowEdges_[static_cast<size_t>(pixelRow)];
  rowEdges_[static_cast<size_t>(pixelRow)] = static_cast<int32_t>(edges_.size());
  edges_.push_back(edge);
  lowestRow_ = std::min(lowestRow_, pixelRow);
  highestRow_ = std::max(highestRow_, edge.lastRow / kSamples);
}

template <typename Pixel, typename Write>
void ZGSubPolygonFiller::sweep(Pixel* row, int, Write write) {
  if (span_.maxColumn < span_.minColumn) return;
  const int lastPixel = (clipMaxX_ + kSideInset) / 65536 - 1;
  uint32_t running = 0;
  for (int column = span_.minColumn; column <= span_.maxColumn; ++column) {
    running ^= mask_[static_cast<size_t>(column)];
    mask_[static_cast<size_t>(column)] = 0;
    if (running != 0 && column <= lastPixel) write(row[column], running);
  }
}

void ZGSubPolygonFiller::Fill(const PixelTarget& target, std::span<const FixedPoint> points, uint32_t colour,
                              const SubPolygonClipRectangle& clip) {
  if (points.size() < 3 || target.pixels == nullptr) return;
  SubPolygonClipRectangle bounds{0, 0, std::min(target.width, width_) - 1, std::min(target.height, height_) - 1};
  bounds.intersect(clip);
  if (bounds.empty()) return;
  setClip(bounds);

  const size_t needed = points.size() * 3 + 1;
  if (edges_.capacity() - edges_.size() < needed) edges_.reserve(edges_.size() + needed);
  lowestRow_ = height_;
  highestRow_ = -1;
  for (size_t i = 0; i < points.size(); ++i) addEdge(points[i], points[(i + 1) % points.size()]);

  const uint16_t colour565 = colorToRgb565(colour);
  active_.clear();
  for (int y = lowestRow_; y <= highestRow_; ++y) {
    for (int32_t e = rowEdges_[static_cast<size_t>(y)]; e >= 0; e = edges_[static_cast<size_t>(e)].next) {
      active_.push_back(e);
    }
    rowEdges_[static_cast<size_t>(y)] = -1;
    span_.reset();
    const int rowTop = y * kSamples, rowBottom = rowTop + kSamples - 1;
    size_t kept = 0;
    for (const int32_t index : active_) {
      Edge& edge = edges_[static_cast<size_t>(index)];
      const int from = std::max(edge.firstRow, rowTop), to = std::min(edge.lastRow, rowBottom);
      int firstColumn = INT32_MAX, lastColumn = -1;
      for (int r = from; r <= to; ++r) {
        const int32_t x = std::clamp(edge.x, clipMinX_, clipMaxX_);
        const int column = (x + kSampleOffsets[r & 7]) >> 16;
        mask_[static_cast<size_t>(column)] ^= static_cast<uint8_t>(1u << (r & 7));
        firstColumn = std::min(firstColumn, column);
        lastColumn = std::max(lastColumn, column);
        edge.x += edge.step;
      }
      if (lastColumn >= 0) span_.markWithSort(firstColumn, lastColumn);
      if (edge.lastRow > rowBottom) active_[kept++] = index;
    }
    active_.resize(kept);
    if (target.is16Bit) {
      auto* row = reinterpret_cast<uint16_t*>(target.pixels + target.stride * static_cast<size_t>(y));
      sweep(row, y, [colour565](uint16_t& pixel, uint32_t mask) {
        if (mask >= 253) pixel = colour565;
        else pixel = blend565Samples(pixel, colour565, std::popcount(mask));
      });
    } else {
      auto* row = reinterpret_cast<uint32_t*>(target.pixels + target.stride * static_cast<size_t>(y));
      sweep(row, y, [colour](uint32_t& pixel, uint32_t mask) {
        if (mask >= 253) pixel = colour;
        else pixel = blend32Samples(pixel, colour, std::popcount(mask));
      });
    }
  }
  edges_.clear();
}
