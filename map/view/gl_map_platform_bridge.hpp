#pragma once
// The engine's platform callbacks served by a graphics implementation and a tile downloader:
// what the map view registers with the engine. The bridge is the callbacks' context; it must
// outlive the engine's use of them.
#include "map/engine/gl_map_platform_callbacks.hpp"
#include "map/view/gl_map_graphics_impl.hpp"
#include "map/view/gl_map_tile_downloader.hpp"

class GLMapPlatformBridge {
 public:
  GLMapPlatformBridge(GLMapGraphicsImpl* graphics, GLMapTileDownloader* downloader)
      : graphics_(graphics), downloader_(downloader) {}

  GLMapPlatformCallbacks callbacks();

 private:
  GLMapGraphicsImpl* graphics_;
  GLMapTileDownloader* downloader_;
};
