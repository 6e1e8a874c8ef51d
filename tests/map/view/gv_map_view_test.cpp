// The map view on a real OpenGL ES 1.1 context (llvmpipe) over the sample city: its drawing loop
// and gates, the textures thread, hibernation, the archive and the camera operations.
#include "map/view/gv_map_view.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/coordinate_transformer.hpp"
#include "core/server_addresses.hpp"
#include "map/engine/gl_map_overlay_manager.hpp"
#include "map/engine/gl_map_tile_manager.hpp"
#include "map/engine/gl_map_world.hpp"
#include "map/engine/gl_route_overlay.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "tests/map/view/sample_map_view.hpp"
#include "tests/map/view/tile_test_support.hpp"

namespace {

class GVMapViewTest : public SampleMapViewTest {
 protected:
  void SetUp() override {
    SampleMapViewTest::SetUp();
    if (IsSkipped()) return;
    stopTracking_ = platform::NotificationCenter::defaultCenter().addObserver(
        kGVStopTrackingLocationNotification, [this](const platform::Notification&) { ++stopTrackingPosts_; });
  }
  // A map view on its own at level 15 over the sample city's centre.
  static std::shared_ptr<GVMapView> makeView() {
    auto view = makeSampleMap();
    if (view) centreOnSample(*view, 15);
    return view;
  }

