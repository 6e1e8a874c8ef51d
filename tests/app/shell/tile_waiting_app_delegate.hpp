#pragma once
// For headless sessions of the whole application that compare pictures: tiles arrive on the
// map's own thread in real time while the session's clock is driven by hand, so each frame of
// the main screen first waits (up to 20 s of real time) until the map has every tile of the view.
#include <chrono>
#include <thread>

#include "app/shell/ri_zar_app_delegate.hpp"

namespace shelltest {

class TileWaitingAppDelegate : public RIZarAppDelegate {
 public:
  using RIZarAppDelegate::RIZarAppDelegate;
  bool applicationDidFinishLaunchingWithOptions(platform::Application& application,
                                                const platform::Value& options) override {
    const bool launched = RIZarAppDelegate::applicationDidFinishLaunchingWithOptions(application, options);
    GVMapView* map = baseViewController()->mapView();
    baseViewController()->setFullscreenCardProvider([map] {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (map && GLMapRequestVisibleTiles(map->engine()) != 1 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      return false;
    });
    return launched;
  }
};

}  // namespace shelltest
