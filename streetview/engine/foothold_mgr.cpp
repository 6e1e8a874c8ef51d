/*
 * Moves the viewer between panoramas and keeps a small cache of them, newest last. Start either
 * brings a cached foothold back at once or gets its street information from disk or network, after
 * which OnStreetInfo builds the foothold, puts it in the cache and rebuilds the overlays. The new
 * foothold becomes current when its thumbnail is loaded, so the previous panorama can stay on
 * screen until then. Overlays and label records point into a foothold's information, so they are
 * replaced before it is freed or matched against the cache before use. Changes to the cache and
 * overlays during loading happen under the World's drawLock.
 */
#include "streetview/engine/foothold_mgr.hpp"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "streetview/engine/arrow_overlay.hpp"
#include "streetview/engine/foothold.hpp"
#include "streetview/engine/model_adapter.hpp"
#include "streetview/engine/network_mgr.hpp"
#include "streetview/engine/notification_center.hpp"
#include "streetview/engine/overlay_manager.hpp"
#include "streetview/engine/pic_file_mgr.hpp"
#include "streetview/engine/poi_overlay.hpp"
#include "streetview/engine/road_overlay.hpp"
#include "streetview/engine/street_info.hpp"
#include "streetview/engine/street_info_parser.hpp"
#include "streetview/engine/sv_map_plane.hpp"
#include "streetview/engine/sv_string.hpp"
#include "streetview/engine/texture_mgr.hpp"
#include "streetview/engine/tile.hpp"
#include "streetview/engine/world.hpp"

namespace {

void postEvent(World* world, int32_t event, int32_t value = 0) {
  const SVEventRecord record{event, value};
  world->PostTask(SVTaskEvent, &record, sizeof(record));
}

void postLabelRequest(World* world, const char* text, StreetInfo* info, void* item, int32_t kind, const char* icon) {
  SVLabelTextureRecord record;
  record.text = text;
  record.textLength = static_cast<int32_t>(std::strlen(text));
  record.info = info;
  record.item = item;
  record.kind = kind;
  record.icon = icon;
  world->PostTask(SVTaskLabelBitmap, &record, sizeof(record));
}

}  // namespace

// Reads "rows*columns": "4*8" gives 4 rows and 8 columns. Without a star both outputs keep their
// values, which lets GetModel pass its defaults in.
bool SVParseGrid(const char* text, int* rows, int* columns) {
  const char* star = std::strchr(text, '*');
  if (!star) return false;
  *rows = std::atoi(text);
  *columns = std::atoi(star + 1);
  return true;
}

FootholdMgr::FootholdMgr(World* world, int esFlag) : sv::CSVObject(world), esFlag_(esFlag) {
  (void)world_->GetNotificationCenter().AddObserver(this, OnStartNotification, sv::SVNotificationStartStreetViewBySvid);
}

FootholdMgr::~FootholdMgr() {
  world_->GetNotificationCenter().RemoveObserver(this, sv::SVNotificationStartStreetViewBySvid);
  // current_ is borrowed from cache_, so it is cleared before the footholds are deleted.
  current_ = nullptr;
  SVDeleteAll(cache_);
  SVDeleteAll(models_);
  // The overlay manager lets go of its entries before the overlays it was given are deleted below.
  world_->GetOverlayManager().Clear();
  for (sv::Overlay* overlay : std::initializer_list<sv::Overlay*>{roadOverlay_, arrowOverlay_, targetOverlay_,
                                                                  appPoiOverlay_, labelOverlay_}) {
    delete overlay;
  }
}

void FootholdMgr::RemoveOverlay(sv::Overlay* overlay) {
  if (!overlay) return;
  world_->GetOverlayManager().Remove(overlay);
  delete overlay;
}

