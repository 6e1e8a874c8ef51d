/*
 * Turns one panorama's levels, thumbnail and tiles into what a frame shows. The levels are created
 * first and the thumbnail second, because the arriving thumbnail is handed to the tiles of the
 * first level. From then on Draw culls tiles against the view frustum, draws those with a texture
 * and fills gaps in the top active level from disk or with one batched request. Replies come back
 * through free functions that carry a raw context pointer, checked against a locked set of live
 * footholds and batches. Decoding happens outside the World's drawLock, and the results are
 * applied under it.
 */
#include "streetview/engine/foothold.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include "map/engine/frustum.hpp"
#include "map/engine/matrix4.hpp"
#include "streetview/engine/foothold_mgr.hpp"
#include "streetview/engine/image_loading.hpp"
#include "streetview/engine/model_adapter.hpp"
#include "streetview/engine/network_mgr.hpp"
#include "streetview/engine/pic_file_mgr.hpp"
#include "streetview/engine/street_info.hpp"
#include "streetview/engine/tile.hpp"
#include "streetview/engine/tile_reply.hpp"
#include "streetview/engine/world.hpp"

namespace {

const char* mtypeOf(int32_t type) { return type == 1 ? "mobile-cube" : "mobile"; }

// The footholds and tile batches that replies may still name. A reply that comes back after
// its foothold left the cache (a request the view could not cancel in time) finds its context
// gone and is dropped instead of touching freed memory.
std::mutex liveContextsLock;
// Allocated once and not destroyed at exit, so a reply during shutdown still finds a valid set.
// Hold liveContextsLock around each use.
std::set<const void*>& liveContexts() {
  static auto* contexts = new std::set<const void*>;
  return *contexts;
}
void addLive(const void* context) {
  std::lock_guard lock(liveContextsLock);
  liveContexts().insert(context);
}
void removeLive(const void* context) {
  std::lock_guard lock(liveContextsLock);
  liveContexts().erase(context);
}

}  // namespace

bool SVIsLiveReplyContext(const void* context) {
  std::lock_guard lock(liveContextsLock);
  return liveContexts().count(context) != 0;
}

Foothold::Foothold(World* world) : sv::CSVObject(world), info_(new StreetInfo) { addLive(this); }

// The contexts leave the live set before the memory is freed, so a reply that arrives afterwards
// is dropped by the check in the reply functions.
Foothold::~Foothold() {
  removeLive(this);
  for (int32_t i = 0; i < batches_.size(); ++i) removeLive(batches_[i]);
  delete info_;
  delete thumbs_;
  SVDeleteAll(levels_);
  SVDeleteAll(batches_);
}

// Takes ownership of info and frees the previous one. Passing the object already held changes
// nothing; without that test it would be deleted and then kept.
void Foothold::SetInfo(StreetInfo* info) {
  if (info == info_) return;
  delete info_;
  info_ = info;
}

void Foothold::CreateLevels(ModelAdapter* const* models, int count) {
  for (int i = 0; i < count; ++i) {
    if (!models[i]) continue;
    // A null model is skipped, but the level still gets its index i from the models array, so
    // position in levels_ and Level() can differ.
    levels_.SetAtGrow(levels_.size(), new TileListByLevel(world_, info_->svid, *models[i], i));
  }
  ActivateLevels(0);
}

void Foothold::CreateThumbs(int count) {
  delete thumbs_;
  thumbs_ = new Thumbs(world_, count);
  ActivateLevels(0);
  // With the picture on disk, OnThumb runs inside this call and may make this foothold the current
  // one, so the levels and thumbs_ must exist by now.
  LoadThumb();
}

// Activates the levels in list order up to and including the one numbered index, and switches off
// those after it. With levels 0 and 1, index 0 gives on, off and index 1 gives on, on. An index
// that no level has leaves them all on.
void Foothold::ActivateLevels(int index) {
  bool reached = false;
  for (int32_t i = 0; i < levels_.size(); ++i) {
    levels_[i]->SetActive(reached ? 0 : 1);
    if (levels_[i]->Level() == index) reached = true;
  }
}

