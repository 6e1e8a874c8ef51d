/*
 * Carries building growth from frame to frame: grow looks an id up in the last frame's list and
 * notes the new value, and endFrame must follow the frame's last grow to make the noted values
 * that list.
 */
#include "map/engine/gl_map_world_buildings.hpp"

#include <algorithm>
#include <cmath>

float GLMapBuildingGrowth::grow(uint32_t id) {
  // Needs previous_ sorted by id; the comparison ignores the −1.
  const auto found = std::lower_bound(previous_.begin(), previous_.end(), std::make_pair(id, -1.0f),
                                      [](const auto& a, const auto& b) { return a.first < b.first; });
  float growth = 0.0f;
  if (found != previous_.end() && found->first == id) growth = std::min(1.0f, found->second + kStep);
  current_.emplace_back(id, growth);
  return growth;
}

void GLMapBuildingGrowth::endFrame() {
  std::sort(current_.begin(), current_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  previous_.swap(current_);
  current_.clear();
}

float GLMapBuildingGrowth::frameHeight(float growth, int32_t height, int32_t tileSize, int32_t level) {
  return static_cast<float>(growth * static_cast<double>(height) * tileSize * std::ldexp(1.0, level) / 360.0 /
                            12.0 / 3600.0);
}
