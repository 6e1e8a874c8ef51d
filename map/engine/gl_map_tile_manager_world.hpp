#pragma once
// What the tile manager needs of the world that owns it: a frame to redraw, and the camera's
// projection for screen label placement.
#include "map/render/block_point.hpp"
#include "map/render/raster_canvas.hpp"

class GLMapTileManagerWorld {
 public:
  virtual ~GLMapTileManagerWorld() = default;
  // Marks the frame dirty. Any thread (textures, download and main threads).
  virtual void setNeedsRedraw() = 0;
  // A map point to truncated screen pixel coordinates with the current camera. Main thread
  // (label placement runs in the label query).
  virtual void projectToScreen(const BlockMapPoint& mapPoint, CanvasPoint& screenPoint) = 0;
};