// Records what is being started and clears any pending retry. Coordinates replace the old ones
// only when both are non-zero, so a start with 0, 0, as from Retry, keeps the last known position.
void FootholdMgr::StoreRequest(const char* svid, double x, double y) {
  retrySvid_[0] = '\0';
  SVCopyField(requestedSvid_, svid);
  if (x != 0 && y != 0) {
    requestedX_ = x;
    requestedY_ = y;
  }
}

void FootholdMgr::Start(const char* svid, double x, double y) {
  if (!svid || !*svid) return;
  // Requests for the position being left are cancelled before new ones are made.
  world_->GetNetworkMgr().CancelAll();
  Foothold* hit = nullptr;
  {
    std::lock_guard lock(world_->DrawLock());
    int32_t index = 0;
    hit = FindCached(svid, &index);
    if (hit) {
      cache_.RemoveAt(index);
      // Moves the hit to the end, the newest place, since eviction takes index 0. With A, B, C
      // cached, starting A leaves B, C, A.
      cache_.SetAtGrow(cache_.size(), hit);
      current_ = hit;
      // The view takes the origin for the place of the panorama shown: it follows the one that
      // came back, not the last one parsed.
      SetWorldOrigin(*hit->Info());
      world_->SendTitle(hit);
      RebuildOverlays(hit->Info());
      ApplyBestView();
      world_->SetLoaded(true);
    }
  }
  if (hit) {
    world_->SetNeedsRedraw(true);
    // A normal load posts 1 with the street information, 2 with the thumbnail and 3 with a tile
    // batch. A cached panorama may cause none of those replies, so the three events are sent here.
    postEvent(world_, 1);
    postEvent(world_, 2);
    postEvent(world_, 3);
    StoreRequest(svid, x, y);
    // Outside the locked block above, because a thumbnail read from disk runs OnThumb straight
    // away and that takes drawLock itself.
    if (!hit->HasThumb()) hit->LoadThumb();
    return;
  }
  world_->SetLoaded(false);
  {
    std::lock_guard lock(world_->DrawLock());
    // The road and arrows describe the position being left, whose panorama may stay on screen
    // while the new one loads. RebuildOverlays creates them again.
    DropOverlay(roadOverlay_);
    DropOverlay(arrowOverlay_);
  }
  // The request and the deferred read both use requestedSvid, so store it first.
  StoreRequest(svid, x, y);
  // A size below 1 means there is no usable copy on disk. Otherwise the copy is read in a posted
  // callback, and the network is asked afterwards.
  if (world_->GetPicFileMgr().StreetInfoSize(svid) < 1) {
    world_->GetNetworkMgr().RequestStreetInfo(svid, OnStreetInfoReply, this, 1);
  } else {
    world_->PostCallback(LoadCachedStreetInfo, this);
  }
}

// Shows the disk copy first and then asks the network for a newer one, whose answer goes to
// OnStreetInfoRefresh. The svid is read when the callback runs, so it is the one most recently
// stored.
void FootholdMgr::LoadCachedStreetInfo(void* context) {
  auto* self = static_cast<FootholdMgr*>(context);
  const std::vector<uint8_t> bytes = self->world_->GetPicFileMgr().ReadStreetInfo(self->requestedSvid_);
  self->OnStreetInfo(SVReplySuccess, bytes.data(), static_cast<int32_t>(bytes.size()), true);
  self->world_->GetNetworkMgr().RequestStreetInfo(self->requestedSvid_, OnStreetInfoRefreshReply, self, 1);
}

void FootholdMgr::OnStreetInfoReply(void* context, int32_t status, const uint8_t* data, int32_t length) {
  static_cast<FootholdMgr*>(context)->OnStreetInfo(status, data, length, false);
}

void FootholdMgr::OnStreetInfoRefreshReply(void* context, int32_t status, const uint8_t* data, int32_t length) {
  static_cast<FootholdMgr*>(context)->OnStreetInfoRefresh(status, data, length);
}

void FootholdMgr::OnPhotosReply(void* context, int32_t status, const uint8_t* data, int32_t length) {
  static_cast<FootholdMgr*>(context)->OnPhotos(status, data, length, false);
}

