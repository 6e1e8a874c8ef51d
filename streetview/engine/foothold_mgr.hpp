#pragma once

// Turns "show the panorama of this svid" into footholds: starts positions, keeps the three most
// recent in a cache, reads and refreshes street information through the disk cache and the
// network, builds the overlays of the current position (road strips and names, arrows, labels of
// entrances and link POIs, the target place, the app's own POIs), walks to neighbours, leaves
// parks and retries after a failure.
//
// Threads: Start, Walk, Back, Retry, the label and POI calls, the deferred callbacks and the
// start notification run on the main thread; OnStreetInfo, OnStreetInfoRefresh and OnPhotos run
// on the view's request thread for network data. The cache, `current` and the footholds' street
// information change only under the World's drawLock, and the main thread reads them under it
// too (Walk, Back, SetNetworkType's caller); Start and Walk take it themselves, so they are
// called without it.

#include <cstdint>

#include "map/engine/cq_array.hpp"
#include "streetview/engine/payload_records.hpp"
#include "streetview/engine/poi_overlay.hpp"
#include "streetview/engine/sv_object.hpp"

namespace sv {
class Overlay;
}
class ArrowOverlay;
class Foothold;
class ModelAdapter;
class PoiOverlay;
class RoadOverlay;
class StreetInfo;
struct SVPoiList;
struct SVRoadNameRecord;

// Message 7: the place the app wants to show in the panorama, a marker record with only its
// position, name and panorama id set (kind 0, the target place).
using SVTargetPoiRecord = SVMarkerRecord;

// A panorama level's tile grid as the street information gives it, "R*C" (rows, columns) read as
// atoi reads numbers; false, leaving both as they were, without a star.
bool SVParseGrid(const char* text, int* rows, int* columns);

class FootholdMgr : public sv::CSVObject {
 public:
  FootholdMgr(World* world, int esFlag);
  ~FootholdMgr() override;

  void Start(const char* svid, double x, double y);
  void Walk(const char* svid, double x, double y);
  void Retry();
  void Back();
  void SetTarget(const SVTargetPoiRecord& target) { target_ = target; }
  const SVTargetPoiRecord& Target() const { return target_; }
  void SetNetworkType(bool cellular);
  void OnLabelTexture(const SVLabelTextureRecord* record);
  void SetRoadNameTexture(const SVRoadNameRecord* record);
  void OnLowMemory();
  void AskNetworkType();
  void ApplyBestView();
  ModelAdapter* GetModel(int type, int level, int size, const StreetInfo& info);
  void DrawCurrent(void* frame);
  void DrawRoadOverlay(void* frame);
  void DrawAppPoiOverlay(void* frame);

  Foothold* Current() const { return current_; }
  void SetCurrent(Foothold* foothold) { current_ = foothold; }
  Foothold* Newest() const { return cache_.size() ? cache_[cache_.size() - 1] : nullptr; }
  int32_t CacheCount() const { return cache_.size(); }
  Foothold* Cached(int32_t index) const { return cache_[index]; }
  const char* RequestedSvid() const { return requestedSvid_; }
  double RequestedX() const { return requestedX_; }
  double RequestedY() const { return requestedY_; }
  const char* RetrySvid() const { return retrySvid_; }
  int EsFlag() const { return esFlag_; }
  int32_t CacheCapacity() const { return cacheCapacity_; }
  RoadOverlay* GetRoadOverlay() const { return roadOverlay_; }
  ArrowOverlay* GetArrowOverlay() const { return arrowOverlay_; }
  PoiOverlay* GetLabelOverlay() const { return labelOverlay_; }
  PoiOverlay* GetTargetOverlay() const { return targetOverlay_; }
  PoiOverlay* GetAppPoiOverlay() const { return appPoiOverlay_; }
  const char* ReturnSvid() const { return returnPoint_.svid; }
  // Where a clicked marker keeps the svid it names until the start notification is delivered
  // (a frame later): the marker itself may be gone by then, when its overlay was rebuilt.
  char* MarkerStartSvid() { return markerStartSvid_; }

  void AddAppPoiOverlay(const SVPoiList& list);
  void AddAppPoiItem(const SVMarkerRecord& item, int animated, uint8_t scaleEffect);
  void RemoveAppPoiOverlay();
  void RemoveAppPoiItem(intptr_t tag);

  // Reply functions (context: this manager).
  static void OnStreetInfoReply(void* context, int32_t status, const uint8_t* data, int32_t length);
  static void OnStreetInfoRefreshReply(void* context, int32_t status, const uint8_t* data, int32_t length);
  static void OnPhotosReply(void* context, int32_t status, const uint8_t* data, int32_t length);

  void OnStreetInfo(int32_t status, const uint8_t* data, int32_t length, bool fromCache);
  void OnStreetInfoRefresh(int32_t status, const uint8_t* data, int32_t length);
  void OnPhotos(int32_t status, const uint8_t* data, int32_t length, bool fromCache);

 private:
  struct ReturnPoint {
    char svid[64] = {};
    double x = 0;
    double y = 0;
    float pitch = 0;
    float yaw = 0;
  };

  void RebuildOverlays(StreetInfo* info);
  void AddTargetLabel(const SVLabelTextureRecord& record);
  void AddEntranceLabel(const SVLabelTextureRecord& record);
  void AddLinkpoiLabel(const SVLabelTextureRecord& record);
  void AddLabel(const SVMarkerRecord& marker, const SVLabelTextureRecord& record);
  // Takes the overlay out of the overlay manager, deletes it and clears the pointer.
  template <typename T>
  void DropOverlay(T*& overlay) {
    RemoveOverlay(overlay);
    overlay = nullptr;
  }
  void RemoveOverlay(sv::Overlay* overlay);
  // The cached foothold of this svid (letter case ignored) and its index; null when none.
  Foothold* FindCached(const char* svid, int32_t* index = nullptr) const;
  // The World's origin: the information's orix and oriy truncated toward zero.
  void SetWorldOrigin(const StreetInfo& info);
  void StoreRequest(const char* svid, double x, double y);
  static void LoadCachedStreetInfo(void* manager);
  static void LoadCachedPhotos(void* manager);
  static void OnStartNotification(void* manager, const void* payload);

  Foothold* current_ = nullptr;
  CQArray<ModelAdapter*> models_;
  CQArray<Foothold*> cache_;
  int esFlag_;
  RoadOverlay* roadOverlay_ = nullptr;
  ArrowOverlay* arrowOverlay_ = nullptr;
  PoiOverlay* targetOverlay_ = nullptr;
  PoiOverlay* appPoiOverlay_ = nullptr;
  PoiOverlay* labelOverlay_ = nullptr;
  char requestedSvid_[256] = {};
  StreetInfo* photosInfo_ = nullptr;
  double requestedX_ = 0;
  double requestedY_ = 0;
  char retrySvid_[256] = {};
  int32_t cacheCapacity_ = 3;
  bool lowMemory_ = false;
  SVTargetPoiRecord target_;
  ReturnPoint returnPoint_;
  char markerStartSvid_[64] = {};
};
