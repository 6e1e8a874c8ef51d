// A scripted session on the headless front end: the map view over the sample city with one
// marker near the top right corner of the screen; a tap on it opens the bubble, which would
// stand partly off screen, so the map pans until bubble and marker are seen. The snapshot is
// compared with tests/fixtures/markers/callout_near_edge.png: at most 0.5 % of the pixels more
// than 48 levels apart in a channel (text edges and map rasterisation differ between machines;
// a bubble or map left where it was changes far more), and at most 2 % within the selected
// marker's own box (a marker left out changes most of it, yet under half a percent of the whole).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "map/view/gv_map_view.hpp"
#include "markers/gv_callout_view.hpp"
#include "markers/gv_overlay_type.hpp"
#include "platform/foundation/display_link.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/shell/headless_runner.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/view_controller.hpp"
#include "platform/ui/window.hpp"
#include "tests/markers/marker_test_support.hpp"
#include "tests/platform/ui/golden_image.hpp"

namespace {

using markertest::PinOverlay;
using markertest::Place;

// Where the marker stands at launch, in screen points.
constexpr platform::Point kMarkerAt{306, 96};

// The share of the pixels inside `box` (in points, of an image at scale 2) that differ from the
// expected image by more than `maxChannelDifference` in a channel.
double differingShareIn(const platform::Image& actual, const std::string& name, platform::Rect box,
                        int maxChannelDifference) {
  auto expected = platform::Image::fromFile(ui_golden::expectedPath(name, "markers"));
  if (!expected || expected->pixelWidth() != actual.pixelWidth() || expected->pixelHeight() != actual.pixelHeight()) {
    return 1;
  }
  const platform::Data a = actual.rgbaPixels(true), e = expected->rgbaPixels(true);
  const int width = actual.pixelWidth(), height = actual.pixelHeight();
  const int x0 = std::max(0, static_cast<int>(box.x() * 2)), x1 = std::min(width, static_cast<int>(box.maxX() * 2));
  const int y0 = std::max(0, static_cast<int>(box.y() * 2)), y1 = std::min(height, static_cast<int>(box.maxY() * 2));
  size_t differing = 0, all = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const size_t i = (static_cast<size_t>(y) * width + x) * 4;
      int d = 0;
      for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(a[i + c]) - int(e[i + c])));
      if (d > maxChannelDifference) ++differing;
      ++all;
    }
  }
  return all ? static_cast<double>(differing) / static_cast<double>(all) : 1;
}

class MarkerSessionApp : public platform::ApplicationDelegate {
 public:
  bool applicationDidFinishLaunchingWithOptions(platform::Application&, const platform::Value&) override {
    window = std::make_shared<platform::Window>();
    auto controller = std::make_shared<platform::ViewController>();
    controller->setView(std::make_shared<platform::View>(platform::Rect(0, 0, 320, 568)));
    map = GVMapView::create({0, 0, 320, 568}, nullptr, tiletest::sampleRoot());
    if (!map) return false;
    controller->view()->addSubview(map);
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    map->setCenterCoordinate({tiletest::sampleCentre().x, tiletest::sampleCentre().y}, 16, false, true);
    map->layoutSubviews();
    overlay = std::make_shared<PinOverlay>(GVOverlayTypeRouteGuidance);
    place = std::make_shared<Place>("合肥市蜀山区长江西路与潜山路交口", "长江西路 499 号", map->devToGeo(kMarkerAt));
    overlay->places = {place};
    map->addOverlay(overlay);
    // The main screen's display link. After each frame it waits (in real time, while the clock
    // stands still) until the textures thread has every tile of the view, so that the next frame
    // is complete and each snapshot the same.
    link = platform::DisplayLink::create([this](platform::DisplayLink& l) {
      map->animationLoop(l.timestamp(), true);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (GLMapRequestVisibleTiles(map->engine()) != 1 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    link->addToRunLoop(platform::RunLoop::main());
    return true;
  }
  void applicationWillTerminate(platform::Application&) override { link->invalidate(); }

  std::shared_ptr<platform::Window> window;
  std::shared_ptr<GVMapView> map;
  std::shared_ptr<PinOverlay> overlay;
  std::shared_ptr<Place> place;
  std::shared_ptr<platform::DisplayLink> link;
};

TEST(CalloutSession, BubbleNearTheEdgePansTheMapUntilItIsSeen) {
  std::string reason;
  if (!platform::GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  auto& application = platform::Application::sharedApplication();
  application.resetForTesting();
  platform::Screen::mainScreen().setBounds({0, 0, 320, 568});
  platform::Screen::mainScreen().setScale(2);
  auto app = std::make_shared<MarkerSessionApp>();
  application.setDelegate(app);
  const auto folder = std::filesystem::temp_directory_path() / ("vurn-markers-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);

  platform::HeadlessRunner::Settings settings;
  auto script = platform::parseSessionScript("0.5 tap 306 66\n"  // the pin's head
                                             "1.5 snapshot callout_near_edge.png\n");
  ASSERT_TRUE(script.ok());
  settings.script = *script;
  settings.snapshotFolder = folder;
  platform::HeadlessRunner runner(settings);
  ASSERT_EQ(runner.run(), 0);

  // The bubble opened for the marker, and it and the marker are on screen with the margins
  // the map keeps free above and below.
  auto callout = GVCalloutView::defaultCalloutView();
  ASSERT_EQ(callout->user(), app->overlay->annotationViewSet().at(0).get());
  const platform::Rect bubble = callout->frame();
  EXPECT_GE(bubble.x(), 0);
  EXPECT_LE(bubble.maxX(), 320);
  EXPECT_GE(bubble.y(), 47 - 1);
  const platform::Rect marker = app->overlay->annotationViewSet()[0]->frame();
  EXPECT_NEAR(bubble.x() + callout->anchorPoint().x, marker.midX(), 0.5) << "the tip stays on the marker";
  EXPECT_LT(marker.midX(), kMarkerAt.x - 10) << "the map moved left";
  EXPECT_GT(marker.maxY(), kMarkerAt.y + 10) << "the map moved down";

  auto shot = platform::Image::fromFile(folder / "callout_near_edge.png");
  ASSERT_TRUE(shot);
  EXPECT_TRUE(ui_golden::matches(*shot, "callout_near_edge", {48, 0.005}, "markers"));
  // The whole picture allows for text and map edges; the selected marker under the tip must be
  // there as it was, so its own box is held to far less.
  EXPECT_LE(differingShareIn(*shot, "callout_near_edge", marker, 48), 0.02) << "the selected marker is drawn";

  callout->clear();
  app->overlay.reset();
  app->map.reset();
  app->window.reset();
  application.setDelegate(nullptr);
  application.resetForTesting();
  platform::Clock::setCurrent(nullptr);
  platform::GLContext::clearCurrent();
  std::filesystem::remove_all(folder);
}

}  // namespace
