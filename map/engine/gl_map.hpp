#pragma once
// The flat interface of the map engine: every function takes the engine handle first. The map
// view reaches the engine only through these. A handle that GLMapDestroy has deleted, or one the
// engine never made, is refused (the call does nothing and returns a neutral value), and so are
// NaN or infinite values and sizes out of range. Main thread only, except GLMapTexturesStep (the
// textures thread) and GLMapLock / GLMapUnlock (any thread).
#include <cstdint>

#include "core/zg_map_point.hpp"
#include "map/engine/gl_map_annotation_item.hpp"
#include "map/engine/gl_map_platform_callbacks.hpp"
#include "map/engine/gl_map_world.hpp"

using GLMapHandle = GLMapWorld*;
using _GLMapTappedElement = GLMapTappedElement;

// Life cycle and frame.
GLMapHandle GLMapCreate(const char* rootDirectory, float density, int32_t tileSize, bool retina, bool es2);
void GLMapDestroy(GLMapHandle map);
// True while the handle names a live engine.
bool GLMapIsValid(GLMapHandle map);
void GLMapSetViewport(GLMapHandle map, int32_t x, int32_t y, int32_t width, int32_t height, float* distance);
void GLMapSetEventCallback(GLMapHandle map, GLMapEventCallback callback, void* context);
void GLMapSetPlatformCallbacks(GLMapHandle map, void (*drawString)(void*, ZGTextBitmap*, const uint16_t*, int, int, float),
                               ZGSize (*measureText)(void*, const uint16_t*, int, int),
                               void (*startDownload)(void*, const char*), ZGBitmap* (*loadImage)(void*, const char*, int),
                               void* context);
void GLMapStepAnimations(GLMapHandle map, double time);
bool GLMapNeedsRedraw(GLMapHandle map);
void GLMapSetNeedsRedraw(GLMapHandle map, bool flag);
void GLMapDrawFrame(GLMapHandle map, bool animated);
void GLMapEndFrame(GLMapHandle map);
// What the last frame drew: tiles and labels.
void GLMapGetDrawnCounts(GLMapHandle map, int* tiles, int* labels);
int GLMapRequestVisibleTiles(GLMapHandle map);
int GLMapTexturesStep(GLMapHandle map);
// Whether a tile or label waits for the textures thread or is being made. Any thread.
bool GLMapHasTextureWork(GLMapHandle map);
// Whether the view lacks a texture: a visible tile's (requested then) or a label's. Main thread.
bool GLMapLacksTextures(GLMapHandle map);
void GLMapTileDataArrived(GLMapHandle map, const char* url, const uint8_t* bytes, int32_t length);
void GLMapHibernate(GLMapHandle map, int trim);
void GLMapResetContext(GLMapHandle map);
void GLMapClearCache(GLMapHandle map);
void GLMapLock(GLMapHandle map);
void GLMapUnlock(GLMapHandle map);
void GLMapReadPixels(GLMapHandle map, uint8_t* buffer, int32_t width, int32_t height);
void GLMapGetBackgroundColor(GLMapHandle map, int* r, int* g, int* b, int* a);
int GLMapSetStreetViewMode(GLMapHandle map, int mode);
void GLMapSetExtraHeaderHeight(GLMapHandle map, int32_t height);

