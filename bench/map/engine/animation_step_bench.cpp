// Stepping the scene's running animations once a frame; the goal is 100 µs or less for 1,000.
#include <benchmark/benchmark.h>

#include <string_view>
#include <vector>

#include "map/engine/gl_map_animation_manager.hpp"

namespace {

// A marker-like object: a float angle and a position with its relative form.
class Marker : public GLMapKeyValueObject {
 public:
  void setValueForKey(std::string_view key, GLMapValue value) override {
    if (key == "rotate") {
      angle_ = value.floatValue();
    } else if (key == "center.xy") {
      x_ = value.first;
      y_ = value.second;
    } else if (key == "center.xy.by") {
      x_ += value.first;
      y_ += value.second;
    }
  }
  GLMapValue valueForKey(std::string_view key) const override {
    if (key == "rotate") return GLMapValue::ofFloat(angle_);
    if (key == "center.xy") return GLMapValue::ofPoint(x_, y_);
    return GLMapValue::none();
  }

 private:
  float angle_ = 0.0f;
  int32_t x_ = 220942888;
  int32_t y_ = 101639460;
};

constexpr int kAnimations = 1000;
constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr double kLongEnoughSeconds = 1.0e9;  // never ends within the benchmark

// One animation per marker: a turn (absolute float) or a glide (absolute point with an offset).
void BM_StepRunningAnimations(benchmark::State& state) {
  const bool glides = state.range(0) == 1;
  std::vector<GLMapRef<Marker>> markers;
  GLMapAnimationManager manager;
  for (int i = 0; i < kAnimations; ++i) {
    markers.push_back(GLMapMake<Marker>());
    manager.begin();
    manager.setDuration(kLongEnoughSeconds);
    manager.setCurve(i % 4);
    if (glides) {
      manager.setOrAnimate(markers.back().get(), "center.xy", GLMapValue::ofPoint(220942888 + i, 101639460 - i),
                           GLMapValue::ofPoint(256 * i, -256 * i));
    } else {
      manager.setOrAnimate(markers.back().get(), "rotate", GLMapValue::ofFloat(static_cast<float>(i % 360)),
                           GLMapValue::none());
    }
    manager.commit();
  }
  double time = 1.0;
  bool dirty = false;
  for (auto _ : state) {
    time += kFrameSeconds;
    dirty = false;
    manager.step(time, dirty);
    benchmark::DoNotOptimize(dirty);
  }
  if (manager.runningCount() != kAnimations) state.SkipWithError("animations ended during the run");
  state.SetItemsProcessed(state.iterations() * kAnimations);
}
BENCHMARK(BM_StepRunningAnimations)->Arg(0)->Arg(1)->ArgNames({"glides"})->Unit(benchmark::kMicrosecond);

}  // namespace
