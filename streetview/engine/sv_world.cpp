/*
 * Forwards plain function calls to a World, or to the camera, renderer, foothold manager, picture
 * file manager or notification center it holds. SVWorldCreate gives the caller a heap object to
 * hand back once to SVWorldDestroy, after which the pointer must not be used. The wrappers keep no
 * state of their own and take no lock for the world, so order and threading are the caller's duty.
 */
#include "streetview/engine/sv_world.hpp"

#include "streetview/engine/es_renderer.hpp"
#include "streetview/engine/foothold_mgr.hpp"
#include "streetview/engine/pic_file_mgr.hpp"
#include "streetview/engine/poi_overlay.hpp"

World* SVWorldCreate(bool retina, bool supportsES2) { return new World(retina, supportsES2); }

void SVWorldDestroy(World* world) { delete world; }

void SVWorldSetCacheDirectory(World* world, const char* path) {
  if (world && path) world->GetPicFileMgr().setCacheFilePath(path);
}

void SVWorldSetEndpoints(World* world, const char* tile, const char* information, const char* image) {
  // A null address becomes an empty string, so SetEndpoints gets three readable ones.
  if (world) world->SetEndpoints({tile ? tile : "", information ? information : "", image ? image : ""});
}

void SVWorldSetViewport(World* world, int x, int y, int width, int height) {
  if (!world) return;
  world->GetCamera().SetViewport(x, y, width, height);
  // SVWorldUpdateViewport repeats the other two steps without this fit. The rectangle is set first
  // so that the fit works on the new size.
  world->GetCamera().FitViewport();
  world->GetRenderer().Setup(x, y, width, height);
}

void SVWorldUpdateViewport(World* world, int x, int y, int width, int height) {
  if (!world) return;
  world->GetCamera().SetViewport(x, y, width, height);
  world->GetRenderer().Setup(x, y, width, height);
}

int SVWorldDraw(World* world, void* frame) {
  if (!world) return 0;
  world->Draw(frame);
  return 1;
}

void SVWorldSetNeedsRedraw(World* world, bool flag) {
  if (world) world->SetNeedsRedraw(flag);
}

bool SVWorldNeedsRedraw(World* world) { return world && world->NeedsRedraw(); }

void SVWorldStartBySvid(World* world, const char* svid, double x, double y) {
  if (world) world->GetFootholdMgr().Start(svid, x, y);
}

_LibToAppTaskInfo* SVWorldSendMessage(World* world, int32_t code, const void* data, int32_t length) {
  return world ? world->HandleMessage(code, data, length) : nullptr;
}

void SVWorldLowMemory(World* world) {
  if (world) world->OnLowMemory();
}

void SVWorldFling(World* world, float vx, float vy) {
  if (world) world->Fling(vx, vy);
}

void SVWorldDrag(World* world, float dx, float dy) {
  if (world) world->Drag(dx, dy);
}

void SVWorldPinch(World* world, float x, float y, float scale) {
  if (world) world->Pinch(x, y, scale);
}

void SVWorldDoubleTap(World* world, float x, float y) {
  if (world) world->DoubleTap(x, y);
}

int SVWorldTap(World* world, float x, float y) { return world ? world->Tap(x, y) : 0; }

int SVWorldPress(World* world, float x, float y) { return world ? world->Press(x, y) : 0; }

void SVWorldRelease(World* world) {
  if (world) world->Release();
}

void SVWorldStopFling(World* world) {
  if (world) world->StopFling();
}

void SVWorldGetOrigin(World* world, int32_t* x, int32_t* y) {
  // If either pointer is null, neither value is written and both keep what the caller put there.
  if (world && x && y) world->GetOrigin(x, y);
}

void SVWorldAddPoiOverlay(World* world, const SVPoiList* list) {
  if (world && list) world->GetFootholdMgr().AddAppPoiOverlay(*list);
}

void SVWorldAddPoiOverlayItem(World* world, const SVMarkerRecord* item, int animated, uint8_t scaleEffect) {
  if (world && item) world->GetFootholdMgr().AddAppPoiItem(*item, animated, scaleEffect);
}

void SVWorldRemovePoiOverlay(World* world) {
  if (world) world->GetFootholdMgr().RemoveAppPoiOverlay();
}

void SVWorldRemovePoiOverlayItem(World* world, intptr_t tag) {
  if (world) world->GetFootholdMgr().RemoveAppPoiItem(tag);
}

void SVWorldPostNotification(World* world, const char* name, const void* data, int32_t length) {
  if (world && name) world->GetNotificationCenter().Post(name, data, length);
}

void SVWorldAddObserver(World* world, void* observer, sv::NotificationCallback callback, const char* name) {
  // The result is dropped, so the caller is not told how the registration went. To undo it,
  // SVWorldRemoveObserver takes the same observer and name; the callback is not part of the key.
  if (world && name) (void)world->GetNotificationCenter().AddObserver(observer, callback, name);
}

void SVWorldRemoveObserver(World* world, void* observer, const char* name) {
  if (world && name) world->GetNotificationCenter().RemoveObserver(observer, name);
}

// The same thread must pair this with SVMutexUnlock and must not lock twice, as std::mutex is not
// recursive.
void SVMutexLock(std::mutex* mutex) {
  if (mutex) mutex->lock();
}

void SVMutexUnlock(std::mutex* mutex) {
  if (mutex) mutex->unlock();
}
