#pragma once
// Tiles arrive on the map's own thread in real time while a headless session's clock is driven by
// hand: each frame of the main screen first waits (20 s at most) until the map has every tile of
// the view, so that pictures repeat.
#include <chrono>
#include <thread>

#include "app/shell/base_view_controller.hpp"

namespace shelltest {

inline void waitForTilesBeforeEachFrame(BaseViewController& screen) {
  GVMapView* map = screen.mapView();
  screen.setFullscreenCardProvider([map] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (map && GLMapRequestVisibleTiles(map->engine()) != 1 && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  });
}

}  // namespace shelltest