// Camera.
int GLMapGetScaleLevel(GLMapHandle map);
float GLMapGetScale(GLMapHandle map);
void GLMapSetScaleLevel(GLMapHandle map, int level, int animated);
void GLMapGetCenterLonLat(GLMapHandle map, double* longitude, double* latitude);
void GLMapSetCenter(GLMapHandle map, _ZGMapPoint point, int animated, GLMapCompletionFunction completion, void* context);
void GLMapSetCenterAndLevel(GLMapHandle map, _ZGMapPoint point, int level, int animated);
void GLMapMoveBy(GLMapHandle map, float dx, float dy, int animated);
int GLMapZoomInAt(GLMapHandle map, float x, float y);
int GLMapZoomOut(GLMapHandle map);
bool GLMapPinch(GLMapHandle map, float x, float y, float factor);
int GLMapZoomByFactor(GLMapHandle map, float scale, int relative);
bool GLMapRotateAt(GLMapHandle map, float x, float y, float radians);
void GLMapSetRotation(GLMapHandle map, float degrees, int animated, GLMapCompletionFunction completion, void* context);
float GLMapGetSkew(GLMapHandle map);
void GLMapSetSkew(GLMapHandle map, float degrees, int animated, GLMapCompletionFunction completion, void* context);
void GLMapResetRotateAndSkew(GLMapHandle map);
void GLMapFling(GLMapHandle map, float vx, float vy);
void GLMapStopMoving(GLMapHandle map);
void GLMapSetCenterMoveDown(GLMapHandle map, int flag);
void GLMapShowRegion(GLMapHandle map, double longitudeSpan, double latitudeSpan, float top, float left, float bottom,
                     float right, double centerLongitude, double centerLatitude, int animated,
                     GLMapCompletionFunction completion, void* context);
void GLMapScreenToLonLat(GLMapHandle map, float x, float y, double* longitude, double* latitude);
void GLMapPointToScreen(GLMapHandle map, _ZGMapPoint point, float* x, float* y);
void GLMapGetCityByPos(GLMapHandle map, _ZGMapPoint point, char* buffer, int32_t size);
void GLMapHitTest(GLMapHandle map, float x, float y, _GLMapTappedElement* element);

// Map modes and traffic.
void GLMapSetMapMode(GLMapHandle map, int mode);
int GLMapGetMapMode(GLMapHandle map);
void GLMapSetShowTraffic(GLMapHandle map, int flag);
void GLMapSetNavRoutePlainColor(GLMapHandle map, int flag);
void GLMapSetTrafficData(GLMapHandle map, const uint8_t* bytes, int32_t length, const char* city, int full);
void GLMapClearTrafficData(GLMapHandle map);
bool GLMapCityHasTraffic(GLMapHandle map, const char* city);

// Overlays, routes and markers.
void GLMapAddOverlay(GLMapHandle map, int type, GLMapAnnotationItem* items, int count);
void GLMapRemoveOverlay(GLMapHandle map, int type);
void GLMapSetOverlayHidden(GLMapHandle map, int type, int flag);
void GLMapHideAllOverlays(GLMapHandle map, int flag);
void GLMapSelectItem(GLMapHandle map, void* item);
// The item's position; (0, 0) for none. Items are only read through a live engine's handle.
_ZGMapPoint GLMapItemGetPoint(void* item);
void GLMapItemSetPoint(GLMapHandle map, void* item, _ZGMapPoint point);
void GLMapStartDropDown(GLMapHandle map, int type, GLMapCompletionFunction completion, void* context);
void GLMapShowRoutes(GLMapHandle map, const double* points, int32_t doubleCount, const OverlayLineInfo* segments,
                     uint16_t segmentCount, const OverlayLineInfo* traffic, uint16_t trafficCount, int type);
void GLMapClearRouteGroup(GLMapHandle map, int type);
void GLMapSelectRoute(GLMapHandle map, int index, int type);
void GLMapSetRouteSegment(GLMapHandle map, int segment, int type);
void GLMapSetRouteArrow(GLMapHandle map, int segment, int actionLength);
void GLMapSetLocation(GLMapHandle map, int32_t x, int32_t y, float course, float accuracy, int animated);
void GLMapSetLocationForShare(GLMapHandle map, int flag);
void GLMapSetShareLocation(GLMapHandle map, int32_t x, int32_t y, float accuracy, int animated);
void GLMapSetLocationFollow(GLMapHandle map, int follow, int heading);
void GLMapSetHeading(GLMapHandle map, float degrees);
void GLMapSetLocationValid(GLMapHandle map, int flag);
void GLMapStartWaveAnimation(GLMapHandle map);
