/*
 * Exposes the map engine as plain functions on a handle. Creation enters the engine in a
 * process-wide registry and destruction takes it out; the calls in between look the handle up
 * there, check their arguments and pass the work to the world, its tile manager or its overlay
 * manager. Refused calls do nothing or return a neutral value. The registry lock is normally
 * released before the work starts, so the caller must not destroy an engine while another call on
 * it is running.
 */
#include "map/engine/gl_map.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "core/coordinate_transformer.hpp"
#include "map/engine/gl_map_overlay_manager.hpp"
#include "map/engine/gl_map_tile_manager.hpp"
#include "map/engine/location_overlay_item.hpp"
#include "platform/gl/gles.hpp"

namespace {

// The engines alive: a handle outside this set (destroyed, or never made) is refused. Both live
// for the whole process (never destroyed), as a drawing thread may still ask during exit.
std::mutex& registryMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::unordered_set<const GLMapWorld*>& registry() {
  static auto* worlds = new std::unordered_set<const GLMapWorld*>;
  return *worlds;
}

// Compares the pointer only and never dereferences it, so a handle to a destroyed engine can be
// asked about. The answer holds for the moment of the call, since the lock is gone on return.
bool live(const GLMapWorld* map) {
  if (!map) return false;
  std::lock_guard lock(registryMutex());
  return registry().count(map) != 0;
}

bool isFinite(float v) { return std::isfinite(v); }
// The two overloads let allFinite take floats and doubles in one call without converting either.
bool isFinite(double v) { return std::isfinite(v); }
template <typename... T>
bool allFinite(T... values) {
  return (isFinite(values) && ...);
}

// A map point limited to the world's integer plane (2^28 units across).
bool validPoint(_ZGMapPoint p) { return p.x >= 0 && p.y >= 0 && p.x < (1 << 28) && p.y < (1 << 28); }

constexpr int32_t kMaxViewportPixels = 16384;

}  // namespace

// Returns null for a density other than exactly 1 or 2, or a tile size outside 1 to 1024. The
// caller owns the engine and gives it back through GLMapDestroy.
GLMapHandle GLMapCreate(const char* rootDirectory, float density, int32_t tileSize, bool retina, bool es2) {
  if (!(density == 1.0f || density == 2.0f) || tileSize <= 0 || tileSize > 1024) return nullptr;
  GLMapWorldSettings settings;
  settings.density = density;
  settings.tileSize = tileSize;
  settings.retina = retina;
  settings.es2 = es2;
  auto* world = new GLMapWorld(settings);
  // The tiles are set up before the engine is registered, because GLMapItemGetPoint walks the
  // registry from its own call and must not meet a half-built engine.
  world->initTiles(rootDirectory);
  std::lock_guard lock(registryMutex());
  registry().insert(world);
  return world;
}

void GLMapDestroy(GLMapHandle map) {
  {
    std::lock_guard lock(registryMutex());
    // Erasing first makes the handle invalid for later calls, and a second destroy finds nothing
    // to erase and returns.
    if (!map || registry().erase(map) == 0) return;
  }
  // Deleted outside the lock: the mutex is not recursive, so anything in the teardown that asked
  // live() would deadlock if it were still held.
  delete map;
}

// Lets a caller tell a refused handle from a genuine 0 or false, which many of the other calls
// return alike.
bool GLMapIsValid(GLMapHandle map) { return live(map); }

void GLMapSetViewport(GLMapHandle map, int32_t x, int32_t y, int32_t width, int32_t height, float* distance) {
  if (!live(map) || width <= 0 || height <= 0 || width > kMaxViewportPixels || height > kMaxViewportPixels) return;
  // Passing the object instead of the pointer selects the overload for viewport hosts, so this is
  // not a recursion.
  GLMapSetViewport(static_cast<GLMapViewportHost&>(*map), x, y, width, height, distance);
}

void GLMapSetEventCallback(GLMapHandle map, GLMapEventCallback callback, void* context) {
  if (live(map)) map->setEventCallback(callback, context);
}

