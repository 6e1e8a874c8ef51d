#pragma once
// The growth of 3-D buildings from frame to frame: a building seen in the last frame grows by a
// tenth a frame up to full height; one that was not (new, or back in view) starts from 0.
// Pure bookkeeping, without GL. Main thread only.
#include <cstdint>
#include <utility>
#include <vector>

class GLMapBuildingGrowth {
 public:
  static constexpr int kMaxBuildings = 5000;
  static constexpr float kStep = 0.1f;

  // This frame's growth of a building, recorded for the next frame.
  float grow(uint32_t id);
  // This frame's list, sorted, becomes the last frame's.
  void endFrame();
  void clear() {
    previous_.clear();
    current_.clear();
  }

  // A building's height in frame units: growth × height (1/43200 degree) × tile size × 2^level ÷
  // 360 ÷ 12 ÷ 3600.
  static float frameHeight(float growth, int32_t height, int32_t tileSize, int32_t level);

 private:
  std::vector<std::pair<uint32_t, float>> previous_;
  std::vector<std::pair<uint32_t, float>> current_;
};