// Builds a foothold from street information and puts it in the cache. Each early exit stores the
// svid in retrySvid_, which is what Retry starts again. Until the foothold enters the cache this
// method owns it and must delete it on failure.
void FootholdMgr::OnStreetInfo(int32_t status, const uint8_t* data, int32_t length, bool fromCache) {
  if (status == SVReplyFailure) {
    world_->PostTask(SVTaskRequestFailed);
    SVCopyField(retrySvid_, requestedSvid_);
    return;
  }
  if (status != SVReplySuccess) {
    SVCopyField(retrySvid_, requestedSvid_);
    return;
  }
  auto* foothold = new Foothold(world_);
  StreetInfo* info = foothold->Info();
  ModelAdapter* coarse = nullptr;
  if (data && length > 0 && StreetInfoParser().Parse(info, reinterpret_cast<const char*>(data), static_cast<size_t>(length))) {
    // A filled mclevel0 selects the cube type, otherwise type 0 is used. The type must be set
    // before CreateThumbs, because it selects the thumbnail's cache entry and request.
    const int type = info->mclevel0[0] != '\0' ? 1 : 0;
    foothold->SetType(type);
    coarse = GetModel(type, 0, 1000, *info);
  }
  if (!coarse) {
    world_->PostTask(SVTaskDataFailed);
    delete foothold;
    SVCopyField(retrySvid_, requestedSvid_);
    return;
  }
  // The fine model may be null: CreateLevels skips it, and the thumbnail then takes its tile count
  // from the coarse one.
  ModelAdapter* fine = GetModel(foothold->Type(), 1, 900, *info);
  ModelAdapter* models[2] = {coarse, fine};
  foothold->CreateLevels(models, 2);
  postEvent(world_, 1);
  foothold->CreateThumbs(fine ? fine->TileCount() : coarse->TileCount());
  {
    std::lock_guard lock(world_->DrawLock());
    // Makes room before adding. With a capacity of 2 and two cached, one goes and the new one
    // brings the count back to 2. If the capacity was lowered meanwhile, several go in one pass.
    while (cache_.size() >= cacheCapacity_ && cache_.size() > 0) {
      Foothold* oldest = cache_[0];
      cache_.RemoveAt(0);
      // Without this, DrawCurrent would use the freed foothold. With null it draws nothing until a
      // thumbnail sets a new current one.
      if (current_ == oldest) current_ = nullptr;
      delete oldest;
    }
    cache_.SetAtGrow(cache_.size(), foothold);
    world_->SendTitle(foothold);
    SetWorldOrigin(*info);
    RebuildOverlays(info);
  }
  // Stored under the svid found in the parsed answer, and only when the bytes came from the
  // network.
  if (!fromCache) world_->GetPicFileMgr().SaveStreetInfo(info->svid, data, length);
}

// The refresh belongs to the position that was started, which need not be on screen yet: its
// thumbnail may still be on the way while the previous panorama is shown. Giving the shown one
// the started one's information would leave a foothold whose svid names another panorama's
// pictures, and a later start of that svid would show the wrong panorama.
void FootholdMgr::OnStreetInfoRefresh(int32_t status, const uint8_t* data, int32_t length) {
  if (status != SVReplySuccess || !data || length <= 0) return;
  // An answer as long as the stored copy counts as unchanged, which spares the parse and the
  // overlay rebuild.
  if (length == world_->GetPicFileMgr().StreetInfoSize(requestedSvid_)) return;
  std::lock_guard lock(world_->DrawLock());
  Foothold* started = FindCached(requestedSvid_);
  if (!started) return;
  auto* info = new StreetInfo;
  // A late answer of an earlier start (its cancel came too late) names another svid.
  if (!StreetInfoParser().Parse(info, reinterpret_cast<const char*>(data), static_cast<size_t>(length)) ||
      strcasecmp(info->svid, requestedSvid_) != 0) {
    delete info;
    return;
  }
  // The overlays point into the old information: rebuild them before it goes.
  RebuildOverlays(info);
  // Hands ownership to the foothold and frees the old information.
  started->SetInfo(info);
  world_->GetPicFileMgr().UpdateStreetInfo(info->svid, data, length);
}

