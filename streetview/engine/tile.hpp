#pragma once

// The drawable pieces of a panorama level: `Tile` (one cell of a model adapter's grid, shown
// with the thumbnail until its own image arrives), `TileListByLevel` (every tile of one level of
// one panorama) and `Thumbs` (the thumbnail texture the tiles borrow).
//
// Threads: tiles are drawn on the main thread under the World's drawLock; their data arrive on
// the view's request thread (network) or the main thread (disk cache, while drawing). Whatever
// a frame reads (the state, the texture and the thumbnail switch) changes only under drawLock:
// a network reply decodes outside it and takes it to apply the pixels (SVTilesReply).

#include <cstdint>

#include "map/engine/cq_array.hpp"
#include "streetview/engine/object3d.hpp"

class ModelAdapter;
class Thumbs;

class Tile : public Object3D {
 public:
  Tile(World* world, const char* name, const float* vertices, int vertexFloatCount, const uint16_t* indices,
       int indexCount, const float* thumbTexCoords, const float* ownTexCoords, const double position[2], int level,
       int cubeFlag);
  ~Tile() override;

  void UseThumbnail(Thumbs* thumbs);
  int SetOwnTexture(int texture);
  // Decodes the bytes and uploads them as the tile's own texture; 1 on success.
  int LoadTexture(const uint8_t* data, int32_t length);
  // Uploads decoded pixels as the tile's own texture (they stay the caller's); 1 on success.
  int UploadPixels(const uint8_t* pixels, int width, int height);
  // A failure (or bytes that do not decode) sends the tile back to "not requested" with task 13;
  // a success sets the redraw flag and, for network data, saves the bytes in the disk cache.
  // The caller holds drawLock.
  void OnTileData(int failed, const uint8_t* data, int32_t length, bool fromCache);
  // The same in two steps, for a reply off the main thread: the pixels decoded without the lock
  // (null when they did not decode), then applied under it; 1 when the tile took them.
  int ApplyDecoded(int failed, uint8_t* pixels, int width, int height);
  // Keeps the tile's bytes in the disk cache (no lock needed).
  void SaveToDiskCache(const uint8_t* data, int32_t length);

  void Draw(void* frame) override;

  uint8_t State() const { return state_; }
  void SetState(uint8_t state) { state_ = state; }
  bool UsingThumbnail() const { return usingThumbnail_ != 0; }
  double Column() const { return column_; }
  double Row() const { return row_; }
  int Level() const { return level_; }
  const char* Name() const { return name_; }

 private:
  char name_[256] = {};
  double column_;
  double row_;
  uint8_t state_ = 0;
  uint8_t usingThumbnail_ = 0;
  const float* ownTexCoords_;
  Thumbs* thumbs_ = nullptr;
  int level_;
  int cubeFlag_;
};

// Makes one tile per tile of the adapter, in index order (name may be null).
void SVMakeTiles(World* world, const char* name, const ModelAdapter& adapter, int level, CQArray<Tile*>& out);

class TileListByLevel : public sv::CSVObject {
 public:
  TileListByLevel(World* world, const char* name, const ModelAdapter& adapter, int level);
  ~TileListByLevel() override;

  void SetActive(int active) { active_ = active; }
  int IsActive() const { return active_; }
  int Level() const { return level_; }
  int IsCube() const { return cubeFlag_; }
  CQArray<Tile*>& Tiles() { return tiles_; }

 private:
  char name_[256] = {};
  CQArray<Tile*> tiles_;
  int active_ = 0;
  int level_;
  int cubeFlag_;
};

class Thumbs : public sv::CSVObject {
 public:
  Thumbs(World* world, int remaining) : sv::CSVObject(world), remaining_(remaining) {}
  ~Thumbs() override;

  // Generates a texture and uploads the pixels; the name is kept whatever the upload gave.
  void Load(const uint8_t* pixels, int32_t length, int width, int height, int nonPowerOfTwo);
  // The share of the texture the image fills: below 1 when it was padded to powers of two, so
  // that the tiles' thumbnail coordinates (0 to 1 over the image) are scaled to it.
  float UsedWidth() const { return usedWidth_; }
  float UsedHeight() const { return usedHeight_; }
  void Release() { --remaining_; }
  int Texture() const { return texture_; }
  bool HasTexture() const { return texture_ != -1; }
  int Remaining() const { return remaining_; }

 private:
  int remaining_;
  int texture_ = -1;
  float usedWidth_ = 1;
  float usedHeight_ = 1;
};