void GLMapSetPlatformCallbacks(GLMapHandle map, void (*drawString)(void*, ZGTextBitmap*, const uint16_t*, int, int, float),
                               ZGSize (*measureText)(void*, const uint16_t*, int, int),
                               void (*startDownload)(void*, const char*), ZGBitmap* (*loadImage)(void*, const char*, int),
                               void* context) {
  if (!live(map)) return;
  GLMapPlatformCallbacks callbacks;
  callbacks.drawString = drawString;
  callbacks.measureText = measureText;
  callbacks.startDownload = startDownload;
  callbacks.loadImage = loadImage;
  callbacks.context = context;
  map->setPlatformCallbacks(callbacks);
}

void GLMapStepAnimations(GLMapHandle map, double time) {
  if (live(map) && isFinite(time)) map->stepAnimations(time);
}
bool GLMapNeedsRedraw(GLMapHandle map) { return live(map) && map->needsRedraw(); }
void GLMapSetNeedsRedraw(GLMapHandle map, bool flag) {
  if (live(map)) map->setDirty(flag);
}
void GLMapDrawFrame(GLMapHandle map, bool animated) {
  if (live(map)) map->drawFrame(animated);
}
void GLMapEndFrame(GLMapHandle) {}
// Either pointer may be null. A refused handle writes 0 here, whereas the coordinate getters below
// leave their outputs untouched.
void GLMapGetDrawnCounts(GLMapHandle map, int* tiles, int* labels) {
  const bool ok = live(map);
  if (tiles) *tiles = ok ? map->tilesDrawn() : 0;
  if (labels) *labels = ok ? map->labelsDrawn() : 0;
}
int GLMapRequestVisibleTiles(GLMapHandle map) { return live(map) && map->requestVisibleTiles() ? 1 : 0; }
int GLMapTexturesStep(GLMapHandle map) { return live(map) && map->tiles().texturesStep() ? 1 : 0; }
bool GLMapHasTextureWork(GLMapHandle map) { return live(map) && map->tiles().hasTextureWork(); }
// Not a passive query: with a view set, each call runs requestVisibleTiles. Pending labels are
// asked for only when that returned true. Without a view the answer is false.
bool GLMapLacksTextures(GLMapHandle map) {
  return live(map) && map->viewIsSet() && (!map->requestVisibleTiles() || map->tiles().hasPendingLabels());
}
void GLMapTileDataArrived(GLMapHandle map, const char* url, const uint8_t* bytes, int32_t length) {
  if (!live(map) || !url || length < 0) return;
  // Null bytes are passed on with size 0 whatever length says, so an arrival without data still
  // reaches the tile manager under its url.
  map->tiles().dataArrived(url, bytes, bytes ? static_cast<size_t>(length) : 0);
}
void GLMapHibernate(GLMapHandle map, int trim) {
  if (!live(map)) return;
  // The icons are kept outside the tile manager and have to be dropped separately. GLIcon holds
  // names rather than texture ids, so it looks them up again at the next drawing.
  map->clearIcons();
  map->tiles().hibernate(trim);
}
void GLMapResetContext(GLMapHandle map) {
  if (!live(map)) return;
  map->clearIcons();
  map->tiles().resetContext();
}
// Touches the tile manager only; unlike hibernating and resetting the context, it does not call
// clearIcons.
void GLMapClearCache(GLMapHandle map) {
  if (live(map)) map->tiles().clearRendererCache();
}
// Each lock needs its own GLMapUnlock on the same handle, made before the engine is destroyed, as
// a destroyed handle turns the unlock into a no-op.
void GLMapLock(GLMapHandle map) {
  if (live(map)) map->tiles().lock();
}
void GLMapUnlock(GLMapHandle map) {
  if (live(map)) map->tiles().unlock();
}

// Reads a centred cut of the viewport, with the GL context current. From a 640 x 960 viewport at
// (0, 0), a request for 600 x 800 starts at (20, 80). A larger request is cut to the viewport and
// its rows are packed at the smaller width: asking for 800 gives rows of 640 * 4 = 2560 bytes.
// Rows come bottom first, as OpenGL delivers them.
void GLMapReadPixels(GLMapHandle map, uint8_t* buffer, int32_t width, int32_t height) {
  if (!live(map) || !buffer || width <= 0 || height <= 0) return;
  const auto viewport = map->camera().viewport();
  width = std::min(width, viewport[2]);
  height = std::min(height, viewport[3]);
  if (width <= 0 || height <= 0) return;
  // The setting stays on the context after the call.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(viewport[0] + (viewport[2] - width) / 2, viewport[1] + (viewport[3] - height) / 2, width, height,
               GL_RGBA, GL_UNSIGNED_BYTE, buffer);
}