void FootholdMgr::SetWorldOrigin(const StreetInfo& info) {
  world_->SetOrigin(static_cast<int32_t>(info.orix), static_cast<int32_t>(info.oriy));
}

// Compares svids without regard to case. index may be null; it is written only on a hit.
Foothold* FootholdMgr::FindCached(const char* svid, int32_t* index) const {
  for (int32_t i = 0; i < cache_.size(); ++i) {
    if (strcasecmp(cache_[i]->Info()->svid, svid) == 0) {
      if (index) *index = i;
      return cache_[i];
    }
  }
  return nullptr;
}

// Returns a shared model owned by models_, or null for an unknown type. The lookup compares type
// and size but not level, so coarse and fine must keep different sizes, such as 1000 and 900. The
// grid text is read only when a model is first created.
ModelAdapter* FootholdMgr::GetModel(int type, int level, int size, const StreetInfo& info) {
  for (int32_t i = 0; i < models_.size(); ++i) {
    if (models_[i]->IsCube() == type && models_[i]->Size() == size) return models_[i];
  }
  if (type != 0 && type != 1) return nullptr;
  const char* grid = type == 1 ? (level == 0 ? info.mclevel0 : info.mclevel1) : (level == 0 ? info.mlevel0 : info.mlevel1);
  int rows = type == 1 ? 2 : 4;
  int columns = type == 1 ? 12 : 8;
  int subdivision = type == 1 ? 1 : 2;
  // The result may be ignored: without a star the defaults above stand, 2 rows by 12 columns for
  // the cube type and 4 by 8 for type 0.
  SVParseGrid(grid, &rows, &columns);
  // The cube type gets 3 at level 0 and 2 at level 1; type 0 gets 6 and 4.
  subdivision *= level == 0 ? 3 : 2;
  ModelAdapter* model = CreateModel(type, columns, rows, subdivision, subdivision, level, size);
  if (model) models_.SetAtGrow(models_.size(), model);
  return model;
}

// Replaces what is drawn over the panorama with overlays for info, which must outlive them because
// they keep pointers into it. Its callers hold drawLock. Text labels are only asked for here;
// OnLabelTexture adds them when their bitmaps come back.
void FootholdMgr::RebuildOverlays(StreetInfo* info) {
  sv::OverlayManager& overlays = world_->GetOverlayManager();
  // A non-empty quit_svid marks a position inside a park. There the target marker is removed and
  // the quit control shown; outside, the target label and the entrances are asked for.
  const bool inPark = info->quit_svid[0] != '\0';
  DropOverlay(roadOverlay_);
  roadOverlay_ = new RoadOverlay(world_, info);
  overlays.Add(roadOverlay_);
  if (world_->State() == 3) world_->SetNeedsRedraw(true);

  DropOverlay(arrowOverlay_);
  arrowOverlay_ = new ArrowOverlay(world_, info->svid, info->forward_step, info->roads, info->vpoints, info->dir,
                                   info->x, info->y);
  overlays.Add(arrowOverlay_);

  if (inPark) {
    DropOverlay(targetOverlay_);
  } else if (target_.name[0] != '\0') {
    postLabelRequest(world_, target_.name, info, nullptr, 0, nullptr);
  }
  DropOverlay(labelOverlay_);

  if (inPark) {
    world_->PostTask(SVTaskShowQuit);
    if (info->scenic_id[0] != '\0') {
      // Remembers which information the photos belong to. OnPhotos looks it up in the cache before
      // writing to it.
      photosInfo_ = info;
      if (world_->GetPicFileMgr().PhotosInfoSize(info->svid) >= 1) {
        world_->PostCallback(LoadCachedPhotos, this);
      } else {
        world_->GetNetworkMgr().RequestPhotos(info->scenic_id, OnPhotosReply, this, 1);
      }
    }
  } else {
    world_->PostTask(SVTaskHideQuit);
    if (info->entrances.size() > 0) {
      postEvent(world_, 7, info->entrances.size());
      for (int32_t i = 0; i < info->entrances.size(); ++i) {
        postLabelRequest(world_, info->entrances[i]->name, info, info->entrances[i], 2, nullptr);
      }
    }
  }
  for (int32_t i = 0; i < info->points.size(); ++i) {
    const Point* point = info->points[i];
    double bearing = 0;
    SVCompassBearing(info->x, info->y, point->x, point->y, &bearing);
    arrowOverlay_->AddArrow(point->svid, point->x, point->y, bearing, 0);
  }
  for (int32_t i = 0; i < info->linkpois.size(); ++i) {
    Linkpoi* poi = info->linkpois[i];
    postLabelRequest(world_, poi->name, info, poi, 3, poi->icon);
  }
  if (appPoiOverlay_) appPoiOverlay_->SetViewer(info->orix, info->oriy);
  // From here on the requested position is the panorama's own. Markers added later and a saved
  // return point use it as the viewer's place.
  requestedX_ = info->orix;
  requestedY_ = info->oriy;
}

