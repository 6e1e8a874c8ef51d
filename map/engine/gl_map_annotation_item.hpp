#pragma once
// One marker handed to the engine by the map view, and one route segment or traffic stretch.
#include <cstdint>

#include "core/zg_map_point.hpp"

struct GLMapAnnotationItem {
  char imageName[128] = {};  // UTF-8, NUL-terminated, truncated to fit
  _ZGMapPoint point;
  int32_t anchorX = 0;  // pixels
  int32_t anchorY = 0;
  float angle = 0.0f;  // degrees
  bool userInteractionEnabled = true;
  void* item = nullptr;  // the engine's handle, filled when the overlay is added
};

struct OverlayLineInfo {
  int32_t startIndex = 0;
  int32_t endIndex = 0;
  int32_t style = 0;  // segment kind, or the traffic colour of a traffic stretch
  int32_t speed = 0;
  char name[64] = {};
};