void GLMapGetBackgroundColor(GLMapHandle map, int* r, int* g, int* b, int* a) {
  if (!live(map) || !r || !g || !b || !a) return;
  // Red is in the lowest byte: 0xFF804020 gives r 32, g 64, b 128, a 255.
  const uint32_t colour = map->tiles().styleColour(255);
  *r = colour & 0xff, *g = (colour >> 8) & 0xff, *b = (colour >> 16) & 0xff, *a = (colour >> 24) & 0xff;
}

int GLMapSetStreetViewMode(GLMapHandle map, int) {
  if (!live(map)) return 0;
  // Under the cache lock, so a running textures thread is not disturbed (hibernating would free
  // its tile buffer).
  map->tiles().resetContext();
  map->setNeedsRedraw();
  return 1;
}

void GLMapSetExtraHeaderHeight(GLMapHandle map, int32_t height) {
  if (!live(map)) return;
  map->setCompassTop(height);
  map->setNeedsRedraw();
}

int GLMapGetScaleLevel(GLMapHandle map) { return live(map) ? map->level() : 0; }
float GLMapGetScale(GLMapHandle map) { return live(map) ? map->scale() : 0.0f; }

// Only the value 1 animates, here and in the other calls with an animated argument; 2 or -1 moves
// at once. Plain switches such as the traffic flag take anything but 0 as on.
void GLMapSetScaleLevel(GLMapHandle map, int level, int animated) {
  if (live(map)) map->setScaleAnimated(glmap::scaleForLevel(level), animated == 1);
}

// On refusal the outputs keep their old values, so the caller should initialise them.
void GLMapGetCenterLonLat(GLMapHandle map, double* longitude, double* latitude) {
  if (!live(map) || !longitude || !latitude) return;
  const _ZGLocationCoordinate2D c = CoordinateTransformer::clientPointToCoordinate(map->center());
  *longitude = c.longitude;
  *latitude = c.latitude;
}

// A refused call returns without running completion, so a caller that waits for it needs a live
// handle and a point inside the world. The largest valid coordinate is 2^28 - 1 = 268435455.
void GLMapSetCenter(GLMapHandle map, _ZGMapPoint point, int animated, GLMapCompletionFunction completion, void* context) {
  if (!live(map) || !validPoint(point)) return;
  map->setCenter(point, animated == 1, completion, context);
}

void GLMapSetCenterAndLevel(GLMapHandle map, _ZGMapPoint point, int level, int animated) {
  if (live(map) && validPoint(point)) map->setCenterAndLevel(point, level, animated == 1);
}

// Steps of a million or more in either direction are dropped, not clamped.
void GLMapMoveBy(GLMapHandle map, float dx, float dy, int animated) {
  if (live(map) && allFinite(dx, dy) && std::abs(dx) < 1e6f && std::abs(dy) < 1e6f) map->moveBy(dx, dy, animated == 1);
}

// -1 marks a refused handle or a non-finite position.
int GLMapZoomInAt(GLMapHandle map, float x, float y) {
  if (!live(map) || !allFinite(x, y)) return -1;
  return map->zoomInAt(x, y);
}

int GLMapZoomOut(GLMapHandle map) { return live(map) ? map->zoomOut() : -1; }

bool GLMapPinch(GLMapHandle map, float x, float y, float factor) {
  if (!live(map) || !allFinite(x, y, factor) || factor <= 0.0f) return false;
  return map->pinch(x, y, factor);
}

// 1 says that the factor was accepted and passed on, not that the scale changed.
int GLMapZoomByFactor(GLMapHandle map, float scale, int relative) {
  if (!live(map) || !isFinite(scale) || scale <= 0.0f) return 0;
  map->zoomByFactor(scale, relative == 1);
  return 1;
}

bool GLMapRotateAt(GLMapHandle map, float x, float y, float radians) {
  if (!live(map) || !allFinite(x, y, radians)) return false;
  return map->rotateAt(x, y, radians);
}

