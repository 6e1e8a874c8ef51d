// A scripted session, as the front ends replay them, on the map view in a window driven by a
// display link on the hand-driven clock: every gesture the map answers, each followed by a
// picture of the screen once the camera came to rest. The camera each gesture leaves is checked
// exactly; the pictures against golden images (at most 0.5 % of the pixels more than 12 levels
// apart in a channel: rasterisation differences at edges between drivers).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "core/coordinate_transformer.hpp"
#include "core/national_datum.hpp"
#include "map/engine/gl_map_world.hpp"
#include "map/view/gv_map_view.hpp"
#include "platform/foundation/display_link.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/text.hpp"
#include "platform/shell/script_player.hpp"
#include "platform/ui/screen.hpp"
#include "tests/map/view/sample_map_view.hpp"
#include "tests/map/view/world_frame_support.hpp"
#include "tests/platform/ui/ui_test_support.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kTolerance = 12;
constexpr double kShare = 0.005;

struct Camera {
  int level;
  float scale;
  int32_t x, y;
  float tilt, rotation;
};

class MapSessionTest : public SampleMapViewTest {
 protected:
  void SetUp() override {
    SampleMapViewTest::SetUp();
    if (IsSkipped()) return;
    window_ = makeWindow();
    map_ = openSampleMap(*window_);
    ASSERT_TRUE(map_);
    map_->setStatisticsCounter([this](std::string_view key) { keys_.emplace_back(key); });
    GVMapView* map = map_.get();
    // Labels hold the places they had in the frame before, so a picture depends on what every
    // frame of the gesture found ready: each frame waits for the textures thread to finish what
    // the frames before asked of it, as a quiet machine's thread would between two refreshes.
    link_ = platform::DisplayLink::create([this, map](platform::DisplayLink& link) {
      waitForTextures(std::chrono::steady_clock::now() + std::chrono::seconds(30));
      map->animationLoop(link.timestamp(), true);
    });
    link_->addToRunLoop(platform::RunLoop::main());
    folder_ = fs::temp_directory_path() / ("vurn_map_session_" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    if (link_) link_->invalidate();
    map_.reset();
    window_.reset();
    platform::GLContext::clearCurrent();
    if (!folder_.empty()) fs::remove_all(folder_);
    SampleMapViewTest::TearDown();
  }

  // Lets the textures thread finish every tile and label of the view, drawing as a display-link
  // frame would while the thread is idle (so that the frame's try of the engine data lock for
  // the buildings succeeds), until the thread made nothing new for the last frame drawn. The
  // clock stands still meanwhile.
  void completeFrame() {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < giveUp) {
      waitForTextures(giveUp);
      map_->setNeedsDisplayGL();
      map_->drawViewAnimated(false, true);
      waitForTextures(giveUp);
      if (!GLMapNeedsRedraw(map_->engine()) && GLMapRequestVisibleTiles(map_->engine()) == 1) return;
    }
    ADD_FAILURE() << "the textures thread did not finish the frame";
  }

