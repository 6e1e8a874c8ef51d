#pragma once
// One saved state of the main screen, pushed when a mode is entered with backup and restored
// when it is left: the mode, the map's centre and scale, the screens that were stacked above the
// map and the place card's annotation and state. A plain record; main thread only (it holds
// controllers).
#include <cstdint>
#include <memory>
#include <vector>

#include "core/zg_map_point.hpp"
#include "platform/ui/view_controller.hpp"

class GVAnnotation;

// The map's position as a pack records it (centre 0,0 and scale 0 without a map view).
struct UIModeMapPosition {
  _ZGMapPoint centerMapPoint;
  int scale = 0;
  friend bool operator==(const UIModeMapPosition&, const UIModeMapPosition&) = default;
};

struct GVUIModePack {
  int uiMode = 0;
  _ZGMapPoint centerMapPoint;
  int scale = 0;
  // Empty when none were stacked.
  std::vector<std::shared_ptr<platform::ViewController>> stackedViewControllers;
  // The place the place card showed, or null.
  std::shared_ptr<GVAnnotation> annotation;
  // A CardContainerState; 0 without a card.
  int32_t cardState = 0;
};