void GLMapSetRotation(GLMapHandle map, float degrees, int animated, GLMapCompletionFunction completion, void* context) {
  if (live(map) && isFinite(degrees)) map->setRotation(degrees, animated == 1, completion, context);
}

float GLMapGetSkew(GLMapHandle map) { return live(map) ? map->tilt() : 0.0f; }

void GLMapSetSkew(GLMapHandle map, float degrees, int animated, GLMapCompletionFunction completion, void* context) {
  if (live(map) && isFinite(degrees)) map->setSkew(degrees, animated == 1, completion, context);
}

void GLMapResetRotateAndSkew(GLMapHandle map) {
  if (live(map)) map->resetRotateAndSkew();
}

void GLMapFling(GLMapHandle map, float vx, float vy) {
  if (live(map) && allFinite(vx, vy) && std::abs(vx) < 1e6f && std::abs(vy) < 1e6f) map->fling(vx, vy);
}

void GLMapStopMoving(GLMapHandle map) {
  if (live(map)) map->stopMoving();
}

void GLMapSetCenterMoveDown(GLMapHandle map, int flag) {
  if (live(map)) map->setCenterMoveDown(flag == 1);
}

void GLMapShowRegion(GLMapHandle map, double longitudeSpan, double latitudeSpan, float top, float left, float bottom,
                     float right, double centerLongitude, double centerLatitude, int animated,
                     GLMapCompletionFunction completion, void* context) {
  // Unlike most calls, this one also needs the view to be set. Here too, a refusal leaves
  // completion uncalled.
  if (!live(map) || !map->viewIsSet()) return;
  // Must come before the range checks: every comparison with NaN is false, so NaN would slip
  // through them.
  if (!allFinite(longitudeSpan, latitudeSpan, centerLongitude, centerLatitude) || !allFinite(top, left, bottom, right))
    return;
  // A latitude span of 170 is the full range between the centre limits of -85 and 85. Values
  // outside are refused rather than clamped.
  if (longitudeSpan < 0 || latitudeSpan < 0 || longitudeSpan > 360 || latitudeSpan > 170 ||
      std::abs(centerLongitude) > 180 || std::abs(centerLatitude) > 85)
    return;
  map->showRegion(longitudeSpan, latitudeSpan, top, left, bottom, right, centerLongitude, centerLatitude,
                  animated == 1, completion, context);
}

void GLMapScreenToLonLat(GLMapHandle map, float x, float y, double* longitude, double* latitude) {
  if (!live(map) || !longitude || !latitude || !allFinite(x, y)) return;
  const _ZGLocationCoordinate2D c = CoordinateTransformer::clientPointToCoordinate(map->geometry().screenToMap(x, y));
  *longitude = c.longitude;
  *latitude = c.latitude;
}

// The point is not limited to the world here, unlike in the calls that move the centre.
void GLMapPointToScreen(GLMapHandle map, _ZGMapPoint point, float* x, float* y) {
  if (!live(map) || !x || !y) return;
  map->geometry().mapToScreen(point, x, y);
}

void GLMapGetCityByPos(GLMapHandle map, _ZGMapPoint point, char* buffer, int32_t size) {
  if (!live(map) || !buffer || size <= 0) return;
  // Set before the lookup, so that the caller reads an empty string when cityAt writes nothing.
  buffer[0] = '\0';
  map->tiles().cityAt(point.x, point.y, buffer, static_cast<size_t>(size));
}

void GLMapHitTest(GLMapHandle map, float x, float y, _GLMapTappedElement* element) {
  // Cleared before the handle is checked, so even a refused call leaves no result of an earlier
  // tap in the element.
  if (!element) return;
  *element = GLMapTappedElement{};
  if (!live(map) || !allFinite(x, y)) return;
  map->hitTest(x, y, *element);
}

void GLMapSetMapMode(GLMapHandle map, int mode) {
  if (live(map) && mode >= 1 && mode <= 3) map->setMapMode(mode);
}
int GLMapGetMapMode(GLMapHandle map) { return live(map) ? map->mapMode() : 0; }