void FootholdMgr::LoadCachedPhotos(void* context) {
  auto* self = static_cast<FootholdMgr*>(context);
  const std::vector<uint8_t> bytes = self->world_->GetPicFileMgr().ReadPhotosInfo(self->requestedSvid_);
  self->OnPhotos(SVReplySuccess, bytes.data(), static_cast<int32_t>(bytes.size()), true);
}

void FootholdMgr::OnPhotos(int32_t status, const uint8_t* data, int32_t length, bool fromCache) {
  if (status == SVReplyFailure) {
    world_->PostTask(SVTaskRequestFailed);
    return;
  }
  if (status != SVReplySuccess) return;
  std::lock_guard lock(world_->DrawLock());
  // The information may have left the cache since the request went out.
  bool known = false;
  // Compares pointers without reading through photosInfo_, which may point to information already
  // freed. A match proves that a cached foothold still owns it.
  for (int32_t i = 0; i < cache_.size(); ++i) known = known || cache_[i]->Info() == photosInfo_;
  if (!known || !data || length <= 0) return;
  photosInfo_->ClearPhotos();
  if (!StreetInfoParser().ParsePhotos(photosInfo_, reinterpret_cast<const char*>(data), static_cast<size_t>(length))) return;
  std::vector<SVParkPhotoRecord> records(static_cast<size_t>(photosInfo_->photos.size()));
  for (int32_t i = 0; i < photosInfo_->photos.size(); ++i) {
    const Photo* photo = photosInfo_->photos[i];
    SVParkPhotoRecord& record = records[static_cast<size_t>(i)];
    record.dir = photo->dir;
    // The record points to the Photo inside the information, so it is usable only as long as that
    // photo list is kept.
    record.photo = photo;
    record.pitch = photo->pitch;
    record.svid = photo->svid;
    record.x = photo->x;
    record.y = photo->y;
    world_->GetNetworkMgr().PhotoImageUrl(photo->svid, record.imageUrl);
  }
  world_->PostTask(SVTaskParkPhotos, records.data(), static_cast<int32_t>(records.size() * sizeof(SVParkPhotoRecord)));
  if (!fromCache) world_->GetPicFileMgr().SavePhotosInfo(photosInfo_->svid, data, length);
}

