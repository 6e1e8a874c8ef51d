#pragma once

#include "streetview/engine/sv_object.hpp"

// Sets the fixed GL ES 1 state and the camera's perspective whenever the view's size is set.
// Main thread, with the engine's context current.
class ESRenderer : public sv::CSVObject {
 public:
  static constexpr float kNearPlane = 0.01f;
  static constexpr float kFarPlane = 1500.0f;

  explicit ESRenderer(World* world) : sv::CSVObject(world) {}
  void Setup(int x, int y, int width, int height);
};
