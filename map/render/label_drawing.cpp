/*
 * Turns one placed label into canvas calls, with the layout chosen by the label's kind. Draw
 * stores the text colour and halo in the canvas first, and the text calls that follow rely on that
 * state, so a plate is filled and the halo switched off before its name is composited. The private
 * text step goes from measured size to glyph coverage to a padded copy, in two member buffers that
 * are refilled for each piece of text and keep their allocation.
 */
#include "map/render/label_drawing.hpp"

#include <algorithm>
#include <cmath>

#include "map/render/style_records.hpp"

namespace {
constexpr int kIconSide = 16;
constexpr int kHaloBorder = 2;
constexpr uint32_t kSignPlateColor = 0xFF8A5A1E;  // road-sign plate, drawn under light text
}  // namespace

void CLabelDrawer::text(RasterCanvas& canvas, std::span<const uint16_t> units, int fontSize, float density, int x,
                        int y) {
  if (units.empty() || fontSize <= 0) return;
  const ZGSize size = measure(units, fontSize);
  if (size.width <= 0 || size.height <= 0) return;
  // Zeroed each time, since the buffer still holds the coverage of the text drawn before.
  coverage_.assign(static_cast<size_t>(size.width) * size.height, 0);
  ZGTextBitmap bitmap{size.height, size.width, size.width, coverage_.data()};
  // Sizes here are pixels; the text callback takes points and draws them at the density.
  const int points = density > 0 ? static_cast<int>(std::lround(fontSize / density)) : fontSize;
  // A 24-pixel font at density 2 goes out as 12 points; without a positive density the pixel size
  // is passed unchanged.
  graphics_.drawString(bitmap, units, points, density);
  // The halo grows beyond the glyphs: composite from a copy with a clear border.
  const int width = size.width + 2 * kHaloBorder, height = size.height + 2 * kHaloBorder;
  padded_.assign(static_cast<size_t>(width) * height, 0);
  for (int row = 0; row < size.height; ++row) {
    std::copy_n(coverage_.data() + static_cast<size_t>(row) * size.width, size.width,
                padded_.data() + static_cast<size_t>(row + kHaloBorder) * width + kHaloBorder);
  }
  // Moving back by the border puts the glyphs, not the clear edge, at (x, y).
  canvas.drawTextCoverage({height, width, width, padded_.data()}, x - kHaloBorder, y - kHaloBorder);
}

void CLabelDrawer::Draw(RasterCanvas& canvas, const LabelRecord& label, CanvasPoint at, const ZGBitmap* iconAtlas,
                        float density) {
  if (canvas.is16Bit()) return;
  const std::span<const uint16_t> name(label.name);
  const int size = label.fontSize;
  canvas.setTextColor(label.textColor);
  canvas.setHalo((label.textFlags & kTextFlagHalo) != 0 && colorIsDrawn(label.haloColor), label.haloColor);
  switch (label.kind) {
    case LabelRecord::KindRoadName: {
      // Vertical roads read one character below the other; the others along the road's line.
      if (label.side == 1) {
        const int n = static_cast<int>(name.size());
        // The column is centred on the point: three characters of size 20 get their tops at -30,
        // -10 and 10 from at.y.
        for (int k = 0; k < n; ++k) {
          const auto unit = name.subspan(static_cast<size_t>(k), 1);
          const ZGSize s = measure(unit, size);
          text(canvas, unit, size, density, at.x - s.width / 2, at.y + (2 * k - n) * size / 2);
        }
      } else {
        const ZGSize s = measure(name, size);
        text(canvas, name, size, density, at.x - s.width / 2, at.y - s.height / 2);
      }
      return;
    }
    case LabelRecord::KindRoadSign: {
      const ZGSize s = measure(name, size);
      const int pad = std::max(size / 5, 2);
      canvas.setFillColor(colorIsDrawn(label.haloColor) ? label.haloColor : kSignPlateColor);
      canvas.fillRoundRect(at.x - s.width / 2 - pad, at.y - s.height / 2 - pad, at.x + s.width / 2 + pad,
                           at.y + s.height / 2 + pad, pad, pad);
      // The plate may just have been filled with the halo colour, so the text goes on without a
      // halo.
      canvas.setHalo(false, 0);
      text(canvas, name, size, density, at.x - s.width / 2, at.y - s.height / 2);
      return;
    }
    default:
      break;
  }
  // Road names keep an angle in angleOrIcon, so it is read as an icon only after they have
  // returned.
  const bool hasIcon = label.angleOrIcon != LabelRecord::kNoIcon && iconAtlas != nullptr;
  if (hasIcon) canvas.drawIcon(*iconAtlas, at.x, at.y, label.angleOrIcon);
  if (label.iconOnly() || size == 0 || name.empty()) return;
  // A lineBreak of 0 means one line; 4 in a name of 7 units splits it 4 + 3, and a value past the
  // end is capped, which leaves the second line empty.
  const size_t breakAt = std::min<size_t>(label.lineBreak == 0 ? name.size() : label.lineBreak, name.size());
  const auto first = name.subspan(0, breakAt), second = name.subspan(breakAt);
  const ZGSize s1 = measure(first, size), s2 = measure(second, size);
  const int width = std::max(s1.width, s2.width), height = s1.height + (second.empty() ? 0 : s2.height);
  int left = at.x - width / 2, top = at.y - height / 2;
  // The side shifts one axis and leaves the other centred: with at.x 100 and width 40, side 0
  // starts the text at 50 and side 2 at 110.
  if (hasIcon) {
    switch (label.side) {
      case 0: left = at.x - kIconSide / 2 - 2 - width; break;
      case 1: top = at.y - kIconSide / 2 - height; break;
      case 2: left = at.x + kIconSide / 2 + 2; break;
      default: top = at.y + kIconSide / 2; break;
    }
  }
  if (label.textFlags & (kTextFlagBox | kTextFlagPlate)) {
    // Boxed and plated names stand on a plate of their halo colour.
    const int pad = size * 3 / 10;
    canvas.setFillColor(colorIsDrawn(label.haloColor) ? label.haloColor : kSignPlateColor);
    canvas.fillRoundRect(left - pad, top - pad, left + width + pad, top + height + pad, pad, pad);
    canvas.setHalo(false, 0);
  }
  text(canvas, first, size, density, left + (width - s1.width) / 2, top);
  if (!second.empty()) text(canvas, second, size, density, left + (width - s2.width) / 2, top + s1.height);
}
