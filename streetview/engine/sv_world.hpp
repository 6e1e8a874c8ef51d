#pragma once

// The engine's flat interface, which the street-view view calls. Every function does nothing
// and returns 0 or null for a null World. Main thread, except SVWorldSendMessage with message 1
// (the view's request thread) and the reply functions.

#include <cstdint>

#include "streetview/engine/foothold.hpp"
#include "streetview/engine/payload_records.hpp"
#include "streetview/engine/world.hpp"

struct SVMarkerRecord;
struct SVPoiList;

World* SVWorldCreate(bool retina, bool supportsES2);
void SVWorldDestroy(World* world);
void SVWorldSetCacheDirectory(World* world, const char* path);
// The three base addresses of the street-view servers (settings of the app), each ending in "/".
void SVWorldSetEndpoints(World* world, const char* tile, const char* information, const char* image);
void SVWorldSetViewport(World* world, int x, int y, int width, int height);
void SVWorldUpdateViewport(World* world, int x, int y, int width, int height);
int SVWorldDraw(World* world, void* frame);
void SVWorldSetNeedsRedraw(World* world, bool flag);
bool SVWorldNeedsRedraw(World* world);
void SVWorldStartBySvid(World* world, const char* svid, double x, double y);
_LibToAppTaskInfo* SVWorldSendMessage(World* world, int32_t code, const void* data, int32_t length);
void SVWorldLowMemory(World* world);
void SVWorldFling(World* world, float vx, float vy);
void SVWorldDrag(World* world, float dx, float dy);
void SVWorldPinch(World* world, float x, float y, float scale);
void SVWorldDoubleTap(World* world, float x, float y);
int SVWorldTap(World* world, float x, float y);
int SVWorldPress(World* world, float x, float y);
void SVWorldRelease(World* world);
void SVWorldStopFling(World* world);
void SVWorldGetOrigin(World* world, int32_t* x, int32_t* y);
void SVWorldAddPoiOverlay(World* world, const SVPoiList* list);
void SVWorldAddPoiOverlayItem(World* world, const SVMarkerRecord* item, int animated, uint8_t scaleEffect);
void SVWorldRemovePoiOverlay(World* world);
void SVWorldRemovePoiOverlayItem(World* world, intptr_t tag);
void SVWorldPostNotification(World* world, const char* name, const void* data, int32_t length);
void SVWorldAddObserver(World* world, void* observer, sv::NotificationCallback callback, const char* name);
void SVWorldRemoveObserver(World* world, void* observer, const char* name);
void SVMutexLock(std::mutex* mutex);
void SVMutexUnlock(std::mutex* mutex);