  // Runs display-link calls with real time passing (the textures thread works on its own) until
  // a frame was drawn or `seconds` passed.
  bool drawWithin(GVMapView& view, double seconds, double& t) {
    const int before = view.framesDrawn();
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      t += 1.0 / 60;
      view.animationLoop(t, true);
      if (view.framesDrawn() > before) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  platform::ObserverToken stopTracking_;
  int stopTrackingPosts_ = 0;
};

TEST_F(GVMapViewTest, FirstViewIsTheDefaultAndASecondDoesNotReplaceIt) {
  ASSERT_EQ(GVMapView::defaultMapView(), nullptr);
  {
    auto first = makeView();
    ASSERT_TRUE(first);
    auto second = makeView();
    ASSERT_TRUE(second);
    EXPECT_EQ(GVMapView::defaultMapView(), first.get());
    second.reset();
    EXPECT_EQ(GVMapView::defaultMapView(), first.get());
  }
  EXPECT_EQ(GVMapView::defaultMapView(), nullptr);
}

TEST_F(GVMapViewTest, FramesAreDrawnOnlyAfterLayoutWithoutLockAndWithTheDrawFlag) {
  auto view = makeView();
  ASSERT_TRUE(view);
  view->lockEngine();  // no textures arrive to ask for frames of their own
  double t = now();
  view->animationLoop(t += 0.02, true);
  EXPECT_EQ(view->framesDrawn(), 0) << "no frame before layout";
  EXPECT_TRUE(view->texturesThreadRunning());

  view->layoutSubviews();
  view->animationLoop(t += 0.02, false);
  EXPECT_EQ(view->framesDrawn(), 0) << "draw flag NO";
  view->setLockDrawing(true);
  view->animationLoop(t += 0.02, true);
  EXPECT_EQ(view->framesDrawn(), 0) << "drawing lock";
  view->setLockDrawing(false);
  view->animationLoop(t += 0.02, true);
  EXPECT_EQ(view->framesDrawn(), 1);
  view->animationLoop(t += 0.02, true);
  EXPECT_EQ(view->framesDrawn(), 1) << "nothing changed, nothing drawn";
  view->setNeedsDisplayGL();
  view->animationLoop(t += 0.02, true);
  EXPECT_EQ(view->framesDrawn(), 2);
  EXPECT_EQ(view->drawableWidth(), 640);
  EXPECT_EQ(view->drawableHeight(), 1136);
  view->unlockEngine();
}

// Holding the engine data lock keeps the textures thread from rendering tiles, so the warm-up
// window holds frames back until it runs out; the frame it lets through is not animated.
TEST_F(GVMapViewTest, WarmUpWindowWaitsForTilesThenDrawsUnanimated) {
  auto view = makeView();
  ASSERT_TRUE(view);
  view->layoutSubviews();
  view->lockEngine();
  view->setFirstDrawing(true);
  const double start = now();
  view->animationLoop(start + 0.1, true);
  view->animationLoop(start + 1.4, true);
  EXPECT_EQ(view->framesDrawn(), 0);
  view->animationLoop(start + 1.6, true);
  EXPECT_EQ(view->framesDrawn(), 1);
  EXPECT_FALSE(view->lastFrameAnimated());
  EXPECT_FALSE(view->firstDrawing());
  view->unlockEngine();
}

TEST_F(GVMapViewTest, WarmUpWindowDrawsOnceTheTexturesThreadHasEveryTile) {
  auto view = makeView();
  ASSERT_TRUE(view);
  view->layoutSubviews();
  view->setFirstDrawing(true);
  // The media time stays inside the window; only the textures thread can open the gate.
  double t = now();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (view->framesDrawn() == 0 && std::chrono::steady_clock::now() < end) {
    view->animationLoop(t, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(view->framesDrawn(), 1);
  EXPECT_FALSE(view->lastFrameAnimated());
  EXPECT_EQ(GLMapRequestVisibleTiles(view->engine()), 1);
}

TEST_F(GVMapViewTest, SetFirstDrawingNoNeverHoldsTheFrame) {
  auto view = makeView();
  ASSERT_TRUE(view);
  view->layoutSubviews();
  view->lockEngine();
  view->setFirstDrawing(false);
  view->animationLoop(now() + 0.01, true);
  EXPECT_EQ(view->framesDrawn(), 1);
  EXPECT_TRUE(view->lastFrameAnimated());
  // Nor does a display-link time within 1.5 s of the clock's start.
  view->setNeedsDisplayGL();
  view->animationLoop(0.5, true);
  EXPECT_EQ(view->framesDrawn(), 2);
  view->unlockEngine();
}

TEST_F(GVMapViewTest, HibernationStopsTheTexturesThreadAndDrawingResumes) {
  auto view = makeView();
  ASSERT_TRUE(view);
  view->layoutSubviews();
  double t = now();
  ASSERT_TRUE(drawWithin(*view, 10, t));
  auto tileTextures = [&] {
    int count = 0;
    view->engine()->tiles().forEachTileTexture([&](const auto&) { ++count; });
    return count;
  };
  // The textures thread fills the view's tiles in its own time.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (GLMapRequestVisibleTiles(view->engine()) != 1 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GT(tileTextures(), 0);
  view->hibernate(true);
  EXPECT_TRUE(view->texturesThreadRunning()) << "a trim keeps the thread";
  view->hibernate(false);
  EXPECT_FALSE(view->texturesThreadRunning());
  EXPECT_EQ(view->drawableWidth(), 0) << "framebuffer freed";
  EXPECT_EQ(tileTextures(), 0) << "tile textures freed";
  view->hibernate(false);  // joins nothing the second time
  EXPECT_FALSE(view->texturesThreadRunning());

  // Returning: the display link restarts the thread; the next change draws again.
  view->setFirstDrawing(true);
  view->setNeedsDisplayGL();
  ASSERT_TRUE(drawWithin(*view, 30, t));
  EXPECT_TRUE(view->texturesThreadRunning());
  EXPECT_EQ(view->drawableWidth(), 640);

  view->backFromOtherOpenGLView();
  EXPECT_EQ(view->drawableWidth(), 0);
  view->setNeedsDisplayGL();
  ASSERT_TRUE(drawWithin(*view, 10, t));
  EXPECT_EQ(view->drawableWidth(), 640);
}

TEST_F(GVMapViewTest, ArchiveKeepsCentreAndLevelAndIgnoresOtherShapes) {
  auto view = makeView();
  ASSERT_TRUE(view);
  const auto centre = tiletest::sampleCentre();
  view->setCenterCoordinate(_ZGMapPoint{centre.x + 4000, centre.y - 4000}, 13, false, true);
  platform::Value archive = platform::Value::dictionary();
  view->saveToDictionary(archive);
  const platform::Value& saved = archive["MAP1"];
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved["scale"].asInt(), 13);

  auto other = makeView();
  ASSERT_TRUE(other);
  other->loadFromDictionary(archive);
  EXPECT_EQ(other->scale(), 13);
  EXPECT_NEAR(other->centerCoordinate().x, saved["pointX"].asInt(), 2);
  EXPECT_NEAR(other->centerCoordinate().y, saved["pointY"].asInt(), 2);

  const struct {
    const char* name;
    platform::Value map1;
  } ignored[] = {
      {"two keys", platform::Value::dictionary({{"pointX", 1}, {"pointY", 2}})},
      {"four keys", platform::Value::dictionary({{"pointX", 1}, {"pointY", 2}, {"scale", 5}, {"more", 1}})},
      {"not a dictionary", platform::Value(7)},
  };
  for (const auto& c : ignored) {
    auto fresh = makeView();
    ASSERT_TRUE(fresh);
    const int level = fresh->scale();
    const _ZGMapPoint before = fresh->centerCoordinate();
    fresh->loadFromDictionary(platform::Value::dictionary({{"MAP1", c.map1}}));
    EXPECT_EQ(fresh->scale(), level) << c.name;
    EXPECT_EQ(fresh->centerCoordinate().x, before.x) << c.name;
  }
}

TEST_F(GVMapViewTest, CentreAndLevelMovesPostStopTrackingUnlessAsked) {
  auto view = makeView();
  ASSERT_TRUE(view);
  const auto centre = tiletest::sampleCentre();
  const int before = stopTrackingPosts_;
  view->setCenterCoordinate(_ZGMapPoint{centre.x, centre.y}, 14, false, true);
  EXPECT_EQ(stopTrackingPosts_, before);
  view->setCenterCoordinate(_ZGMapPoint{centre.x, centre.y}, 16, false);
  EXPECT_EQ(stopTrackingPosts_, before + 1) << "posted even when not animated";
  EXPECT_EQ(view->scale(), 16);
  // A region fit without animation posts at once through its completion.
  view->setVisibleMapRect(GVRect{{centre.x - 20000, centre.y - 20000}, {40000, 40000}}, {}, false);
  EXPECT_EQ(stopTrackingPosts_, before + 2);
  const GVRect visible = view->visibleMapRect();
  EXPECT_LE(visible.origin.x, centre.x - 20000);
  EXPECT_GE(visible.origin.x + visible.size.width, centre.x + 20000);
}

// Stepping through a route's segments fits each one and ends following at once, while a plain
// animated fit ends it when it arrives.
TEST_F(GVMapViewTest, AFocusedRouteSegmentStopsTrackingAtOnce) {
  auto view = makeView();
  ASSERT_TRUE(view);
  const auto centre = tiletest::sampleCentre();
  const GVRect segment{{centre.x - 3000, centre.y - 2000}, {6000, 4000}};
  int before = stopTrackingPosts_;
  view->setVisibleMapRect(segment, true);
  EXPECT_EQ(stopTrackingPosts_, before) << "an animated fit posts when it arrives";
  for (int i = 0; i < 60; ++i) GLMapStepAnimations(view->engine(), now() + 10 + i / 60.0);
  EXPECT_EQ(stopTrackingPosts_, before + 1);

  before = stopTrackingPosts_;
  view->startFocusRouteSegmentAnimation(segment, {centre.x, centre.y}, true);
  EXPECT_EQ(stopTrackingPosts_, before + 1) << "posted at once";
  for (int i = 0; i < 60; ++i) GLMapStepAnimations(view->engine(), now() + 20 + i / 60.0);
  EXPECT_EQ(stopTrackingPosts_, before + 1) << "and not again at the end";
  // The segment lies between the bar at the top (132) and the buttons at the bottom (64).
  const platform::Point topLeft = view->geoToDev(_ZGMapPoint{segment.origin.x, segment.origin.y});
  const platform::Point bottomRight = view->geoToDev(
      _ZGMapPoint{segment.origin.x + segment.size.width, segment.origin.y + segment.size.height});
  EXPECT_GE(topLeft.y, 132 - 1);
  EXPECT_LE(bottomRight.y, 568 - 64 + 1);
  EXPECT_GE(topLeft.x, 20 - 1);
  EXPECT_LE(bottomRight.x, 320 - 20 + 1);
}

TEST_F(GVMapViewTest, ConversionsRoundTripThroughTheScreen) {
  auto view = makeView();
  ASSERT_TRUE(view);
  view->setFrame({0, 20, 320, 568});
  const platform::Point points[] = {{160, 284}, {0, 0}, {320, 568}, {37, 411}};
  for (const platform::Point& p : points) {
    const _ZGMapPoint geo = view->devToGeo(p);
    const platform::Point back = view->geoToDev(geo);
    EXPECT_NEAR(back.x, p.x, 0.5) << p.x << "," << p.y;
    EXPECT_NEAR(back.y, p.y + 20, 0.5) << "geoToDev adds the frame's origin";
  }
  const _ZGMapPoint centre = view->centerCoordinate();
  const _ZGMapPoint middle = view->devToGeo({160, 284});
  EXPECT_NEAR(middle.x, centre.x, 64);
  EXPECT_NEAR(middle.y, centre.y, 64);
  EXPECT_FALSE(view->currentCity().empty()) << "the sample city lies under the centre";

  // The screen's rectangle in degrees: west, north, east, south.
  double west = 0, north = 0, east = 0, south = 0;
  view->coordinateRectOfScreen(&west, &north, &east, &south);
  const _ZGLocationCoordinate2D topLeft = CoordinateTransformer::clientPointToCoordinate(view->devToGeo({0, 0}));
  const _ZGLocationCoordinate2D bottomRight =
      CoordinateTransformer::clientPointToCoordinate(view->devToGeo({320, 568}));
  EXPECT_NEAR(west, topLeft.longitude, 1e-5);
  EXPECT_NEAR(north, topLeft.latitude, 1e-5);
  EXPECT_NEAR(east, bottomRight.longitude, 1e-5);
  EXPECT_NEAR(south, bottomRight.latitude, 1e-5);
  EXPECT_LT(west, east);
  EXPECT_GT(north, south);
}

TEST_F(GVMapViewTest, ScrollRectToVisibleMovesByTheMissingPart) {
  auto view = makeView();
  ASSERT_TRUE(view);
  const struct {
    platform::Rect rect;
    platform::Point landsAt;  // where the rect's origin is on screen afterwards
    bool moves;
  } cases[] = {
      {{10, 10, 50, 50}, {10, 10}, false},        // inside: nothing
      {{-30, 100, 50, 50}, {0, 100}, true},       // off the left edge
      {{300, 540, 50, 50}, {270, 518}, true},     // off the right and bottom edges
      {{40, -20, 400, 50}, {0, 0}, true},         // wider than the view: origin to the corner
  };
  for (const auto& c : cases) {
    const auto sampleCentre = tiletest::sampleCentre();
    view->setCenterCoordinate(_ZGMapPoint{sampleCentre.x, sampleCentre.y}, 15, false, true);
    const _ZGMapPoint origin = view->devToGeo(c.rect.origin);
    const int before = stopTrackingPosts_;
    view->scrollRectToVisible(c.rect, false);
    EXPECT_EQ(stopTrackingPosts_ - before, c.moves ? 1 : 0) << c.rect.x();
    const platform::Point now = view->geoToDev(origin);
    EXPECT_NEAR(now.x, c.landsAt.x, 1) << c.rect.x();
    EXPECT_NEAR(now.y, c.landsAt.y, 1) << c.rect.x();
  }
}

TEST_F(GVMapViewTest, FitScaleAndZoomByDistance) {
  const struct {
    float value, fitted;
  } fits[] = {{1.0f, 0.5f}, {0.5f, 0.5f}, {0.3f, 0.25f}, {0.0001f, 0.00006103515625f}, {0.0f, 0.0000152587890625f}};
  for (const auto& f : fits) EXPECT_FLOAT_EQ(GVMapView::fitScale(f.value), f.fitted) << f.value;

  auto view = makeView();
  ASSERT_TRUE(view);
  view->setScale(14, false);
  const float s = view->getScale();
  view->zoomByDistance(80, s);
  EXPECT_FLOAT_EQ(view->getScale(), s / 2);
  view->zoomByDistance(-80, s);
  EXPECT_FLOAT_EQ(view->getScale(), s * 2);
  view->zoomByDistance(0, s / 8);
  EXPECT_FLOAT_EQ(view->getScale(), s * 2) << "distance 0 changes nothing";
}

// Guidance's route (group 13) goes plain when the traffic layer is off, in navigation mode only.
TEST_F(GVMapViewTest, TheNavigationRouteIsPlainWithoutTheTrafficLayer) {
  auto view = makeView();
  ASSERT_TRUE(view);
  const auto centre = tiletest::sampleCentre();
  const _ZGLocationCoordinate2D a = CoordinateTransformer::clientPointToCoordinate({centre.x, centre.y});
  const double points[] = {a.longitude, a.latitude, a.longitude + 0.01, a.latitude, a.longitude + 0.01, a.latitude + 0.01};
  OverlayLineInfo segment{};
  segment.startIndex = 0;
  segment.endIndex = 2;
  view->showRoute(points, 6, 1, &segment, 0, nullptr, 13);
  view->setSelectedRoute(0, 13);
  const auto plain = [&] { return view->engine()->overlays().lastGroup(13)->selectedRoute()->plainColour; };
  const struct {
    int mode;
    bool traffic, plain;
  } cases[] = {{1, false, false}, {3, false, true}, {3, true, false}, {1, false, false}};
  for (const auto& c : cases) {
    view->setMapMode(c.mode);
    view->setShowTraffic(c.traffic);
    view->setNavigationRouteColor();
    EXPECT_EQ(plain(), c.plain) << "mode " << c.mode << " traffic " << c.traffic;
  }
}

TEST_F(GVMapViewTest, ModesAndTrafficForwarding) {
  auto view = makeView();
  ASSERT_TRUE(view);
  view->setMapMode(3);
  view->setSateliteMode(false);
  EXPECT_EQ(GLMapGetMapMode(view->engine()), 3) << "leaving satellite mode keeps navigation mode";
  view->setSateliteMode(true);
  EXPECT_TRUE(view->sateliteMode());
  view->setSateliteMode(false);
  EXPECT_EQ(GLMapGetMapMode(view->engine()), 1);

  EXPECT_FALSE(view->isCityHasTrafficData(""));
  EXPECT_TRUE(view->isCityHasTrafficData(view->currentCity()));
  view->setShowTraffic(true);
  EXPECT_TRUE(view->showTraffic());
}

}  // namespace

namespace {

// The traffic loop started by the view feeds it from the local service, and ends with the view.
TEST_F(GVMapViewTest, TrafficLoopFeedsTheViewAndEndsWithIt) {
  platform::Clock::setCurrent(nullptr);  // the loop sleeps real seconds here
  tiletest::RunningService service;
  platform::Settings::shared().setOverrideForTesting(
      kRouteServiceServerSetting, platform::Value("http://127.0.0.1:" + std::to_string(service.port()) + "/"));
  auto view = makeView();
  ASSERT_TRUE(view);
  auto traffic = std::make_shared<TrafficDataManager>();
  view->startTrafficUpdates(traffic);
  view->setShowTraffic(true);
  traffic->setOn(true);
  platform::RunLoop::main().runUntil([&] { return traffic->lastTimestamp().has_value(); }, 30);
  EXPECT_TRUE(traffic->lastTimestamp()) << "a full reply reached the view";
  EXPECT_EQ(traffic->cityName(), view->currentCity());
  view.reset();
  EXPECT_TRUE(traffic->isFinished());
  platform::Settings::shared().setOverrideForTesting(kRouteServiceServerSetting, platform::Value());
}

}  // namespace

#include "platform/ui/application.hpp"
#include "tests/map/view/world_frame_support.hpp"

namespace {

// Draws the view until every tile of the view has its texture and nothing asks for a frame.
void drawUntilSettled(GVMapView& view) {
  double t = platform::Clock::current()->monotonicTime();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    t += 1.0 / 60;
    view.animationLoop(t, true);
    if (GLMapRequestVisibleTiles(view.engine()) == 1 && !GLMapNeedsRedraw(view.engine())) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the last labels
      if (!GLMapNeedsRedraw(view.engine())) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

RgbaImage pixelsOf(const platform::Image& image) {
  RgbaImage out;
  out.width = image.pixelWidth();
  out.height = image.pixelHeight();
  out.pixels.resize(size_t{4} * out.width * out.height);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const platform::Rgba8 p = image.pixelAt(x, y);
      uint8_t* o = out.pixels.data() + size_t{4} * (size_t(y) * out.width + x);
      o[0] = p.r, o[1] = p.g, o[2] = p.b, o[3] = p.a;
    }
  }
  return out;
}

TEST_F(GVMapViewTest, SnapshotsOfTheCentreAndAroundAPoint) {
  auto view = makeView();
  ASSERT_TRUE(view);
  view->layoutSubviews();
  drawUntilSettled(*view);

  // Larger than the view: cut to the viewport, the rest left clear.
  auto wide = view->snapshotCenterAtSize({400, 100});
  ASSERT_TRUE(wide);
  ASSERT_EQ(wide->pixelWidth(), 800);
  ASSERT_EQ(wide->pixelHeight(), 200);
  const RgbaImage widePixels = pixelsOf(*wide);
  auto at = [&](int x, int y) { return widePixels.pixels.data() + size_t{4} * (size_t(y) * 800 + x); };
  EXPECT_EQ(at(700, 100)[0] + at(700, 100)[1] + at(700, 100)[2], 0);
  EXPECT_GT(at(100, 100)[0], 100) << "the map's own pixels";

  // In the background there is no snapshot and the camera stays.
  const _ZGMapPoint centre = view->centerCoordinate();
  auto& application = platform::Application::sharedApplication();
  application.resetForTesting();
  EXPECT_EQ(view->snapshotAroundPoint(centre, 16, {160, 120}, true), nullptr);
  application.becomeActive();
  ASSERT_EQ(application.applicationState(), platform::ApplicationState::Active);

  // Around the centre at level 15 (its tiles are ready): the frame matches the golden, the
  // camera is put back.
  view->setScale(14, false);
  auto shot = view->snapshotAroundPoint(centre, 15, {160, 120}, true);
  ASSERT_TRUE(shot);
  EXPECT_EQ(view->scale(), 14);
  EXPECT_NEAR(view->centerCoordinate().x, centre.x, 4);
  EXPECT_NEAR(view->centerCoordinate().y, centre.y, 4);
  worldframe::expectMatchesGolden(pixelsOf(*shot), "map_view_snapshot_15", 12, 0.01);
  application.resetForTesting();
}

}  // namespace
