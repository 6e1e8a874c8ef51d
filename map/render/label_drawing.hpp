#pragma once
// Draws placed labels into a 32-bit canvas: the point-of-interest icon, the name (one or two
// lines) beside it on its side, road names along or down their road, road signs on a plate.
// Text comes from the graphics callbacks; the coverage buffer is kept between labels.
#include <vector>

#include "map/render/label_record.hpp"
#include "map/render/map_graphics.hpp"
#include "map/render/raster_canvas.hpp"

class CLabelDrawer {
 public:
  explicit CLabelDrawer(IMapGraphics& graphics) : graphics_(graphics) {}

  void Draw(RasterCanvas& canvas, const LabelRecord& label, CanvasPoint at, const ZGBitmap* iconAtlas, float density);

 private:
  // Renders part of the name and composites it with its top-left corner at (x, y).
  void text(RasterCanvas& canvas, std::span<const uint16_t> units, int fontSize, float density, int x, int y);
  ZGSize measure(std::span<const uint16_t> units, int fontSize) { return graphics_.calcTextSize(units, fontSize); }

  IMapGraphics& graphics_;
  std::vector<uint8_t> coverage_;
  std::vector<uint8_t> padded_;
};
