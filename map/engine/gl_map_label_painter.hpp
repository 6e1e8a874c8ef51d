#pragma once
// Draws one label as the engine shows it: a 32-bit bitmap with the point-of-interest icon and its
// name (one or two lines, boxed or beside the icon), a road name (along the road or one character
// below the other) or a road sign on its plate. Text comes from the platform callbacks; sizes are
// pixels at the screen's density. Keeps the icon atlas it loaded. Textures thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "map/engine/gl_map_platform_callbacks.hpp"
#include "map/render/label_record.hpp"
#include "map/render/raster_canvas.hpp"

struct GLMapLabelBitmap {
  int32_t width = 0;
  int32_t height = 0;
  int32_t anchorX = 0;
  int32_t anchorY = 0;
};

class GLMapLabelPainter {
 public:
  // density: 1, or 2 on a retina display.
  explicit GLMapLabelPainter(int density) : density_(density) {}

  // Draws the label into `memory` (grown as needed, width × height 32-bit pixels from its start).
  // An empty result (0 × 0) for sides 1 and 3 of points of interest and for unknown kinds.
  // satellite/navigation choose the plate and icon images of those modes.
  GLMapLabelBitmap draw(const LabelRecord& label, const GLMapPlatformCallbacks& callbacks, bool satellite,
                        bool navigation, std::vector<uint8_t>& memory);

  // Lets the icon atlas go (the next point of interest loads it again).
  void releaseIconAtlas();

 private:
  struct Box {
    int x0, y0, x1, y1;
  };
  ZGSize measure(const uint16_t* units, int count) const;
  std::unique_ptr<RasterCanvas> canvasOver(std::vector<uint8_t>& memory, int width, int height);
  void text(RasterCanvas& canvas, const uint16_t* units, int count, Box box);
  const ZGBitmap* iconAtlas(bool navigation);
  GLMapLabelBitmap pointOfInterest(const LabelRecord& label, bool navigation, std::vector<uint8_t>& memory);
  GLMapLabelBitmap roadName(const LabelRecord& label, std::vector<uint8_t>& memory);
  GLMapLabelBitmap roadSign(const LabelRecord& label, bool satellite, std::vector<uint8_t>& memory);
  std::unique_ptr<ZGBitmap> loadImage(const std::string& name, int code) const;

  int density_;
  int fontPixels_ = 0;  // F of the label being drawn
  const GLMapPlatformCallbacks* callbacks_ = nullptr;
  std::string iconAtlasName_;
  std::unique_ptr<ZGBitmap> iconAtlas_;
  std::vector<uint8_t> coverage_;
};
