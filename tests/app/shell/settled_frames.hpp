#pragma once
// For headless sessions of the main screen whose pictures must repeat: tiles arrive on the map's
// own thread in real time while the session's clock is driven by hand, so each frame first waits
// (up to 20 s) until the map has every tile of the view. Until the textures thread runs (the first
// frame, and the first after a return from the background) nothing renders tiles, so nothing is
// waited for.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "app/shell/base_view_controller.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "map/engine/gl_map.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/shell/headless_runner.hpp"
#include "platform/shell/session_script.hpp"
#include "tests/app/shell/session_timeline.hpp"

namespace shelltest {

// `eachFrame` runs after the wait, before the frame is drawn.
inline void drawOnlySettledFrames(BaseViewController& screen, std::function<void()> eachFrame = {}) {
  GVMapView* map = screen.mapView();
  screen.setFullscreenCardProvider([map, eachFrame] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (map && map->texturesThreadRunning() && GLMapRequestVisibleTiles(map->engine()) != 1 &&
           std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (eachFrame) eachFrame();
    return false;
  });
}

// Plays a session script headless on the hand-driven clock, its snapshots written into `folder`
// (made when missing); the runner's exit status, or -1 for a script that does not parse. The
// clock's wall time starts at `startWallTime` (default: now).
inline int playSessionScript(const std::string& script, const std::filesystem::path& folder,
                             std::optional<double> durationSeconds = std::nullopt,
                             std::optional<double> startWallTime = std::nullopt) {
  auto actions = platform::parseSessionScript(script);
  if (!actions.ok()) return -1;
  std::filesystem::create_directories(folder);
  platform::HeadlessRunner::Settings settings;
  settings.script = *actions;
  settings.snapshotFolder = folder;
  settings.durationSeconds = durationSeconds;
  settings.startWallTime = startWallTime;
  platform::HeadlessRunner runner(settings);
  return runner.run();
}

// The application of such a session: its main screen draws only settled frames.
class TileWaitingAppDelegate : public RIZarAppDelegate {
 public:
  using RIZarAppDelegate::RIZarAppDelegate;
  bool applicationDidFinishLaunchingWithOptions(platform::Application& application,
                                                const platform::Value& options) override {
    const bool launched = RIZarAppDelegate::applicationDidFinishLaunchingWithOptions(application, options);
    drawOnlySettledFrames(*baseViewController());
    return launched;
  }
};

// An application delegate whose main screen draws only settled frames; `eachFrame` samples each.
class SettledFramesDelegate : public RIZarAppDelegate {
 public:
  using RIZarAppDelegate::RIZarAppDelegate;
  std::function<void()> eachFrame;
  bool applicationDidFinishLaunchingWithOptions(platform::Application& application,
                                                const platform::Value& options) override {
    const bool launched = RIZarAppDelegate::applicationDidFinishLaunchingWithOptions(application, options);
    drawOnlySettledFrames(*baseViewController(), [this] {
      if (eachFrame) eachFrame();
    });
    return launched;
  }
};

// The application of a session checked by table: its main screen draws only settled frames, and
// before each one `sample` notes what the screens show at that moment of the script's clock.
template <class Moment>
class TimelineAppDelegate : public RIZarAppDelegate {
 public:
  TimelineAppDelegate() : RIZarAppDelegate(std::string(VURN_SOURCE_DIR) + "/resources/map/") {}
  bool applicationDidFinishLaunchingWithOptions(platform::Application& application,
                                                const platform::Value& options) override {
    const bool launched = RIZarAppDelegate::applicationDidFinishLaunchingWithOptions(application, options);
    BaseViewController* screen = baseViewController();
    const double start = platform::Clock::current()->monotonicTime();
    drawOnlySettledFrames(*screen, [this, screen, start] {
      const double now = platform::Clock::current()->monotonicTime() - start;
      timeline.record(now, sample(*screen, now));
    });
    return launched;
  }
  SessionTimeline<Moment> timeline;

 protected:
  // `now`: seconds since the launch, on the session's hand-driven clock (it stands still during
  // a frame, however long the sample waits for an answer under way).
  virtual Moment sample(BaseViewController& screen, double now) = 0;
};

}  // namespace shelltest
