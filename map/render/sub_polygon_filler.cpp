#include "map/render/sub_polygon_filler.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "map/render/pixel_ops.hpp"

namespace {

// Column offset of the sample of each sample row within its pixel, in 16.16.
constexpr int32_t kSampleOffsets[8] = {40960, 0, 24576, 49152, 8192, 32768, 57344, 16384};

// numerator / divisor truncated toward zero, as integer division gives it, through the floating-
// point divider: a 64-bit integer division takes 40 to 90 cycles on many processors, and each edge
// needs two. Both must be below 2^53 in size, so that the double quotient is correctly rounded and
// its truncation at most one too far from zero, which the remainder's sign shows.
int64_t truncatingQuotient(int64_t numerator, int64_t divisor) {
  int64_t q = static_cast<int64_t>(static_cast<double>(numerator) / static_cast<double>(divisor));
  const int64_t remainder = numerator - q * divisor;
  if (remainder != 0 && (remainder ^ numerator) < 0) q += (numerator ^ divisor) < 0 ? 1 : -1;
  return q;
}

constexpr int64_t kExactInDouble = int64_t{1} << 53;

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
      mask_(static_cast<size_t>(width_) + 3 + 8, 0),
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
  // ceil(v / 65536) as a shift: an arithmetic shift floors.
  int64_t first = (topY - 32768 + 65535) >> 16;
  int64_t last = ((bottomY - 32768 + 65535) >> 16) - 1;
  first = std::max<int64_t>(first, clipMinRow_);
  last = std::min<int64_t>(last, clipMaxRow_ - 1);
  if (last < first) return;  // within one sample row, or cut away above or below
  const int64_t dx = bottomX - topX, dy = bottomY - topY;
  // 16.16 points differ by less than 2^32, and dy is positive.
  const int64_t step = dx * 65536 < kExactInDouble && dx * 65536 > -kExactInDouble && dy < kExactInDouble
                           ? truncatingQuotient(dx * 65536, dy)
                           : dx * 65536 / dy;
  // Both factors reach 2^35 for outlines thousands of pixels across: the product then needs 128
  // bits (a library division). The quotient is at most dx in size, so it fits again. Within a
  // tile the product stays well below 2^53.
  const int64_t offset = first * 65536 + 32768 - topY;
  int64_t x;
  if (offset < (int64_t{1} << 26) && dx < (int64_t{1} << 26) && dx > -(int64_t{1} << 26) && dy < kExactInDouble) {
    x = topX + truncatingQuotient(offset * dx, dy);
  } else {
    x = topX + static_cast<int64_t>(static_cast<__int128>(offset) * dx / dy);
  }
  Edge edge;
  edge.x = static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN / 2, INT32_MAX / 2));
  edge.step = static_cast<int32_t>(std::clamp<int64_t>(step, INT32_MIN / 2, INT32_MAX / 2));
  edge.firstRow = static_cast<int32_t>(first);
  edge.lastRow = static_cast<int32_t>(last);
  const int pixelRow = edge.firstRow >> 3;  // rows are not negative here
  edge.next = rowEdges_[static_cast<size_t>(pixelRow)];
  rowEdges_[static_cast<size_t>(pixelRow)] = static_cast<int32_t>(edges_.size());
  edges_.push_back(edge);
  lowestRow_ = std::min(lowestRow_, pixelRow);
  highestRow_ = std::max(highestRow_, edge.lastRow >> 3);
}

namespace {

// Samples set in a column's mask: a table, since without a popcount instruction in the target
// std::popcount is a library call, once a pixel.
constexpr auto kFillerCoveredSamples = [] {
  std::array<uint8_t, 256> counts{};
  for (int mask = 0; mask < 256; ++mask) counts[static_cast<size_t>(mask)] = static_cast<uint8_t>(std::popcount(static_cast<unsigned>(mask)));
  return counts;
}();

// The first column in [column, end] whose mask is not zero, or end + 1. Eight columns at a time:
// between a polygon's separate crossings of a row most of the mask is empty. The first column of
// a word is its lowest byte. The last word is cut at end rather than read byte by byte (a branch
// a column that mispredicts often), so the mask has eight readable bytes past any end.
static_assert(std::endian::native == std::endian::little);
static_assert(ZGSubPolygonFiller::kSamples == 8, "pixel rows are sample rows shifted by 3");
int nextMarkedFillerColumn(const uint8_t* mask, int column, int end) {
  while (column <= end) {
    uint64_t word = 0;
    std::memcpy(&word, mask + column, sizeof word);
    const int left = end + 1 - column;
    if (left < 8) word &= (uint64_t{1} << (8 * left)) - 1;
    if (word != 0) return column + std::countr_zero(word) / 8;
    column += 8;
  }
  return end + 1;
}

}  // namespace