// In navigation mode the route turns plain exactly when traffic is switched off; in other modes
// plain colour is always switched off. Either way this replaces what GLMapSetNavRoutePlainColor
// set before, so that call has to come afterwards to last.
void GLMapSetShowTraffic(GLMapHandle map, int flag) {
  if (!live(map)) return;
  map->setShowTraffic(flag != 0);
  map->overlays().setPlainColour(map->isNavigationMode() ? flag == 0 : false);
}

void GLMapSetNavRoutePlainColor(GLMapHandle map, int flag) {
  if (live(map)) map->overlays().setPlainColour(flag != 0);
}

void GLMapSetTrafficData(GLMapHandle map, const uint8_t* bytes, int32_t length, const char* city, int full) {
  if (!live(map) || !bytes || length <= 0 || !city) return;
  map->tiles().setTrafficData(bytes, static_cast<size_t>(length), city, full != 0);
  map->setNeedsRedraw();
}

void GLMapClearTrafficData(GLMapHandle map) {
  if (!live(map)) return;
  map->tiles().clearTrafficData();
  map->setNeedsRedraw();
}

bool GLMapCityHasTraffic(GLMapHandle map, const char* city) { return live(map) && city && map->tiles().cityHasTraffic(city); }

void GLMapAddOverlay(GLMapHandle map, int type, GLMapAnnotationItem* items, int count) {
  if (live(map)) map->overlays().addOverlay(type, items, count);
}
void GLMapRemoveOverlay(GLMapHandle map, int type) {
  if (live(map)) map->overlays().removeOverlay(type);
}
void GLMapSetOverlayHidden(GLMapHandle map, int type, int flag) {
  if (live(map)) map->overlays().setHidden(type, flag != 0);
}
void GLMapHideAllOverlays(GLMapHandle map, int flag) {
  if (!live(map)) return;
  if (flag) {
    map->overlays().hideAllOverlays();
  } else {
    map->overlays().showAllOverlays();
  }
}
void GLMapSelectItem(GLMapHandle map, void* item) {
  // An item that findItem does not know is not dropped here: selectItem is then called with null.
  if (live(map)) map->overlays().selectItem(map->overlays().findItem(item));
}

// Takes no handle, so it searches every live engine for the item. An unknown or null item gives a
// default point.
_ZGMapPoint GLMapItemGetPoint(void* item) {
  if (!item) return {};
  // Held over the whole search, which keeps GLMapDestroy from erasing and deleting an engine in
  // the middle of it. Nothing in the loop may call live(), which takes the same mutex.
  std::lock_guard lock(registryMutex());
  for (const GLMapWorld* world : registry()) {
    // The registry stores const pointers so that live() can look up either kind; overlays() needs
    // the object non-const.
    if (GLMapOverlayItem* found = const_cast<GLMapWorld*>(world)->overlays().findItem(item)) return found->position();
  }
  return {};
}

void GLMapItemSetPoint(GLMapHandle map, void* item, _ZGMapPoint point) {
  if (!live(map)) return;
  // Searches this map only, so an item of another engine is left alone and no redraw is requested.
  if (GLMapOverlayItem* found = map->overlays().findItem(item)) {
    found->setValueForKey("center.xy", GLMapValue::ofPoint(point.x, point.y));
    map->setNeedsRedraw();
  }
}

void GLMapStartDropDown(GLMapHandle map, int type, GLMapCompletionFunction completion, void* context) {
  if (live(map)) map->startDropDown(type, completion, context);
}

// All checks run before the overlays are touched, so a refused call leaves the current routes in
// place. doubleCount counts single doubles, not points. Null arrays are accepted when their count
// is 0, and one non-finite coordinate refuses the whole call.
void GLMapShowRoutes(GLMapHandle map, const double* points, int32_t doubleCount, const OverlayLineInfo* segments,
                     uint16_t segmentCount, const OverlayLineInfo* traffic, uint16_t trafficCount, int type) {
  if (!live(map)) return;
  if (doubleCount < 0 || (doubleCount > 0 && !points)) return;
  if ((segmentCount > 0 && !segments) || (trafficCount > 0 && !traffic)) return;
  for (int32_t i = 0; i < doubleCount; ++i) {
    if (!isFinite(points[i])) return;
  }
  map->overlays().showRoutes(points, doubleCount, segments, segmentCount, traffic, trafficCount, type);
  map->setNeedsRedraw();
}

