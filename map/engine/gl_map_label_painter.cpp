/*
 * Turns one label record into a 32-bit bitmap with an anchor. The draw entry stores the callbacks
 * and the font size in pixels, which the measuring and text helpers read, then passes the record
 * to the routine for its kind. Each routine measures the text, fixes the bitmap size, clears that
 * much of the caller's memory through canvasOver, and paints background, text and icon in that
 * order. A size of zero ends in an empty result.
 */
#include "map/engine/gl_map_label_painter.hpp"

#include <algorithm>
#include <cstring>

#include "map/render/style_records.hpp"

namespace {

int roundHalfUp(double value) { return static_cast<int>(value + 0.5); }

}  // namespace

// Zero by zero for an empty run, so the missing second line of a one-line name adds nothing to the
// layout. Needs callbacks_ and fontPixels_ as draw sets them.
ZGSize GLMapLabelPainter::measure(const uint16_t* units, int count) const {
  if (count <= 0 || callbacks_->measureText == nullptr) return {};
  return callbacks_->measureText(callbacks_->context, units, count, fontPixels_);
}

// The caller owns the returned bitmap. Null when the platform gives no loader; the drawing code
// then leaves the image out and still draws the text.
std::unique_ptr<ZGBitmap> GLMapLabelPainter::loadImage(const std::string& name, int code) const {
  if (callbacks_->loadImage == nullptr) return nullptr;
  return std::unique_ptr<ZGBitmap>(callbacks_->loadImage(callbacks_->context, name.c_str(), code));
}

// The canvas draws straight into the vector's storage, so the vector must not be resized while the
// canvas is in use. The vector grows but never shrinks; only the bytes of this bitmap are cleared,
// and what lies behind them may be left from a larger label.
std::unique_ptr<RasterCanvas> GLMapLabelPainter::canvasOver(std::vector<uint8_t>& memory, int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  const size_t bytes = static_cast<size_t>(width) * height * 4;
  if (memory.size() < bytes) memory.resize(bytes);
  std::memset(memory.data(), 0, bytes);
  return RasterCanvas::create(memory.data(), ZGPixelType32, width, height);
}

// Draws one run with its top left corner at the box's; x1 and y1 are exclusive. One buffer holds
// two planes: the padded coverage first, then the tight one the platform draws into. A 40 × 16 box
// with border 2 has a 44 × 20 plane of 880 bytes, and the tight 640 bytes start at offset 880.
void GLMapLabelPainter::text(RasterCanvas& canvas, const uint16_t* units, int count, Box box) {
  const int width = box.x1 - box.x0, height = box.y1 - box.y0;
  if (count <= 0 || width <= 0 || height <= 0 || callbacks_->drawString == nullptr) return;
  // The halo grows beyond the glyphs: the coverage sits inside a clear border of the halo's reach.
  const int border = density_ == 2 ? 2 : 1;
  const int paddedWidth = width + 2 * border, paddedHeight = height + 2 * border;
  // The buffer is reused between runs, so it is zeroed each time: the border must be clear and no
  // earlier glyphs may show through.
  coverage_.assign(static_cast<size_t>(paddedWidth) * paddedHeight + static_cast<size_t>(width) * height, 0);
  uint8_t* run = coverage_.data() + static_cast<size_t>(paddedWidth) * paddedHeight;
  ZGTextBitmap bitmap{height, width, width, run};
  // The division is exact because fontPixels_ is the label's font size times the density; the
  // callback gets the unscaled size and the scale apart.
  callbacks_->drawString(callbacks_->context, &bitmap, units, count, fontPixels_ / density_,
                         static_cast<float>(density_));
  for (int row = 0; row < height; ++row) {
    std::memcpy(coverage_.data() + static_cast<size_t>(row + border) * paddedWidth + border,
                run + static_cast<size_t>(row) * width, static_cast<size_t>(width));
  }
  // Moving the origin back by the border puts the glyphs themselves at the box corner.
  canvas.drawTextCoverage({paddedHeight, paddedWidth, paddedWidth, coverage_.data()}, box.x0 - border,
                          box.y0 - border, border);
}

const ZGBitmap* GLMapLabelPainter::iconAtlas(bool navigation) {
  const std::string name = navigation ? "poi_icon_navi.png" : "poi_icon.png";
  if (name != iconAtlasName_) {
    // A failed load is not tried again until the name changes.
    iconAtlasName_ = name;
    iconAtlas_ = loadImage(name, 0);
  }
  return iconAtlas_.get();
}

