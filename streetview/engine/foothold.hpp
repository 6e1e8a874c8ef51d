#pragma once

// One panorama position: its street information, its model levels with their tiles, and the
// thumbnail shown until the tiles arrive. Each frame it picks the visible, missing tiles of the
// top active level, takes them from the disk cache or asks for them in one "multile" request.
//
// Threads: Draw runs on the main thread under the World's drawLock; OnThumb and SVTilesReply run
// on the view's request thread (network) or the main thread (disk cache) and take drawLock
// around the change of the current foothold.

#include <cstdint>

#include "map/engine/cq_array.hpp"
#include "streetview/engine/sv_object.hpp"

class ModelAdapter;
class StreetInfo;
class Thumbs;
class Tile;
class TileListByLevel;

class Foothold : public sv::CSVObject {
 public:
  // Keys per tile request: the request URL is cut at 255 characters, so a batch stays well
  // within it; tiles beyond it wait for a later frame.
  static constexpr int kMaxTilesPerRequest = 16;

  explicit Foothold(World* world);
  ~Foothold() override;

  StreetInfo* Info() const { return info_; }
  void SetInfo(StreetInfo* info);
  void SetType(int32_t type) { type_ = type; }
  int32_t Type() const { return type_; }
  void CreateLevels(ModelAdapter* const* models, int count);
  void CreateThumbs(int count);
  void ActivateLevels(int index);
  bool IsTopActiveLevel(const TileListByLevel* level) const;
  void LoadThumb();
  void OnThumb(int32_t status, const uint8_t* data, int32_t length, bool fromCache);
  bool HasThumb() const;
  void Refresh();
  const char* RoadName() const;
  void Draw(void* frame);

  int32_t LevelCount() const { return levels_.size(); }
  TileListByLevel* Level(int32_t index) const { return levels_[index]; }
  Thumbs* GetThumbs() const { return thumbs_; }
  int32_t BatchCount() const { return batches_.size(); }

 private:
  StreetInfo* info_;
  Thumbs* thumbs_ = nullptr;
  CQArray<TileListByLevel*> levels_;
  CQArray<CQArray<Tile*>*> batches_;
  int32_t type_ = 1;
};

// Reply functions of the thumbnail (context: the foothold) and tile (context: the batch list)
// requests.
void SVThumbReply(void* context, int32_t status, const uint8_t* data, int32_t length);
void SVTilesReply(void* context, int32_t status, const uint8_t* data, int32_t length);
// Whether a reply's context is a foothold or tile batch that still exists.
bool SVIsLiveReplyContext(const void* context);