bool Foothold::IsTopActiveLevel(const TileListByLevel* level) const {
  const TileListByLevel* top = nullptr;
  for (int32_t i = 0; i < levels_.size(); ++i) {
    if (levels_[i]->IsActive()) top = levels_[i];
  }
  return top == level;
}

void Foothold::LoadThumb() {
  const std::vector<uint8_t> bytes = world_->GetPicFileMgr().ReadThumb(info_->svid, type_);
  if (!bytes.empty()) {
    OnThumb(0, bytes.data(), static_cast<int32_t>(bytes.size()), true);
    return;
  }
  world_->GetNetworkMgr().RequestThumb(info_->svid, mtypeOf(type_), 0, SVThumbReply, this);
}

void Foothold::OnThumb(int32_t status, const uint8_t* data, int32_t length, bool fromCache) {
  // Statuses other than success and failure end here without a task being posted.
  if (status != SVReplySuccess && status != SVReplyFailure) return;
  if (status == SVReplyFailure || levels_.size() == 0 || levels_[0]->Tiles().size() == 0) {
    world_->PostTask(SVTaskRequestFailed);
    return;
  }
  int width = 0, height = 0;
  uint8_t* pixels = data && length > 0 ? DecodeImage(data, static_cast<size_t>(length), &width, &height) : nullptr;
  if (!pixels || !thumbs_) {
    std::free(pixels);
    world_->PostTask(SVTaskDataFailed);
    return;
  }
  FootholdMgr& manager = world_->GetFootholdMgr();
  {
    // The upload and the tiles' switch to the thumbnail under the lock a frame draws under.
    std::lock_guard lock(world_->DrawLock());
    thumbs_->Load(pixels, width * height * 4, width, height, manager.EsFlag());
    CQArray<Tile*>& tiles = levels_[0]->Tiles();
    for (int32_t i = 0; i < tiles.size(); ++i) tiles[i]->UseThumbnail(thumbs_);
    manager.SetCurrent(this);
    manager.ApplyBestView();
    world_->SendTitle(this);
    world_->SetLoaded(true);
  }
  std::free(pixels);
  world_->SetNeedsRedraw(true);
  // Bytes that came from the disk are not written back to it.
  if (!fromCache) world_->GetPicFileMgr().SaveThumb(info_->svid, type_, data, length);
  const SVEventRecord event{2, 0};
  world_->PostTask(SVTaskEvent, &event, sizeof(event));
}

bool Foothold::HasThumb() const { return thumbs_ && thumbs_->HasTexture(); }

void Foothold::Refresh() {
  if (!HasThumb()) {
    LoadThumb();
  } else {
    world_->SetNeedsRedraw(true);
  }
}

const char* Foothold::RoadName() const {
  const Road* road = info_ ? info_->CurrentRoad() : nullptr;
  return road ? road->name : nullptr;
}