// An edge crossing all eight sample rows of a pixel row within eight columns (any edge steeper
// than about one column a sample row): the eight toggles go into one 64-bit word of mask bytes,
// without a branch, and the word is xored into the mask at once. Sample row k sets bit k, so no
// two toggles meet in a bit. False, with nothing changed, for a flatter edge. Inlined: it runs
// for every edge on every pixel row.
[[gnu::always_inline]] inline bool ZGSubPolygonFiller::toggleWholeRow(uint8_t* mask, int32_t& x, int32_t step,
                                                                     int32_t minX, int32_t maxX) {
  int32_t xs[kSamples];
  int32_t at = x;
  for (int k = 0; k < kSamples; ++k) {
    xs[k] = std::clamp(at, minX, maxX);
    at += step;
  }
  // Clamped x runs monotonically, and the sample offsets lie in [0, 1) pixel.
  const int low = std::min(xs[0], xs[kSamples - 1]) >> 16;
  const int high = (std::max(xs[0], xs[kSamples - 1]) + 65535) >> 16;
  if (high - low >= 8) return false;
  uint64_t word = 0;
  for (int k = 0; k < kSamples; ++k) {
    const int column = (xs[k] + kSampleOffsets[k]) >> 16;
    word |= uint64_t{1} << (k + 8 * (column - low));
  }
  uint64_t current = 0;
  std::memcpy(&current, mask + low, sizeof current);
  current ^= word;
  std::memcpy(mask + low, &current, sizeof current);
  span_.markWithSort(low, std::min(high, width_ + 2));
  x = at;
  return true;
}

// Walks the row's marked span: the running mask changes only at marked columns, so the columns
// between them are skipped (outside the polygon) or written as one run of the same coverage.
template <typename Pixel, typename Blend>
void ZGSubPolygonFiller::sweep(Pixel* row, Pixel colour, Blend blend) {
  if (span_.maxColumn < span_.minColumn) return;
  const int lastPixel = (clipMaxX_ + kSideInset) / 65536 - 1;
  uint8_t* mask = mask_.data();
  const int end = span_.maxColumn;
  uint32_t running = 0;
  int column = span_.minColumn;
  while (column <= end) {
    if (running == 0) {
      column = nextMarkedFillerColumn(mask, column, end);
      if (column > end) break;
    }
    running ^= mask[column];
    mask[column] = 0;
    const int runEnd = running == 0 ? column : std::min(nextMarkedFillerColumn(mask, column + 1, end) - 1, end);
    if (running != 0) {
      const int last = std::min(runEnd, lastPixel);
      if (running >= 253) {
        std::fill(row + column, row + std::max(column, last + 1), colour);
      } else {
        const int samples = kFillerCoveredSamples[running];
        for (int x = column; x <= last; ++x) row[x] = blend(row[x], colour, samples);
      }
    }
    column = runEnd + 1;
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
  for (size_t i = 0; i + 1 < points.size(); ++i) addEdge(points[i], points[i + 1]);
  addEdge(points.back(), points.front());

  const uint16_t colour565 = colorToRgb565(colour);
  uint8_t* const mask = mask_.data();
  const int32_t minX = clipMinX_, maxX = clipMaxX_;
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
      // Locals, not members: a byte store into the mask may alias anything, so members read in
      // the loop would be reloaded (and the edge's x stored and reloaded) at every sample row.
      int32_t x = edge.x;
      const int32_t step = edge.step;
      if (from == rowTop && to == rowBottom && toggleWholeRow(mask, x, step, minX, maxX)) {
        edge.x = x;
        if (edge.lastRow > rowBottom) active_[kept++] = index;
        continue;
      }
      int firstColumn = INT32_MAX, lastColumn = -1;
      // A steep edge crosses a pixel row's sample rows in one or two columns: their bits gather
      // in a register and reach the mask once a column, rather than in a chain of read-modify-
      // writes to the same byte.
      int column = -1;
      uint32_t bits = 0;
      for (int r = from; r <= to; ++r) {
        const int sampleColumn = (std::clamp(x, minX, maxX) + kSampleOffsets[r & 7]) >> 16;
        if (sampleColumn != column) {
          if (bits != 0) mask[column] ^= static_cast<uint8_t>(bits);
          column = sampleColumn;
          bits = 0;
          firstColumn = std::min(firstColumn, column);
          lastColumn = std::max(lastColumn, column);
        }
        bits |= 1u << (r & 7);
        x += step;
      }
      if (bits != 0) mask[column] ^= static_cast<uint8_t>(bits);
      edge.x = x;
      if (lastColumn >= 0) span_.markWithSort(firstColumn, lastColumn);
      if (edge.lastRow > rowBottom) active_[kept++] = index;
    }
    active_.resize(kept);
    if (target.is16Bit) {
      auto* row = reinterpret_cast<uint16_t*>(target.pixels + target.stride * static_cast<size_t>(y));
      sweep(row, colour565, [](uint16_t pixel, uint16_t source, int samples) { return blend565Samples(pixel, source, samples); });
    } else {
      auto* row = reinterpret_cast<uint32_t*>(target.pixels + target.stride * static_cast<size_t>(y));
      sweep(row, colour, [](uint32_t pixel, uint32_t source, int samples) { return blend32Samples(pixel, source, samples); });
    }
  }
  edges_.clear();
}
