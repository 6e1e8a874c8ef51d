#pragma once
// The platform callbacks through which the engine draws text, measures it, starts downloads and
// loads images (the map view's graphics and tile downloader supply them). Each takes the context
// given with them. drawString and measureText run on the textures thread; loadImage on the
// textures thread (labels, satellite files) and the main thread (icons); startDownload on
// whichever thread the download queue starts from.
#include <cstdint>

#include "map/render/zg_bitmap.hpp"

struct GLMapPlatformCallbacks {
  // Fills the coverage bitmap (its size and stride the caller's) with the UTF-16 text.
  void (*drawString)(void* context, ZGTextBitmap* bitmap, const uint16_t* text, int count, int fontSize,
                     float density) = nullptr;
  ZGSize (*measureText)(void* context, const uint16_t* text, int count, int fontSize) = nullptr;
  void (*startDownload)(void* context, const char* url) = nullptr;
  // A new bitmap the caller owns, or null. code 1: the name is a file path.
  ZGBitmap* (*loadImage)(void* context, const char* name, int code) = nullptr;
  void* context = nullptr;
};
