#pragma once

// The loading scene shown while the first panorama is still on its way: a sphere textured with
// the 32 loading images of slots 13 to 44 and a tiled ground of slot 46 below it. Main thread.

#include "map/engine/cq_array.hpp"
#include "streetview/engine/overlay.hpp"

class ModelAdapter;
class Tile;

class LoadingGroundModel : public sv::OverlayItem {
 public:
  static constexpr int kSlot = 46;
  explicit LoadingGroundModel(World* world);
  void ApplyTexture();
  void Draw(void* frame) override;

 protected:
  ~LoadingGroundModel() override;

 private:
  float quadVertices_[12] = {};
  uint16_t quadIndices_[6] = {0, 1, 2, 3, 0, 2};
  float halfSize_ = 80.0f;
  float groundY_ = -12.5f;
};

class LoadingSphereModel : public sv::OverlayItem {
 public:
  static constexpr int kFirstSlot = 13;
  explicit LoadingSphereModel(World* world) : sv::OverlayItem(world) {}
  void SetModel(const ModelAdapter& adapter);
  void ApplyTextures();
  void Draw(void* frame) override;
  CQArray<Tile*>& Tiles() { return tiles_; }

 protected:
  ~LoadingSphereModel() override;

 private:
  CQArray<Tile*> tiles_;
};

class LoadingOverlay : public sv::Overlay {
 public:
  explicit LoadingOverlay(World* world);
  void SetModel(const ModelAdapter& adapter) { sphere_->SetModel(adapter); }
  void ApplyTextures();
  LoadingSphereModel* Sphere() const { return sphere_; }
  LoadingGroundModel* Ground() const { return ground_; }

 private:
  LoadingSphereModel* sphere_;
  LoadingGroundModel* ground_;
};