// Clearing the name as well as the bitmap makes the next request load again, even after a load
// that failed.
void GLMapLabelPainter::releaseIconAtlas() {
  iconAtlasName_.clear();
  iconAtlas_.reset();
}

GLMapLabelBitmap GLMapLabelPainter::draw(const LabelRecord& label, const GLMapPlatformCallbacks& callbacks,
                                         bool satellite, bool navigation, std::vector<uint8_t>& memory) {
  callbacks_ = &callbacks;
  fontPixels_ = label.fontSize * density_;
  switch (label.kind) {
    case LabelRecord::KindPointOfInterest: return pointOfInterest(label, navigation, memory);
    case LabelRecord::KindRoadName: return roadName(label, memory);
    case LabelRecord::KindRoadSign: return roadSign(label, satellite, memory);
    default: return {};
  }
}

// Works in two steps: first the content size cw × ch with the text and icon columns inside it,
// then the margins g (left and right) and e (top and bottom) around it. iconLeft stays -1 when the
// layout has no icon column.
GLMapLabelBitmap GLMapLabelPainter::pointOfInterest(const LabelRecord& label, bool navigation,
                                                    std::vector<uint8_t>& memory) {
  const int iconSide = 16 * density_;
  const int n = static_cast<int>(label.name.size());
  // Units before the line break make line 1 (no break: the whole name).
  const int breakAt = label.lineBreak == 0 ? n : std::min<int>(label.lineBreak, n);
  const uint16_t* name = label.name.data();
  const ZGSize s1 = measure(name, breakAt), s2 = measure(name + breakAt, n - breakAt);
  const int wide = std::max(s1.width, s2.width), tall = s1.height + s2.height;
  const bool plate = (label.textFlags & kTextFlagPlate) != 0;
  const bool hasIcon = label.angleOrIcon != LabelRecord::kNoIcon;

  int cw = 0, ch = 0, textLeft = 0, textWidth = 0, iconLeft = -1;
  bool drawsText = true;
  if (plate) {
    // A plate shows the first line only: the second is neither counted in the size nor drawn, and
    // the icon is left out.
    cw = s1.width, ch = s1.height, textWidth = s1.width;
  } else if ((label.styleWord & 0xF) != 0 || fontPixels_ == 0) {
    cw = ch = iconSide;
    iconLeft = 0;
    drawsText = false;
  } else if (!hasIcon) {
    cw = wide, ch = tall, textWidth = wide;
  } else if (label.side == 0) {
    // Side 0 has the text on the left and the icon to its right; side 2 is the mirror image, with
    // the text starting one icon width in.
    cw = wide + iconSide, ch = tall, textWidth = wide, iconLeft = wide;
  } else if (label.side == 2) {
    cw = wide + iconSide, ch = tall, textLeft = iconSide, textWidth = wide, iconLeft = 0;
  } else {
    return {};  // text above or below the icon: shown as nothing
  }

  int g = 0, e = 0;
  const bool boxed = (label.textFlags & (kTextFlagBox | kTextFlagPlate)) != 0;
  if (boxed) {
    // The box reaches a fifth of the content height beyond it on every side: content 30 high gets
    // margins of 6, so the bitmap is 12 larger both ways.
    g = e = roundHalfUp(0.2 * ch);
  } else if (hasIcon && ch < iconSide) {
    // With a 32-pixel icon, text 20 high gets e = 6 and the bitmap is 32 high. Text 21 high also
    // gets 6, the bitmap is 33 high and iconTop below becomes 1.
    e = roundHalfUp((iconSide - ch) * 0.5);  // the text is centred on the icon
  }
  GLMapLabelBitmap out{cw + 2 * g, ch + 2 * e, 0, 0};
  auto canvas = canvasOver(memory, out.width, out.height);
  if (!canvas) return {};
  if (boxed) {
    canvas->setFillColor(label.haloColor);
    canvas->fillRoundRect(0, 0, out.width, out.height, 6, 6);
  }
  canvas->setTextColor(label.textColor);
  canvas->setHalo((label.textFlags & kTextFlagHalo) != 0, label.haloColor);
  if (drawsText) {
    text(*canvas, name, breakAt, {g + textLeft, e, g + textLeft + textWidth, e + ch});
    if (breakAt < n && !plate) {
      text(*canvas, name + breakAt, n - breakAt, {g + textLeft, e + s2.height, g + textLeft + textWidth, e + 2 * s2.height});
    }
  }
  const int iconTop = roundHalfUp((out.height - iconSide) * 0.5);
  if (hasIcon && !plate && iconLeft >= 0) {
    if (const ZGBitmap* atlas = iconAtlas(navigation)) {
      const int side = atlas->cellSize;
      // The atlas is read as one row of square cells. With 32-pixel cells and a width of 320, icon
      // 3 starts at x = 96, and an index of 10 or more draws nothing.
      if (side > 0 && label.angleOrIcon < atlas->width / side) {
        const int source[4] = {label.angleOrIcon * side, 0, side, side};
        canvas->drawBitmap(*atlas, iconLeft, iconTop, source);
      }
    }
  }
  if (iconLeft >= 0) {
    // The anchor is the middle of the icon column, not of the bitmap: text 60 wide followed by a
    // 32-pixel icon gives (2 * 60 + 32) / 2 = 76.
    out.anchorX = (2 * iconLeft + iconSide) / 2;
    out.anchorY = (2 * iconTop + iconSide) / 2;
  } else {
    out.anchorX = out.width / 2;
    out.anchorY = out.height / 2;
  }
  return out;
}

