/*
 * Draws a textured sphere of tiles and a flat ground of repeated quads from images held in
 * TextureMgr slots. SetModel has to build the tiles before ApplyTextures can give them anything,
 * and ApplyTextures has to run again as slots fill, since it takes only what is there at the time.
 * Both models empty their slots when destroyed.
 */
#include "streetview/engine/loading_overlay.hpp"

#include "map/engine/frustum.hpp"
#include "map/engine/matrix4.hpp"
#include "streetview/engine/model_adapter.hpp"
#include "streetview/engine/street_info.hpp"
#include "streetview/engine/texture_mgr.hpp"
#include "streetview/engine/tile.hpp"
#include "streetview/engine/world.hpp"

namespace {
constexpr float kGroundTexCoords[8] = {0, 0, 0, 1, 1, 1, 1, 0};
}

LoadingGroundModel::LoadingGroundModel(World* world) : sv::OverlayItem(world) {
  SetVertices(quadVertices_, 12);
  SetTriangleIndices(quadIndices_, 6);
  SetTexCoords(kGroundTexCoords);
}

LoadingGroundModel::~LoadingGroundModel() {
  if (world_) world_->GetTextureMgr().SetSlot(kSlot, -1, 0, 0);
}

void LoadingGroundModel::ApplyTexture() {
  const int texture = world_->GetTextureMgr().SlotTexture(kSlot);
  if (texture != -1) SetTexture(texture);
}

void LoadingGroundModel::Draw(void* frame) {
  Camera::PushMatrix();
  // With halfSize_ 80 a cell is 80 / 4 * 2 = 40 wide, so the 16 cells run from 80 down to -80 on
  // both axes, each showing the whole image.
  const float f = halfSize_ / 4 * 2;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const float x0 = halfSize_ - f * static_cast<float>(j), x1 = halfSize_ - f * static_cast<float>(j + 1);
      const float z0 = halfSize_ - f * static_cast<float>(i), z1 = halfSize_ - f * static_cast<float>(i + 1);
      const float v[12] = {x0, groundY_, z0, x0, groundY_, z1, x1, groundY_, z1, x1, groundY_, z0};
      for (int k = 0; k < 12; ++k) quadVertices_[k] = v[k];
      Object3D::Draw(frame);
    }
  }
  Camera::PopMatrix();
}

LoadingSphereModel::~LoadingSphereModel() {
  // The count comes from tiles_, so the slots are cleared before SVDeleteAll.
  for (int32_t i = 0; i < tiles_.size(); ++i) {
    if (world_) world_->GetTextureMgr().SetSlot(kFirstSlot + i, -1, 0, 0);
  }
  SVDeleteAll(tiles_);
}

void LoadingSphereModel::SetModel(const ModelAdapter& adapter) { SVMakeTiles(world_, nullptr, adapter, adapter.Level(), tiles_); }

void LoadingSphereModel::ApplyTextures() {
  TextureMgr& textures = world_->GetTextureMgr();
  // Until slot 13 is filled no tile is touched; after that its image stands in for missing ones,
  // so tile 5 takes slot 18 or, while that is empty, slot 13.
  const int first = textures.SlotTexture(kFirstSlot);
  if (first == -1) return;
  for (int32_t i = 0; i < tiles_.size(); ++i) {
    const int own = textures.SlotTexture(kFirstSlot + i);
    tiles_[i]->SetOwnTexture(own != -1 ? own : first);
  }
}

void LoadingSphereModel::Draw(void* frame) {
  if (tiles_.size() == 0) return;
  float projection[16], modelView[16], combined[16], planes[6][4];
  Camera::GetModelViewMatrix(modelView);
  Camera::GetProjectionMatrix(projection);
  // The planes come from projection times model-view, so tile vertices can be tested as stored,
  // without transforming them.
  Matrix4Multiply(projection, modelView, combined);
  FrustumExtractPlanes(combined, planes);
  for (int32_t i = 0; i < tiles_.size(); ++i) {
    Tile* tile = tiles_[i];
    if (tile->HasTexture() && FrustumTestPoints(planes, tile->Vertices(), tile->VertexFloatCount()) == 1) {
      tile->Draw(frame);
    }
  }
}

LoadingOverlay::LoadingOverlay(World* world)
    : sv::Overlay(world), sphere_(new LoadingSphereModel(world)), ground_(new LoadingGroundModel(world)) {
  Add(sphere_);
  Add(ground_);
}

void LoadingOverlay::ApplyTextures() {
  sphere_->ApplyTextures();
  ground_->ApplyTexture();
}