  // Until the textures thread has nothing left to make, or `giveUp`.
  void waitForTextures(std::chrono::steady_clock::time_point giveUp) {
    GLMapTileManager& tiles = map_->engine()->tiles();
    while (tiles.hasTextureWork() && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  Camera camera() {
    GLMapWorld& world = *map_->engine();
    const _ZGMapPoint centre = world.center();
    return {map_->scale(), map_->getScale(), centre.x, centre.y, world.tilt(), world.rotation()};
  }
  bool counted(const std::string& key) const { return std::find(keys_.begin(), keys_.end(), key) != keys_.end(); }

  std::shared_ptr<platform::Window> window_;
  std::shared_ptr<GVMapView> map_;
  std::shared_ptr<platform::DisplayLink> link_;
  fs::path folder_;
  std::vector<std::string> keys_;
};

TEST_F(MapSessionTest, EveryGestureLeavesTheExpectedCamera) {
  auto script = platform::readSessionScript(std::string(VURN_SOURCE_DIR) + "/tests/fixtures/map/view/gestures.session");
  ASSERT_TRUE(script.ok()) << script.error().description;
  std::optional<platform::Point> pressedAt;
  auto presses = platform::NotificationCenter::defaultCenter().addObserver(
      kGVMapViewGestureDidBeginWithLongPressNotification,
      [&](const platform::Notification& n) { pressedAt = std::any_cast<platform::Point>(n.object); });

  const int32_t kStartX = tiletest::sampleCentre().x, kStartY = tiletest::sampleCentre().y;
  platform::ScriptPlayer player(*script, folder_, {});
  const double start = now();
  player.start();
  const struct {
    const char* picture;
    Camera camera;
    const char* key;  // counted by the gesture before the picture
  } checkpoints[] = {
      // The finger went 60 points right and 60 up, and the map with it: at level 15 a point
      // is 32 map units.
      {"pan", {15, 0.0625f, kStartX - 60 * 32, kStartY + 60 * 32, 0, 0}, "I_G_P_M"},
      // About the view's centre, so the centre stays. The scale is the product of one ratio of
      // finger distances a frame: twice the scale to within one unit in the last place.
      {"pinch", {16, 0x1.000002p-3f, kStartX - 60 * 32, kStartY + 60 * 32, 0, 0}, "I_G_P_I"},
      {"rotate", {16, 0x1.000002p-3f, kStartX - 60 * 32, kStartY + 60 * 32, 45, 30}, "I_G_R"},
      {"double-tap", {17, 0.25f, kStartX - 60 * 32, kStartY + 60 * 32, 45, 30}, "I_G_DTAP"},
      {"two-finger-tap", {16, 0.125f, kStartX - 60 * 32, kStartY + 60 * 32, 45, 30}, "I_G_2TAP"},
      {"long-press", {16, 0.125f, kStartX - 60 * 32, kStartY + 60 * 32, 45, 30}, nullptr},
  };
  size_t next = 0;
  for (const auto& action : *script) {
    if (action.kind != platform::ScriptAction::Kind::Snapshot) continue;
    ASSERT_LT(next, std::size(checkpoints));
    const auto& c = checkpoints[next++];
    SCOPED_TRACE(c.picture);
    // The rotation turns only a tilted map.
    if (std::string(c.picture) == "rotate") {
      platform::RunLoop::main().runFor(6.5 - (now() - start));
      map_->setSkew(true, false);
    }
    // The camera came to rest a second before the picture; the buildings grow meanwhile.
    platform::RunLoop::main().runFor(action.atSeconds - 1 - (now() - start));
    completeFrame();
    platform::RunLoop::main().runFor(0.95);
    completeFrame();
    const Camera at = camera();
    EXPECT_EQ(at.level, c.camera.level);
    EXPECT_EQ(at.scale, c.camera.scale);
    EXPECT_EQ(at.x, c.camera.x);
    EXPECT_EQ(at.y, c.camera.y);
    EXPECT_EQ(at.tilt, c.camera.tilt);
    EXPECT_EQ(at.rotation, c.camera.rotation);
    if (c.key) {
      EXPECT_TRUE(counted(c.key)) << c.key;
    }
    platform::RunLoop::main().runFor(0.1);
    const fs::path written = folder_ / (std::string(c.picture) + ".png");
    RgbaImage picture;
    ASSERT_TRUE(readPng(written.string(), picture)) << written;
    worldframe::expectMatchesGolden(picture, std::string("session_") + c.picture, kTolerance, kShare);
  }
  EXPECT_EQ(next, std::size(checkpoints));
  EXPECT_TRUE(player.isFinished());
  EXPECT_TRUE(player.failures().empty());
  ASSERT_TRUE(pressedAt);
  EXPECT_EQ(pressedAt->x, 80);
  EXPECT_EQ(pressedAt->y, 120);
}

// The map point of the sample city's fixed position, as the located main screen centres on it.
_ZGMapPoint locatedCentre() {
  const auto units = [](double degrees) { return static_cast<uint32_t>(degrees * kNationalDatumUnitsPerDegree); };
  uint32_t longitude = 0, latitude = 0;
  wgs84ToNationalDatum(1, units(117.27), units(31.86), 0, 0, 0, &longitude, &latitude);
  return CoordinateTransformer::coordinateToClientPoint(
      {longitude / kNationalDatumUnitsPerDegree, latitude / kNationalDatumUnitsPerDegree});
}

// What the labels of a settled view cover on the screen, in points: no two of those that face the
// viewer (places, signs) or lie level (road names across or down the screen) overlap, at every level the
// city shows its labels at, on a screen of scale 2; and the streets of the located main screen
// keep their names.
TEST_F(MapSessionTest, PlacedLabelsDoNotOverlapOnTheScreen) {
  const _ZGMapPoint city{tiletest::sampleCentre().x, tiletest::sampleCentre().y};
  const _ZGMapPoint located = locatedCentre();
  const struct {
    _ZGMapPoint centre;
    int level;
    std::vector<std::string> shown;
  } cases[] = {
      {city, 13, {}}, {city, 14, {}}, {city, 15, {}}, {city, 16, {}},
      {located, 16, {"舒城路", "双岗街", "徽州大道"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    map_->setCenterCoordinate(c.centre, c.level, false, true);
    platform::RunLoop::main().runFor(1);
    completeFrame();
    GLMapWorld& world = *map_->engine();
    ASSERT_EQ(map_->scale(), c.level);
    std::vector<std::pair<platform::Rect, std::string>> covered;
    std::vector<std::string> names;
    for (int32_t i = 0; i < std::min(world.labelCount(), 100); ++i) {
      const GLMapLabel& label = world.labels()[i];
      const std::string name = platform::fromUTF16(
          std::u16string_view(reinterpret_cast<const char16_t*>(label.name), static_cast<size_t>(label.nameLength)));
      if (label.texture) names.push_back(name);
      // A road name is drawn turned by its angle, half a turn more where it would read upside
      // down and three quarters more when vertical: those that end up level are checked too.
      const int angle = static_cast<int>(label.angle);
      const int turned = angle + (angle % 360 >= 120 && angle % 360 < 300 ? 180 : 0) + (label.vertical ? 270 : 0);
      const bool aligned = label.kind != 2 || turned % 360 == 0;
      if (!label.texture || !aligned) continue;
      float x = 0, y = 0;
      world.geometry().mapToScreen({label.x, label.y}, &x, &y);
      covered.push_back({platform::Rect(x - label.offsetX / 2.0, y - label.offsetY / 2.0, label.width / 2.0, label.height / 2.0),
                         name});
    }
    EXPECT_GT(covered.size(), 3u);
    for (size_t a = 0; a < covered.size(); ++a) {
      for (size_t b = a + 1; b < covered.size(); ++b) {
        const platform::Rect overlap = covered[a].first.intersection(covered[b].first);
        EXPECT_TRUE(overlap.isEmpty()) << covered[a].second << " and " << covered[b].second << " share "
                                       << overlap.width() << " x " << overlap.height() << " points";
      }
    }
    std::string all;
    for (const std::string& name : names) all += " " + name;
    for (const std::string& name : c.shown) {
      EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name << " missing; shown:" << all;
    }
  }
}

}  // namespace