// Side 1 stacks the characters in a column one font size wide, each in a cell as high as the
// measured line: 4 units at 24 pixels with a line height of 28 make 24 × 112. Otherwise the bitmap
// is exactly the measured text. An empty name gives the empty result.
GLMapLabelBitmap GLMapLabelPainter::roadName(const LabelRecord& label, std::vector<uint8_t>& memory) {
  const int n = static_cast<int>(label.name.size());
  const ZGSize whole = measure(label.name.data(), n);
  GLMapLabelBitmap out;
  if (label.side == 1) {
    out.width = fontPixels_;
    out.height = n * whole.height;
  } else {
    out.width = whole.width;
    out.height = whole.height;
  }
  auto canvas = canvasOver(memory, out.width, out.height);
  if (!canvas) return {};
  canvas->setTextColor(label.textColor);
  canvas->setHalo((label.textFlags & kTextFlagHalo) != 0, label.haloColor);
  if (label.side == 1) {
    for (int i = 0; i < n; ++i) {
      // Centres a narrow character in the column: 12 wide in 24 starts at 6.
      const int left = (fontPixels_ - measure(&label.name[static_cast<size_t>(i)], 1).width) / 2;
      text(*canvas, &label.name[static_cast<size_t>(i)], 1, {left, i * whole.height, left + fontPixels_, (i + 1) * whole.height});
    }
  } else {
    text(*canvas, label.name.data(), n, {0, 0, whole.width, whole.height});
  }
  out.anchorX = out.width / 2;
  out.anchorY = out.height / 2;
  return out;
}

GLMapLabelBitmap GLMapLabelPainter::roadSign(const LabelRecord& label, bool satellite, std::vector<uint8_t>& memory) {
  const int n = static_cast<int>(label.name.size());
  const ZGSize whole = measure(label.name.data(), n);
  const int plateHeight = 4 * density_ + whole.height;
  const int m = roundHalfUp(0.2 * plateHeight);
  GLMapLabelBitmap out{whole.width + 2 * m, plateHeight + 2 * m, 0, 0};
  auto canvas = canvasOver(memory, out.width, out.height);
  if (!canvas) return {};
  if (n >= 1) {
    const char* plate = nullptr;
    switch (label.side) {
      // Only side 1 looks at the text: a leading G picks the national plate, anything else the
      // provincial one. Sides other than 1 to 3 get no plate, just the text.
      case 1: plate = label.name[0] == 'G' ? "NationalHighway" : "ProvinceHighway"; break;
      case 2: plate = "National"; break;
      case 3: plate = "Province"; break;
      default: break;
    }
    if (plate) {
      // The plate image is loaded for each sign and dropped after drawing; unlike the icon atlas
      // it is not kept.
      if (auto image = loadImage(std::string(plate) + (satellite ? "_Satellite.png" : ".png"), 0)) {
        const int whole[4] = {0, 0, out.width, out.height};
        canvas->drawNinePatch(*image, whole, -1, -1);
      }
    }
  }
  canvas->setTextColor(label.textColor);
  canvas->setHalo((label.textFlags & kTextFlagHalo) != 0, label.haloColor);
  const int offset = label.side == 1 ? 3 * density_ : 2 * density_;
  text(*canvas, label.name.data(), n, {m, m + offset, m + whole.width, m + plateHeight});
  out.anchorX = out.width / 2;
  out.anchorY = out.height / 2;
  return out;
}