void FootholdMgr::OnStartNotification(void* context, const void* payload) {
  auto* self = static_cast<FootholdMgr*>(context);
  if (!payload) return;
  SVStartNotificationRecord start;
  // Copies the payload into a local record, so its fields are read without relying on the
  // payload's alignment.
  std::memcpy(&start, payload, sizeof(start));
  // Kind 2 saves the present svid, place and angles for Back. This must happen before the start
  // below overwrites requestedSvid_.
  if (start.kind == 2) {
    SVCopyField(self->returnPoint_.svid, self->requestedSvid_);
    self->returnPoint_.x = self->requestedX_;
    self->returnPoint_.y = self->requestedY_;
    self->returnPoint_.pitch = static_cast<float>(self->world_->GetCamera().Pitch());
    self->returnPoint_.yaw = static_cast<float>(self->world_->GetCamera().Yaw());
  }
  if (start.animate) {
    self->Walk(start.svid, start.x, start.y);
  } else {
    self->Start(start.svid, start.x, start.y);
  }
}

// Starts the destination with a transition sized by the distance from the panorama shown. Without
// a road overlay there is nothing to measure from, and nothing happens. If StartTip refuses, the
// viewer stays where it is.
void FootholdMgr::Walk(const char* svid, double x, double y) {
  // Copy the svid: it may live in the information that Start is about to replace.
  char target[256];
  SVCopyField(target, svid);
  double distance = 0;
  {
    // The request thread replaces the road overlay and its information under this lock.
    std::lock_guard lock(world_->DrawLock());
    if (!roadOverlay_ || !roadOverlay_->GetStreetInfo()) return;
    const StreetInfo* info = roadOverlay_->GetStreetInfo();
    SVDistance(info->orix, info->oriy, x, y, &distance);
  }
  // The lock is released by now, because Start takes it itself.
  const float offset[2] = {static_cast<float>(distance), 0};
  if (world_->StartTip(offset, 0)) {
    Start(target, x, y);
    postEvent(world_, 0);
  }
}

void FootholdMgr::Retry() {
  if (retrySvid_[0] != '\0') {
    char svid[256];
    // Start clears retrySvid_ through StoreRequest before it copies the svid, so passing the
    // member itself would hand on an empty string.
    SVCopyField(svid, retrySvid_);
    Start(svid, 0, 0);
  } else if (Foothold* newest = Newest()) {
    // With no failed start pending, the newest foothold fetches a missing thumbnail or asks for a
    // redraw.
    newest->Refresh();
  }
}

// Returns to the saved point if there is one, otherwise to the position named by the current
// panorama's quit_svid. If that is empty, Start returns at once.
void FootholdMgr::Back() {
  if (returnPoint_.svid[0] != '\0') {
    const ReturnPoint back = returnPoint_;
    Start(back.svid, back.x, back.y);
    Camera& camera = world_->GetCamera();
    // Set after Start, because a cache hit applies the panorama's best view and would overwrite
    // the saved angles.
    camera.SetYaw(back.yaw);
    camera.SetPitch(back.pitch);
    camera.SetChanged(true);
    world_->SetNeedsRedraw(true);
    // Cleared so that the next Back goes by quit_svid.
    returnPoint_ = ReturnPoint{};
  } else {
    char quit[256] = {};
    {
      // The request thread replaces the current foothold and its information under the lock.
      std::lock_guard lock(world_->DrawLock());
      if (!current_ || !current_->Info()) return;
      SVCopyField(quit, current_->Info()->quit_svid);
    }
    Start(quit, 0, 0);
    world_->SetNeedsRedraw(true);
  }
}

// Turns on the finer level only at maximum zoom, off cellular and without a memory warning. At
// maximum zoom with one of those in the way, the levels stay as they are; at lower zoom they go
// back to the coarse one.
void FootholdMgr::SetNetworkType(bool cellular) {
  if (world_->GetCamera().IsMaxZoom()) {
    if (!cellular && !lowMemory_ && current_) current_->ActivateLevels(1);
  } else if (current_) {
    current_->ActivateLevels(0);
  }
  world_->SetNeedsRedraw(true);
}

void FootholdMgr::OnLabelTexture(const SVLabelTextureRecord* record) {
  if (!record) return;
  switch (record->kind) {
    case 1: return;
    case 2: AddEntranceLabel(*record); return;
    case 3: AddLinkpoiLabel(*record); return;
    default: AddTargetLabel(*record); return;
  }
}

