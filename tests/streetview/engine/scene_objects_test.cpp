/*
 * Exercises what is placed over or moves the street view: overlays and their tap routing, the drop
 * animation of an item, camera tweens, the tip panel and image decoding. Time is fed by hand, as a
 * clock value to StepAll or a fixed interval of 1/60 second to the tweens and the tip, so step
 * counts are exact and need no waiting. Overlays, completions and the decoder report into vectors
 * that a test compares or clears between stages. The image decoder is a global setting, which its
 * test puts back to null at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "streetview/engine/animation.hpp"
#include "streetview/engine/image_loading.hpp"
#include "streetview/engine/overlay_manager.hpp"
#include "streetview/engine/tip_model.hpp"
#include "streetview/engine/tweens.hpp"
#include "streetview/engine/world.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

// An item that records its clicks.
class ClickLog : public sv::OverlayItem {
 public:
  ClickLog(World* world, std::vector<std::string>* log, std::string name)
      : sv::OverlayItem(world), log_(log), name_(std::move(name)) {}
  void OnClick(float, float) override { log_->push_back("click " + name_); }

 private:
  // Borrowed from the test, which must keep the log alive for as long as the item can be clicked.
  std::vector<std::string>* log_;
  std::string name_;
};

// An overlay that answers taps inside its own rectangle and records what it was asked.
class RectOverlay : public sv::Overlay {
 public:
  RectOverlay(World* world, float left, float right, std::vector<std::string>* log, std::string name)
      : sv::Overlay(world), left_(left), right_(right), log_(log), name_(name), clicked_(world, log, name) {}
  void Draw(void*) override { log_->push_back("draw " + name_); }
  // The question is logged before the answer is known, so a miss shows up too. Both edges count as
  // inside and the y value is ignored.
  sv::OverlayItem* ItemAt(float x, float) override {
    log_->push_back("hit " + name_);
    return x >= left_ && x <= right_ ? &clicked_ : nullptr;
  }
  // Goes through ItemAt, so one press logs "press" and then "hit".
  int Press(float x, float y) override {
    log_->push_back("press " + name_);
    return ItemAt(x, y) ? 1 : 0;
  }

 private:
  float left_, right_;
  std::vector<std::string>* log_;
  std::string name_;
  ClickLog clicked_;
};

TEST(OverlayManagerTest, DrawsInOrderAndRoutesTapsToTheLaterOverlaysFirst) {
  World world(false, false);
  std::vector<std::string> log;
  // The two ranges overlap from 50 to 100: 75 lies in both, 10 in lower alone and 500 in neither.
  RectOverlay lower(&world, 0, 100, &log, "lower"), upper(&world, 50, 150, &log, "upper");
  sv::OverlayManager manager;
  manager.Add(&lower);
  manager.Add(&upper);
  manager.DrawAll(nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"draw lower", "draw upper"}));

  log.clear();
  EXPECT_EQ(manager.HitTest(75, 0), 1);  // both contain it: only the later one is asked
  EXPECT_EQ(log, (std::vector<std::string>{"hit upper", "click upper"}));
  log.clear();
  // The upper overlay is asked first and misses, so the tap falls through to the lower one.
  EXPECT_EQ(manager.HitTest(10, 0), 1);
  EXPECT_EQ(manager.HitTest(500, 0), 0);

  // Press first returns every item of every overlay to the normal state, even on a miss.
  auto* item = new sv::OverlayItem(&world);
  lower.AddItem(item);
  // Gives up the test's own reference. The overlay holds another, which is why the item can still
  // be read and changed below.
  item->Release();
  item->state = sv::OverlayItem::StatePressed;
  EXPECT_EQ(manager.Press(500, 0), 0);
  EXPECT_EQ(item->state, sv::OverlayItem::StateNormal);

  // An overlay added twice: Remove takes only the later entry.
  manager.Add(&lower);
  manager.Remove(&lower);
  ASSERT_EQ(manager.Count(), 2);
  EXPECT_EQ(manager.At(0), &lower);
  EXPECT_EQ(manager.At(1), &upper);
  // Neither null nor an overlay that was not added changes the list.
  manager.Remove(nullptr);
  RectOverlay stranger(&world, 0, 0, &log, "stranger");
  manager.Remove(&stranger);
  EXPECT_EQ(manager.Count(), 2);
  manager.Clear();
  EXPECT_EQ(manager.HitTest(75, 0), 0);
}

std::vector<int> completions;
// Packs both values into one number: finished 1 with argument 7 gives 107, finished 0 with
// argument 3 gives 3.
void recordCompletion(int finished, int argument) { completions.push_back(finished * 100 + argument); }

TEST(DropDownAnimationTest, FallsSquashesAndSettles) {
  World world(false, false);
  auto* item = new sv::OverlayItem(&world);
  // Construction already takes a reference to the item and lifts it to offset 600, before the
  // first step. The reference is given back when the animation ends, as the count of 1 at the end
  // shows.
  auto* drop = new sv::CDropDownAnimation(&world, item);
  EXPECT_EQ(item->References(), 2);
  EXPECT_EQ(item->dropOffset, 600.0f);
  completions.clear();
  drop->SetCompletion(recordCompletion, 7);
  sv::CSvAnimationManager& manager = world.GetAnimationManager();
  manager.Add(drop);

  int fallSteps = 0, squashSteps = 0, growSteps = 0;
  float lowest = 1;
  // The loop normally ends when the manager has dropped the finished animation. The limit of 1000
  // frames keeps one that does not end from hanging the test.
  for (int frame = 1; frame < 1000 && manager.Count() > 0; ++frame) {
    // Read before the step, because StepAll may move the item on to the next phase. A fall step
    // counts under the phase it began in, while squash and grow steps count just when the phase
    // stays the same.
    const int phase = item->dropPhase;
    // Cleared before the step, so a set flag afterwards must come from this step.
    world.SetNeedsRedraw(false);
    manager.StepAll(frame / 60.0);
    EXPECT_TRUE(world.NeedsRedraw());
    if (phase == 1) ++fallSteps;
    if (phase == 2 && item->dropPhase == 2) ++squashSteps;
    if (phase == 3 && item->dropPhase == 3) ++growSteps;
    lowest = std::min(lowest, item->heightScale);
  }
  EXPECT_EQ(fallSteps, 34);  // the 34th step takes the offset below 0, where it stops
  EXPECT_EQ(item->dropOffset, 0);
  EXPECT_NEAR(lowest, 0.825f, 1e-5);  // float steps overshoot 0.85 by one
  EXPECT_EQ(item->heightScale, 1.0f);
  EXPECT_GT(squashSteps, 0);
  EXPECT_GT(growSteps, 0);
  EXPECT_EQ(completions, std::vector<int>{107});  // finished, with its argument
  EXPECT_EQ(item->References(), 1);               // the animation let go of the item
  item->Release();
}

TEST(DropDownAnimationTest, ClearingStopsUnfinishedAndPutsTheItemInPlace) {
  World world(false, false);
  auto* item = new sv::OverlayItem(&world);
  auto* drop = new sv::CDropDownAnimation(&world, item);
  completions.clear();
  drop->SetCompletion(recordCompletion, 3);
  world.GetAnimationManager().Add(drop);
  world.GetAnimationManager().StepAll(1.0);
  EXPECT_LT(item->dropOffset, 600.0f);
  // One step has left the item in mid-fall. Clearing must report finished as 0, hence the plain 3,
  // and leave the item at rest at full height rather than where the step put it.
  world.GetAnimationManager().Clear();
  EXPECT_EQ(completions, std::vector<int>{3});
  EXPECT_EQ(item->dropOffset, 0);
  EXPECT_EQ(item->heightScale, 1.0f);
  item->Release();

  // A plain animation object lasts one step.
  auto* plain = new sv::CAnimationObject(&world, 5);
  world.GetAnimationManager().Add(plain);
  world.GetAnimationManager().StepAll(2.0);
  EXPECT_EQ(world.GetAnimationManager().Count(), 0);
}

TEST(TweenTest, FlingEasesOutOverSixHundredMilliseconds) {
  World world(false, false);
  Camera& camera = world.GetCamera();
  sv::FlingTweenParam yawOnly(&world, 70, 0, 60, 320, 480);
  // The expected speed is 100 * 60 / 320 = 18.75, with 100 in the place of the 70 passed in. The 0
  // for the other axis reads back as -1.
  EXPECT_FLOAT_EQ(yawOnly.YawSpeed(), 100 * 60.0f / 320);
  EXPECT_EQ(yawOnly.PitchSpeed(), -1);
  yawOnly.SetInterval(1.0 / 60);
  int moving = 0;
  int steps = 0;
  double lastYaw = camera.Yaw();
  // Step returns 0 while the tween runs, so the step that ends it is not counted: 35 steps reach
  // about 583 ms and the 36th reaches 600.
  while (yawOnly.Step() == 0) {
    ++steps;
    if (camera.Yaw() != lastYaw) ++moving;
    lastYaw = camera.Yaw();
    EXPECT_EQ(camera.Pitch(), 0);  // speed 0 on the other axis: untouched
  }
  EXPECT_EQ(steps, 35);  // finished on the 36th (t = 600 ms)
  EXPECT_EQ(moving, 35);
}

TEST(TweenTest, PitchTweenDurations) {
  World world(false, false);
  struct Case {
    float from, to;
    int duration;
  };
  // The size of the change does not settle the duration alone: 30 upwards takes 600 ms, 30
  // downwards 200.
  for (const Case& c : {Case{0, 5, 200}, Case{0, -30, 200}, Case{0, 30, 600}, Case{0, 10, 600}}) {
    sv::FlingTweenParam tween(&world, c.from, c.to);
    EXPECT_EQ(tween.Duration(), c.duration) << c.to;
    tween.SetInterval(1.0 / 60);
    while (tween.Step() == 0) {
    }
  }
  sv::FlingTweenParam tween(&world, 0, 5);
  tween.SetInterval(1.0 / 60);
  tween.Step();  // t = 16 ms of 200: quadratic out
  // Progress is 16 / 200 = 0.08, eased to 0.08 * 1.92 = 0.1536, which puts the pitch at 0.768 of
  // the 5 asked for.
  EXPECT_NEAR(world.GetCamera().Pitch(), 5 * (0.08 * (2 - 0.08)), 1e-5);
}

TEST(TIPModelTest, PanelGeometryAndTiming) {
  World world(false, false);
  TIPModel tip(&world);
  tip.Build();
  EXPECT_EQ(tip.VertexCount(), 5837);
  EXPECT_EQ(tip.IndexCount(), 31968);
  // A second call must leave the mesh as it is instead of adding the vertices again.
  tip.Build();  // once
  EXPECT_EQ(tip.VertexCount(), 5837);

  struct Case {
    int duration;
    int steps;  // steps before the end is reported
  };
  // With duration 0 the run lasts as long as the 1000 ms fade, 60 steps of 1/60 second. With 400
  // ms it lasts 24. The step that reports the end comes after these.
  for (const Case& c : {Case{0, 60}, Case{400, 24}}) {
    SCOPED_TRACE(c.duration);
    tip.SetDuration(c.duration);
    tip.SetInterval(1.0 / 60);
    // The same tip serves both cases, so setting a target must also restart a tip that has
    // finished, fade included.
    tip.SetTarget(100, 0, 0);
    int steps = 0;
    while (tip.Step() == 0) ++steps;
    EXPECT_EQ(steps, c.steps);
    EXPECT_NEAR(tip.Distance(), tip.TargetDistance(), 1e-3);
    // The fade always spans 1000 ms: it ends at 0.2, or stops early with the distance.
    const double expectedAlpha = c.duration == 0 ? 0.2 : 1 - 0.8 * std::pow(0.4, 4);
    // For 400 ms the remaining part of the fade curve is 0.4 to the fourth, 0.0256, so alpha stops
    // at 1 - 0.8 * 0.0256 = 0.97952.
    EXPECT_NEAR(tip.Alpha(), expectedAlpha, 1e-4);
  }
}

// The recording decoder stands in for the view's: it says what it was given.
std::vector<size_t> decoded;
uint8_t* recordingDecoder(const uint8_t*, size_t length, int* width, int* height) {
  decoded.push_back(length);
  *width = 2;
  *height = 1;
  // Eight bytes fit the reported 2 by 1 image at four bytes a pixel. They come from calloc because
  // the test releases the pixels with std::free.
  return static_cast<uint8_t*>(std::calloc(8, 1));
}
// Reports a width far larger than its eight bytes could hold, so the result has to be refused by
// its size, before the pixels are used.
uint8_t* hugeDecoder(const uint8_t*, size_t, int* width, int* height) {
  *width = 100000;
  *height = 1;
  return static_cast<uint8_t*>(std::calloc(8, 1));
}

TEST(ImageLoadingTest, OnlyPngAndJpgNamesAreDecoded) {
  testsupport::TemporaryFolder folder;
  SVSetImageDecoder(recordingDecoder);
  struct Case {
    const char* name;
    bool decodes;
  };
  // The match is case-sensitive and ".png" need not stand at the end, which is why "d.png.bak" is
  // decoded while "c.JPG" is not.
  const Case cases[] = {{"a.png", true},     {"b.jpg", true},  {"c.JPG", false},
                        {"d.png.bak", true}, {"e.jpeg", false}, {"f.txt", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (folder / c.name).string();
    // The stream is a temporary, closed at the end of this statement, so the five bytes are on
    // disk before the load.
    std::ofstream(path, std::ios::binary) << "bytes";
    decoded.clear();
    int width = 0, height = 0;
    uint8_t* pixels = LoadImageFile(path.c_str(), &width, &height);
    EXPECT_EQ(pixels != nullptr, c.decodes);
    if (c.decodes) {
      EXPECT_EQ(decoded, std::vector<size_t>{5});
      EXPECT_EQ(width, 2);
    }
    // Refused names leave a null pointer here, which free accepts.
    std::free(pixels);
  }
  int width = 0, height = 0;
  EXPECT_EQ(LoadImageFile((folder / "missing.png").c_str(), &width, &height), nullptr);
  // The recording decoder is still set, so the null result comes from the missing input and not
  // from a missing decoder.
  EXPECT_EQ(DecodeImage(nullptr, 0, &width, &height), nullptr);
  SVSetImageDecoder(hugeDecoder);
  const uint8_t bytes[] = {1};
  EXPECT_EQ(DecodeImage(bytes, 1, &width, &height), nullptr);  // beyond any texture
  SVSetImageDecoder(nullptr);
  EXPECT_EQ(DecodeImage(bytes, 1, &width, &height), nullptr);
}

}  // namespace
