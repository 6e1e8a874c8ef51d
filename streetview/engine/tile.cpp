/*
 * Builds the textured cells of a panorama level and swaps each from the shared thumbnail to its
 * own image. Bytes go through OnTileData, or are decoded by the caller and go through
 * ApplyDecoded; both end in UploadPixels, which makes the texture and calls SetOwnTexture to
 * switch the coordinates and give up the thumbnail. A failure before that switch leaves the
 * thumbnail on show.
 */
#include "streetview/engine/tile.hpp"

#include <cstdlib>

#include "platform/gl/gles.hpp"
#include "streetview/engine/image_loading.hpp"
#include "streetview/engine/model_adapter.hpp"
#include "streetview/engine/payload_records.hpp"
#include "streetview/engine/pic_file_mgr.hpp"
#include "streetview/engine/street_info.hpp"
#include "streetview/engine/sv_functions.hpp"
#include "streetview/engine/sv_string.hpp"
#include "streetview/engine/texture_mgr.hpp"
#include "streetview/engine/world.hpp"

Tile::Tile(World* world, const char* name, const float* vertices, int vertexFloatCount, const uint16_t* indices,
           int indexCount, const float* thumbTexCoords, const float* ownTexCoords, const double position[2],
           int level, int cubeFlag)
    : Object3D(world),
      column_(position[0]),
      row_(position[1]),
      ownTexCoords_(ownTexCoords),
      level_(level),
      cubeFlag_(cubeFlag) {
  SetVertices(vertices, vertexFloatCount);
  SetTriangleIndices(indices, indexCount);
  SetTexCoords(thumbTexCoords);
  SVCopyField(name_, name);
}

// The thumbnail's texture belongs to Thumbs: forget it rather than delete it.
Tile::~Tile() {
  if (usingThumbnail_) texture_ = -1;
  ownTexCoords_ = nullptr;
  thumbs_ = nullptr;
}

void Tile::UseThumbnail(Thumbs* thumbs) {
  usingThumbnail_ = 1;
  thumbs_ = thumbs;
  texture_ = thumbs ? thumbs->Texture() : -1;
}

int Tile::SetOwnTexture(int texture) {
  texture_ = texture;
  // Coordinates change with the texture, since the old ones pick out this tile's part of the
  // thumbnail.
  SetTexCoords(ownTexCoords_);
  usingThumbnail_ = 0;
  if (thumbs_) thumbs_->Release();
  return 1;
}

int Tile::LoadTexture(const uint8_t* data, int32_t length) {
  if (!data || length <= 0) return 0;
  int width = 0, height = 0;
  uint8_t* pixels = DecodeImage(data, static_cast<size_t>(length), &width, &height);
  if (!pixels) return 0;
  const int loaded = UploadPixels(pixels, width, height);
  std::free(pixels);
  return loaded;
}

int Tile::UploadPixels(const uint8_t* pixels, int width, int height) {
  if (!pixels) return 0;
  TextureMgr& textures = world_->GetTextureMgr();
  const int name = textures.Generate();
  const int uploaded = UploadTexture(name, const_cast<uint8_t*>(pixels), width, height, world_->EsFlag() ? 1 : 0, 0);
  // The new name is dropped before the tile has taken it, so the tile keeps the texture it had.
  if (!uploaded) {
    textures.Delete(name);
    return 0;
  }
  SetOwnTexture(name);
  const SVEventRecord event{3, 0};
  world_->PostTask(SVTaskEvent, &event, sizeof(event));
  return 1;
}

int Tile::ApplyDecoded(int failed, uint8_t* pixels, int width, int height) {
  // Null pixels fail in UploadPixels, so they need no test here. The caller still owns the pixels
  // and, unlike with OnTileData, has to save the bytes itself.
  if (failed || UploadPixels(pixels, width, height) != 1) {
    state_ = 0;
    world_->PostTask(SVTaskTileFailed);
    return 0;
  }
  world_->SetNeedsRedraw(true);
  return 1;
}

void Tile::OnTileData(int failed, const uint8_t* data, int32_t length, bool fromCache) {
  if (failed || LoadTexture(data, length) != 1) {
    state_ = 0;
    world_->PostTask(SVTaskTileFailed);
    return;
  }
  world_->SetNeedsRedraw(true);
  // Bytes from the cache are already there, and bytes that did not decode never get this far.
  if (!fromCache) SaveToDiskCache(data, length);
}

void Tile::SaveToDiskCache(const uint8_t* data, int32_t length) {
  world_->GetPicFileMgr().SaveTile(name_, cubeFlag_, level_, static_cast<int>(column_), static_cast<int>(row_), data,
                                   length);
}

void Tile::Draw(void* frame) {
  Camera::PushMatrix();
  // A thumbnail padded to powers of two fills only part of its texture. An image 300 wide in a
  // texture 512 wide gives 0.586, so coordinate 1 is scaled to the image's edge instead of the
  // padding's.
  const bool padded = usingThumbnail_ && thumbs_ && (thumbs_->UsedWidth() < 1 || thumbs_->UsedHeight() < 1);
  if (padded) {
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glScalef(thumbs_->UsedWidth(), thumbs_->UsedHeight(), 1);
    // Later transforms must go to the model-view matrix, not to this one.
    glMatrixMode(GL_MODELVIEW);
  }
  Object3D::Draw(frame);
  if (padded) {
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
  }
  Camera::PopMatrix();
}

void SVMakeTiles(World* world, const char* name, const ModelAdapter& adapter, int level, CQArray<Tile*>& out) {
  for (int i = 0; i < adapter.TileCount(); ++i) {
    double position[2];
    adapter.TilePosition(i, position);
    // Thumbnail coordinates differ by tile, while TileTexCoords() is one set for all, as each tile
    // shows a whole image of its own. The tile keeps that pointer, so the array must outlive it.
    out.SetAtGrow(out.size(), new Tile(world, name, adapter.TileVertices(i), adapter.VertexFloatCount(),
                                       adapter.TileIndices(i), adapter.IndexCount(), adapter.ThumbTexCoords(i),
                                       adapter.TileTexCoords(), position, level, adapter.IsCube()));
  }
}

TileListByLevel::TileListByLevel(World* world, const char* name, const ModelAdapter& adapter, int level)
    : sv::CSVObject(world), level_(level), cubeFlag_(adapter.IsCube()) {
  SVCopyField(name_, name);
  // Passes name_ rather than name, as it is terminated and never null.
  SVMakeTiles(world, name_, adapter, level, tiles_);
}

TileListByLevel::~TileListByLevel() { SVDeleteAll(tiles_); }

Thumbs::~Thumbs() {
  // Tiles still on the thumbnail hold just its name, so they must be done drawing by now.
  if (texture_ != -1 && world_) world_->GetTextureMgr().Delete(texture_);
}

void Thumbs::Load(const uint8_t* pixels, int32_t, int width, int height, int nonPowerOfTwo) {
  texture_ = world_->GetTextureMgr().Generate();
  UploadTexture(texture_, pixels, width, height, nonPowerOfTwo, 0);
  if (nonPowerOfTwo != 1 && width > 0 && height > 0) {
    usedWidth_ = static_cast<float>(width) / static_cast<float>(SVNextPowerOfTwo(static_cast<float>(width)));
    usedHeight_ = static_cast<float>(height) / static_cast<float>(SVNextPowerOfTwo(static_cast<float>(height)));
  }
}