void FootholdMgr::SetRoadNameTexture(const SVRoadNameRecord* record) {
  if (roadOverlay_) roadOverlay_->AddRoadName(record);
}

void FootholdMgr::AddTargetLabel(const SVLabelTextureRecord& record) {
  if (!record.info) return;
  // Widened to 64 bits before multiplying, so large dimensions cannot overflow past the limit of
  // 67,108,864 pixels.
  const int64_t needed = static_cast<int64_t>(record.width) * record.height;
  if (!record.pixels || record.width <= 0 || record.height <= 0 || needed > 8192LL * 8192) return;
  StreetInfo* info = nullptr;
  for (int32_t i = 0; i < cache_.size(); ++i) {
    // The record's pointer is only compared here. It is used further down once a cached foothold
    // is found to own it.
    if (cache_[i]->Info() == record.info) info = record.info;
  }
  if (!info) return;
  TextureMgr& textures = world_->GetTextureMgr();
  const int texture = textures.Generate();
  UploadTexture(texture, record.pixels, record.width, record.height, esFlag_, 0);
  Camera& camera = world_->GetCamera();
  // A set flag means the view was already given angles, for instance by ApplyBestView. It is used
  // up here, and the yaw is then left alone.
  const bool changed = camera.Changed();
  if (changed) camera.SetChanged(false);
  // The camera is turned for the first target marker only; replacing an existing one does not move
  // the view.
  if (!targetOverlay_ && !changed) {
    double heading = 0;
    SVHeadingAngle(info->orix, info->oriy, target_.x, target_.y, &heading);
    camera.AddYaw(heading);
  }
  DropOverlay(targetOverlay_);
  SVMarkerRecord marker = target_;
  marker.imageWidth = record.width;
  marker.imageHeight = record.height;
  marker.kind = 0;
  targetOverlay_ = new PoiOverlay(world_, texture, record.width, record.height, marker, requestedX_, requestedY_);
  world_->GetOverlayManager().Add(targetOverlay_);
}

void FootholdMgr::AddLabel(const SVMarkerRecord& marker, const SVLabelTextureRecord& record) {
  // Entrances and link POIs share this overlay. RebuildOverlays drops it, so the first label to
  // come back afterwards creates it again.
  if (!labelOverlay_) {
    labelOverlay_ = new PoiOverlay(world_);
    world_->GetOverlayManager().Add(labelOverlay_);
  }
  SVMarkerRecord copy = marker;
  copy.pixels = record.pixels;
  // Four bytes per pixel: a 100 by 20 label has 8000 bytes. A width or height of zero or less
  // gives 0.
  copy.pixelBytes = record.width > 0 && record.height > 0 ? record.width * record.height * 4 : 0;
  copy.imageWidth = record.width;
  copy.imageHeight = record.height;
  labelOverlay_->AddPoi(copy, esFlag_, requestedX_, requestedY_, 0, 1);
}

// Labels come back a frame or more after they were asked for: their records must still belong
// to a cached position, or the label is dropped.
void FootholdMgr::AddEntranceLabel(const SVLabelTextureRecord& record) {
  if (!record.info || !record.item) return;
  for (int32_t i = 0; i < cache_.size(); ++i) {
    StreetInfo* info = cache_[i]->Info();
    if (info != record.info) continue;
    for (int32_t k = 0; k < info->entrances.size(); ++k) {
      const Entrance* entrance = info->entrances[k];
      // The item is matched by address against the entrances the information still holds, so a
      // stale pointer is never read through.
      if (entrance != record.item) continue;
      SVMarkerRecord marker;
      marker.x = entrance->rex;
      marker.y = entrance->rey;
      marker.height = entrance->h;
      SVCopyField(marker.name, entrance->name);
      SVCopyField(marker.svid, entrance->reid);
      marker.kind = 2;
      AddLabel(marker, record);
      return;
    }
  }
}

