#pragma once

#include <cstdint>
#include <vector>

#include "streetview/engine/object3d.hpp"
#include "streetview/engine/sv_projection.hpp"

// The transition panel of a walk between panoramas: the last picture is captured into a
// texture, laid onto a box-shaped panel in front of the eye and moved towards the viewer while
// it fades. Built once per World; only the texture coordinates change per walk. Main thread.
class TIPModel : public Object3D {
 public:
  explicit TIPModel(World* world) : Object3D(world) {}
  ~TIPModel() override = default;

  // Makes the panel geometry from the camera's viewport, once.
  void Build();
  // Reads the whole viewport into a new texture (power-of-two sized), once until Hide.
  void Capture();
  void Hide();
  void SetTarget(float travel, float yaw, float pitch);
  void SetInterval(double seconds) { frameInterval_ = seconds; }
  void SetDuration(int32_t milliseconds) { duration_ = milliseconds; }
  // 1 when finished.
  int Step();
  void Draw(void* frame) override;

  bool IsShown() const { return shown_ != 0; }
  float Distance() const { return distance_; }
  float Alpha() const { return alpha_; }
  float Depth() const { return depth_; }
  float TargetDistance() const { return targetDistance_; }
  int VertexCount() const { return static_cast<int>(vertexArray_.size() / 3); }
  int IndexCount() const { return static_cast<int>(indexArray_.size()); }
  const std::vector<float>& TexCoordArray() const { return texCoordArray_; }

 private:
  void ComputeTexCoords();

  uint8_t shown_ = 0;
  int32_t frameCounter_ = 0;
  float targetDistance_ = 0;
  float pitch_ = 0;
  float yaw_ = 0;
  float depth_ = 0;
  float distance_ = 0;
  float alpha_ = 0;
  std::vector<float> vertexArray_;
  std::vector<uint16_t> indexArray_;
  std::vector<float> texCoordArray_;
  double frameInterval_ = 0;
  int32_t duration_ = 0;
  VertexList builder_;
};