// Like the route calls below, it requests a redraw whether or not the overlays changed anything.
void GLMapClearRouteGroup(GLMapHandle map, int type) {
  if (!live(map)) return;
  map->overlays().clearRouteGroup(type);
  map->setNeedsRedraw();
}
void GLMapSelectRoute(GLMapHandle map, int index, int type) {
  if (!live(map)) return;
  map->overlays().selectRoute(index, type);
  map->setNeedsRedraw();
}
void GLMapSetRouteSegment(GLMapHandle map, int segment, int type) {
  if (!live(map)) return;
  map->overlays().setRouteSegment(segment, type);
  map->setNeedsRedraw();
}
void GLMapSetRouteArrow(GLMapHandle map, int segment, int actionLength) {
  if (!live(map)) return;
  map->overlays().setRouteArrow(segment, actionLength);
  map->setNeedsRedraw();
}

namespace {

// Moves a marker to a new fix. The course is ignored unless withCourse is set. When animated,
// position and course share one block of 1.1 and the accuracy gets its own of 0.6, so the two run
// for different times.
void moveMarker(GLMapWorld& map, LocationOverlayItem& marker, _ZGMapPoint point, float course, bool withCourse,
                float accuracy, bool animated) {
  auto& animations = map.animations();
  if (animated) {
    animations.begin();
    animations.setDuration(1.1);
    // Set for the position block only: a fix that arrives during the previous glide goes on from
    // the current state instead of jumping.
    animations.setBeginFromCurrentState(true);
    marker.moveTo(point.x, point.y);
    if (withCourse) marker.turnTo(course);
    animations.commit();
    // The first block is committed before the second opens, so that the shorter duration applies
    // to the accuracy alone.
    animations.begin();
    animations.setDuration(0.6);
    marker.setAccuracy(accuracy);
    animations.commit();
  } else {
    marker.moveTo(point.x, point.y);
    if (withCourse) marker.turnTo(course);
    marker.setAccuracy(accuracy);
  }
  map.setNeedsRedraw();
}

}  // namespace

void GLMapSetLocation(GLMapHandle map, int32_t x, int32_t y, float course, float accuracy, int animated) {
  if (!live(map) || !allFinite(course, accuracy) || !validPoint({x, y})) return;
  // Without a location item of type 8 the fix is dropped; nothing here keeps it for a marker added
  // later.
  if (LocationOverlayItem* marker = map->overlays().locationItem(8)) {
    moveMarker(*map, *marker, {x, y}, course, true, accuracy, animated == 1);
  }
}

void GLMapSetLocationForShare(GLMapHandle map, int flag) {
  if (live(map)) map->overlays().setLocationForShare(flag != 0);
}

void GLMapSetShareLocation(GLMapHandle map, int32_t x, int32_t y, float accuracy, int animated) {
  if (!live(map) || !isFinite(accuracy) || !validPoint({x, y})) return;
  if (LocationOverlayItem* marker = map->overlays().locationItem(11)) {
    // Passes 0 as a placeholder course with withCourse false, so the marker's direction stays as
    // it is.
    moveMarker(*map, *marker, {x, y}, 0.0f, false, accuracy, animated == 1);
  }
}

// The heading switch acts even when follow is 0. It reaches the overlays and the world's follow
// mode in any map mode, but moves the centre only in navigation mode; elsewhere the earlier centre
// setting stays.
void GLMapSetLocationFollow(GLMapHandle map, int follow, int heading) {
  if (!live(map)) return;
  map->overlays().setLocationFlags(follow != 0, heading != 0);
  map->setFollowWithHeading(heading != 0);
  if (map->isNavigationMode()) map->setCenterMoveDown(heading != 0);
}

// A non-finite heading is dropped, so the last one passed on stays in force.
void GLMapSetHeading(GLMapHandle map, float degrees) {
  if (live(map) && isFinite(degrees)) map->overlays().setLocationHeading(degrees);
}

void GLMapSetLocationValid(GLMapHandle map, int flag) {
  if (live(map)) map->overlays().setLocationValid(flag != 0);
}

void GLMapStartWaveAnimation(GLMapHandle map) {
  if (live(map)) map->startWaveAnimation();
}