// The same two-step match as for entrances, over the link POIs; no height is set on the marker.
void FootholdMgr::AddLinkpoiLabel(const SVLabelTextureRecord& record) {
  if (!record.info || !record.item) return;
  for (int32_t i = 0; i < cache_.size(); ++i) {
    StreetInfo* info = cache_[i]->Info();
    if (info != record.info) continue;
    for (int32_t k = 0; k < info->linkpois.size(); ++k) {
      const Linkpoi* poi = info->linkpois[k];
      if (poi != record.item) continue;
      SVMarkerRecord marker;
      marker.x = poi->x;
      marker.y = poi->y;
      SVCopyField(marker.name, poi->name);
      SVCopyField(marker.svid, poi->svid);
      marker.kind = 3;
      AddLabel(marker, record);
      return;
    }
  }
}

void FootholdMgr::OnLowMemory() {
  // Limits later loads to two cached footholds. The flag also keeps SetNetworkType from turning on
  // the finer level.
  cacheCapacity_ = 2;
  lowMemory_ = true;
  Foothold* newest = Newest();
  // Runs backwards because RemoveAt shifts only the entries after i, which were already visited.
  // The newest and the current foothold stay; they can differ while a new panorama waits for its
  // thumbnail.
  for (int32_t i = cache_.size() - 1; i >= 0; --i) {
    Foothold* foothold = cache_[i];
    if (foothold == newest || foothold == current_) continue;
    cache_.RemoveAt(i);
    delete foothold;
  }
}

void FootholdMgr::AskNetworkType() { world_->PostTask(SVTaskNetworkTypeWanted); }

void FootholdMgr::ApplyBestView() {
  // A best_dir of 0 or less leaves the camera's angles as they are, though a redraw is still asked
  // for.
  if (current_ && current_->Info() && current_->Info()->best_dir > 0) {
    Camera& camera = world_->GetCamera();
    camera.SetYaw(current_->Info()->best_dir);
    camera.SetPitch(current_->Info()->best_pitch);
    camera.SetChanged(true);
  }
  world_->SetNeedsRedraw(true);
}

void FootholdMgr::DrawCurrent(void* frame) {
  if (!current_) return;
  // The panorama is drawn without blending, which is turned back on for what is drawn after it.
  world_->SetBlending(false);
  current_->Draw(frame);
  world_->SetBlending(true);
}

void FootholdMgr::DrawRoadOverlay(void* frame) {
  if (roadOverlay_) roadOverlay_->Draw(frame);
}

void FootholdMgr::DrawAppPoiOverlay(void* frame) {
  if (appPoiOverlay_) appPoiOverlay_->Draw(frame);
}

// Replaces the whole set of app markers, whereas AddAppPoiItem adds to the set and creates the
// overlay if there is none.
void FootholdMgr::AddAppPoiOverlay(const SVPoiList& list) {
  DropOverlay(appPoiOverlay_);
  appPoiOverlay_ = new PoiOverlay(world_, list, esFlag_, requestedX_, requestedY_);
  world_->GetOverlayManager().Add(appPoiOverlay_);
}

void FootholdMgr::AddAppPoiItem(const SVMarkerRecord& item, int animated, uint8_t scaleEffect) {
  if (!appPoiOverlay_) {
    appPoiOverlay_ = new PoiOverlay(world_);
    world_->GetOverlayManager().Add(appPoiOverlay_);
  }
  appPoiOverlay_->AddPoi(item, esFlag_, requestedX_, requestedY_, animated, scaleEffect);
}

void FootholdMgr::RemoveAppPoiOverlay() { DropOverlay(appPoiOverlay_); }

void FootholdMgr::RemoveAppPoiItem(intptr_t tag) {
  // Without an overlay there is nothing to remove. The overlay object itself stays until it is
  // dropped or replaced.
  if (appPoiOverlay_) appPoiOverlay_->RemovePoi(tag);
}