void Foothold::Draw(void* frame) {
  if (levels_.size() == 0 || !levels_[0]) return;
  // This turn must come before the matrices are read, so that the frustum planes lie in the same
  // space as the tile vertices. A dir of 90 turns by 270 degrees.
  if (info_) Camera::Rotate(360.0 - info_->dir, 0, 1, 0);
  float projection[16], modelView[16], combined[16], planes[6][4];
  Camera::GetProjectionMatrix(projection);
  Camera::GetModelViewMatrix(modelView);
  Matrix4Multiply(projection, modelView, combined);
  FrustumExtractPlanes(combined, planes);

  const bool idle = world_->State() == 0;
  PicFileMgr& files = world_->GetPicFileMgr();
  for (int32_t li = 0; li < levels_.size(); ++li) {
    TileListByLevel* level = levels_[li];
    if (!level->IsActive()) continue;
    const bool top = IsTopActiveLevel(level);
    std::string batchText;
    CQArray<Tile*>* batch = nullptr;
    CQArray<Tile*>& tiles = level->Tiles();
    for (int32_t i = 0; i < tiles.size(); ++i) {
      Tile* tile = tiles[i];
      if (!tile->HasTexture() && level->Level() == 0) continue;
      if (FrustumTestPoints(planes, tile->Vertices(), tile->VertexFloatCount()) == 0) continue;
      // State 1 marks a tile that was already loaded from disk or asked for, which keeps later
      // frames from asking again. Lower levels, and frames where the World's state is not 0, draw
      // what they have and load nothing.
      if (tile->State() == 1 || !top || !idle) {
        if (tile->HasTexture()) tile->Draw(frame);
        continue;
      }
      const int column = static_cast<int>(tile->Column());
      const int row = static_cast<int>(tile->Row());
      const std::vector<uint8_t> bytes = files.ReadTile(info_->svid, type_, tile->Level(), column, row);
      if (!bytes.empty()) {
        tile->OnTileData(0, bytes.data(), static_cast<int32_t>(bytes.size()), true);
        tile->SetState(1);
        if (tile->HasTexture()) tile->Draw(frame);
        continue;
      }
      // The batch is full. The tile's state stays unchanged, so a later frame can ask for it.
      if (batch && batch->size() >= kMaxTilesPerRequest) {
        if (tile->HasTexture()) tile->Draw(frame);
        continue;
      }
      if (!batch) {
        batch = new CQArray<Tile*>;
        // Registered before the request goes out, since the reply is accepted only for a live
        // context. The foothold owns the batch until it is destroyed.
        addLive(batch);
        batches_.SetAtGrow(batches_.size(), batch);
      }
      char key[40];
      // Three 32-bit numbers of up to 10 digits, two underscores, the comma and the terminator
      // need 34 characters, which fit in 40.
      std::snprintf(key, sizeof(key), "%u_%u_%u,", static_cast<unsigned>(tile->Level()), static_cast<unsigned>(column),
                    static_cast<unsigned>(row));
      batchText += key;
      tile->SetState(1);
      batch->SetAtGrow(batch->size(), tile);
      if (tile->HasTexture()) tile->Draw(frame);
    }
    if (!batchText.empty()) {
      // Drops the comma after the last key, giving for example "1_3_0,1_4_0".
      batchText.pop_back();
      if (info_) world_->GetNetworkMgr().RequestTiles(info_->svid, mtypeOf(type_), batchText.c_str(), SVTilesReply, batch);
    }
  }
}

void SVThumbReply(void* context, int32_t status, const uint8_t* data, int32_t length) {
  if (context && SVIsLiveReplyContext(context)) static_cast<Foothold*>(context)->OnThumb(status, data, length, false);
}

void SVTilesReply(void* context, int32_t status, const uint8_t* data, int32_t length) {
  auto* batch = static_cast<CQArray<Tile*>*>(context);
  if (!batch || !SVIsLiveReplyContext(batch)) return;
  // The slices are matched to tiles by position, so the batch must keep the order in which its
  // keys were written into the request.
  const std::vector<SVTileSlice> slices = SVSplitTileReply(data, length, batch->size());
  World* world = batch->size() > 0 ? (*batch)[0]->GetWorld() : nullptr;
  for (int32_t i = 0; i < batch->size(); ++i) {
    const SVTileSlice& slice = slices[static_cast<size_t>(i)];
    Tile* tile = (*batch)[i];
    // Decoded here, off the main thread; applied under the lock the frame draws under.
    int width = 0, height = 0;
    uint8_t* pixels = status == 0 && slice.data && slice.length > 0
                          ? DecodeImage(slice.data, static_cast<size_t>(slice.length), &width, &height)
                          : nullptr;
    int applied = 0;
    {
      // Taken per tile and not around the loop, so a frame can be drawn between two tiles.
      std::lock_guard lock(world->DrawLock());
      applied = tile->ApplyDecoded(status, pixels, width, height);
    }
    std::free(pixels);
    if (applied) tile->SaveToDiskCache(slice.data, slice.length);
  }
  // Emptied but not freed: batches_ still owns the list, and a second reply with this context
  // would find no tiles to touch.
  batch->SetSize(0);
  if (world) {
    const SVEventRecord event{3, 0};
    world->PostTask(SVTaskEvent, &event, sizeof(event));
  }
}
