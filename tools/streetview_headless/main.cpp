// streetview_headless --service http://127.0.0.1:PORT/ [--svid S] [--out DIR] [--cache DIR]
//                     [--width W --height H]
// Opens the street-view view (QStreetView, the one the application shows) in a window of its own
// without a display, at a panorama of the local service; turns it with a drag, faces the first
// arrow, taps it to walk on, and writes a snapshot after each step (start.png, turned.png,
// walked.png) and what the view told its delegate, one line each, to standard output. Frames run
// on a hand-driven clock; the view's request thread and the loads run in real time between them.
// Exit status 1 when a step fails.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/server_addresses.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/window.hpp"
#include "streetview/view/q_street_view.hpp"
#include "tools/streetview_headless/sv_headless_driver.hpp"

namespace {

class PrintingDelegate : public QStreetViewDelegate {
 public:
  void streetViewStreetViewShowState(QStreetView&, int32_t state) override { lines.push_back("state " + std::to_string(state)); }
  void streetViewStreetViewInfo(QStreetView&, const QStreetViewInfo& info) override {
    char line[128];
    std::snprintf(line, sizeof(line), "info %d %.6f %.6f yaw %.1f pitch %.1f", info.streetViewInfoType, info.longitude, info.latitude,
                  info.yawAngle, info.pitchAngle);
    lines.push_back(line);
  }
  void streetViewDidNofifyGestureEvent(QStreetView&, int32_t event) override { lines.push_back("gesture " + std::to_string(event)); }
  std::vector<std::string> lines;
};

struct Stage {
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<QStreetView> view;

  void frame() {
    platform::RunLoop::main().runFor(1.0 / 60);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  bool busy() const {
    World* world = view->world();
    const BackgroundThread* requests = view->backgroundThread();
    return world->TaskCount() > 0 || SVWorldNeedsRedraw(world) || world->State() != 0 || world->HasFling() || world->HasZoomTween() ||
           view->isDirty() || (requests && requests->taskCount() > 0);
  }
  bool settle(int maxFrames = 3000) {
    int quiet = 0;
    for (int i = 0; i < maxFrames && quiet < 10; ++i) {
      quiet = busy() ? 0 : quiet + 1;
      frame();
    }
    return quiet >= 10;
  }
  void drag(platform::Point from, platform::Point to, int steps) {
    window->touchDown(1, from);
    for (int i = 1; i <= steps; ++i) {
      window->touchMove(1, {from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
      frame();
    }
    window->touchUp(1, to);
  }
  void tap(platform::Point at) {
    window->touchDown(2, at);
    frame();
    window->touchUp(2, at);
    for (int i = 0; i < 30; ++i) frame();  // a single tap once the double tap's pause went by
  }
};

bool writeSnapshot(const QStreetView& view, const std::filesystem::path& file) {
  const auto image = view.layer().contents();
  const auto png = image ? image->pngData() : std::nullopt;
  if (!png) return false;
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  std::printf("snapshot %s\n", file.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string service, svid = "0100HF0004";
  std::filesystem::path out = ".";
  std::filesystem::path cache = std::filesystem::temp_directory_path() / "streetview_headless_sandbox";
  int width = 320, height = 568;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--service") service = value;
    else if (key == "--svid") svid = value;
    else if (key == "--out") out = value;
    else if (key == "--cache") cache = value;
    else if (key == "--width") width = std::atoi(value.c_str());
    else if (key == "--height") height = std::atoi(value.c_str());
    else {
      std::fprintf(stderr, "unknown option %s\n", key.c_str());
      return 2;
    }
  }
  if (service.empty() || width <= 0 || height <= 0) {
    std::fprintf(stderr, "usage: streetview_headless --service http://127.0.0.1:PORT/ [--svid S] [--out DIR]\n");
    return 2;
  }
  if (!service.ends_with("/")) service += "/";
  std::filesystem::create_directories(out);
  // The view's caches live in a sandbox of this run.
  platform::Sandbox::setRoot(cache);
  platform::Clock::setCurrent(std::make_shared<platform::ManualClock>());
  for (auto setting : {kStreetViewTileServerSetting, kStreetViewInfoServerSetting, kStreetViewImageServerSetting}) {
    platform::Settings::shared().setOverrideForTesting(setting, platform::Value(service));
  }
  platform::Screen::mainScreen().setBounds({0, 0, double(width), double(height)});
  platform::Screen::mainScreen().setScale(1);
  Stage stage;
  stage.window = std::make_shared<platform::Window>(platform::Rect(0, 0, width, height));
  stage.window->makeKeyAndVisible();
  stage.view = QStreetView::create({0, 0, double(width), double(height)});
  if (!stage.view) {
    std::fprintf(stderr, "no GL ES 1.1 context for the view\n");
    return 1;
  }
  auto delegate = std::make_shared<PrintingDelegate>();
  stage.view->setDelegate(delegate);
  stage.window->addSubview(stage.view);
  stage.window->layoutIfNeeded();

  stage.view->startStreetBySvid(svid.c_str());
  bool ok = stage.settle() && writeSnapshot(*stage.view, out / "start.png");
  stage.drag({width * 0.7, height * 0.5}, {width * 0.4, height * 0.5}, 60);
  ok = ok && stage.settle() && writeSnapshot(*stage.view, out / "turned.png");
  // Face the first arrow, as a person would before tapping it.
  double ahead = 0;
  float x = 0, y = 0;
  if (ok && SVArrowDirection(stage.view->world(), 0, &ahead)) {
    stage.view->setPitchAngle(0, static_cast<float>(ahead));
    stage.view->handleDrawView();
    ok = stage.settle();
  }
  const std::string before = stage.view->streetviewInfo().svid ? stage.view->streetviewInfo().svid : "";
  if (ok && SVArrowScreenPoint(stage.view->world(), ahead, false, &x, &y)) {
    stage.tap({x, y});
    ok = stage.settle() && writeSnapshot(*stage.view, out / "walked.png");
    const char* after = stage.view->streetviewInfo().svid;
    if (ok && (!after || before == after)) {
      std::fprintf(stderr, "the arrow did not walk on\n");
      ok = false;
    }
  } else {
    std::fprintf(stderr, "no arrow ahead to walk along\n");
    ok = false;
  }
  for (const std::string& line : delegate->lines) std::printf("%s\n", line.c_str());
  stage.view->removeFromSuperview();
  stage.view.reset();
  platform::RunLoop::main().runUntilIdle();
  return ok ? 0 : 1;
}
