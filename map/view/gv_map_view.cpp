/*
 * Runs a map view over a C map engine reached through one handle, world_. create() builds the GL
 * context, the engine and the tile downloader in turn, then starts a frame loop in which the main
 * thread steps animations and draws while a second thread, on a context sharing its textures,
 * uploads them. Camera, route and traffic calls go straight to the engine, and a change shows only
 * after a redraw has been requested, because a frame is skipped without one. GL work here takes
 * the driver lock, and the textures thread must be joined before that lock is taken. Engine events
 * come back through a static callback and move the callouts before the delegate hears of them.
 */
#include "map/view/gv_map_view.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "core/coordinate_transformer.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/text_encoding.hpp"
#include "platform/gl/gl_driver_lock.hpp"
#include "platform/gl/gles.hpp"
#include "platform/net/url_cache.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/screen.hpp"

namespace {

// Not an owner: the first view that create() completes takes the place, setDefaultMapView() can
// hand it to another, and the destructor clears it only if it still points to the dying view.
GVMapView* gDefaultMapView = nullptr;

// Text that cannot be encoded comes back empty, just as empty text does, so callers test the city
// name before converting it.
std::string toGB18030(const std::string& text) {
  auto encoded = platform::encodeText(text, platform::TextEncoding::GB18030, true);
  if (!encoded) return {};
  return std::string(encoded.value().begin(), encoded.value().end());
}

void postStopTracking() {
  platform::NotificationCenter::defaultCenter().post(kGVStopTrackingLocationNotification);
}

double mediaTime() { return platform::Clock::current()->monotonicTime(); }

}  // namespace

// Two steps, because initSelf can fail and a constructor could not return null. A failed view is
// destroyed half built, which is why the destructor tests the engine, the context and the traffic
// operation before using them. The frame loop starts last, since every frame passes world_ to the
// engine.
std::shared_ptr<GVMapView> GVMapView::create(const platform::Rect& frame, GVMapViewDelegate* delegate,
                                             const std::string& rootDirectory) {
  auto view = std::make_shared<GVMapView>(frame, delegate);
  if (!view->initSelf(rootDirectory)) return nullptr;
  view->startAlwaysAnimation();
  if (!gDefaultMapView) view->setDefaultMapView();
  return view;
}

GVMapView::GVMapView(const platform::Rect& frame, GVMapViewDelegate* delegate)
    : platform::OpenGLView(frame), delegate_(delegate) {
  setClipsToBounds(true);
  setMultipleTouchEnabled(true);
}

// The order matters: the context is current before the engine is made, and the downloader exists
// before the bridge, which keeps its pointer. The engine gets its callbacks last, when all that
// they reach is in place.
bool GVMapView::initSelf(const std::string& rootDirectory) {
  width_ = static_cast<float>(bounds().width());
  height_ = static_cast<float>(bounds().height());
  if (!makeContext()) return false;
  initGestureRecognizer();
  // The engine knows only densities 1 and 2, while the drawable follows the screen's whole scale:
  // a screen of scale 3 gives density 2 and a content scale of 3.
  const double density = screenScale() >= 2 ? 2.0 : 1.0;
  setContentScaleFactor(std::floor(screenScale()));
  setDrawableDepth(kDrawableDepth);
  world_ = GLMapCreate(rootDirectory.c_str(), static_cast<float>(density), 256, density >= 2, true);
  if (!world_) return false;
  downloader_ = std::make_unique<GLMapTileDownloader>();
  downloader_->setDelegate(this);
  bridge_ = std::make_unique<GLMapPlatformBridge>(&graphics_, downloader_.get());
  GLMapSetEventCallback(world_, &GVMapView::engineEvent, this);
  const GLMapPlatformCallbacks callbacks = bridge_->callbacks();
  GLMapSetPlatformCallbacks(world_, callbacks.drawString, callbacks.measureText, callbacks.startDownload,
                            callbacks.loadImage, callbacks.context);
  int r = 0, g = 0, b = 0, a = 0;
  GLMapGetBackgroundColor(world_, &r, &g, &b, &a);
  setBackgroundColor(platform::Color{r / 255.0, g / 255.0, b / 255.0, a / 255.0});
  setGLViewPort();
  return true;
}

// Also used to replace a context: the old one is let go before the new one is made. On failure
// context_ stays null, and drawViewAnimated then draws nothing.
bool GVMapView::makeContext() {
  if (context_ && context_->isCurrent()) platform::GLContext::clearCurrent();
  context_.reset();
  std::string error;
  auto context = platform::GLContext::create(&error);
  if (!context || !context->makeCurrent()) {
    platform::log(platform::LogLevel::Warning, "map", "no OpenGL ES context for the map view: " + error);
    return false;
  }
  context_ = std::move(context);
  return true;
}

// Tears down from the outside in: first the callers that could still reach this view (delayed
// calls, location, traffic), then the textures thread and the downloader, then the engine, and the
// GL drawable last.
GVMapView::~GVMapView() {
  if (gDefaultMapView == this) gDefaultMapView = nullptr;
  platform::RunLoop::current().cancelPerforms(this);
  if (locationManager_) {
    locationManager_->setDelegate({});
    stopLocation();
  }
  if (traffic_) {
    // The operation is detached from the view before it is cancelled, so that it no longer holds
    // this pointer while the wait below lets it run to its end.
    traffic_->setMap(nullptr);
    traffic_->cancel();
    // The loop may be waiting for the main thread (its city look-up): serve it until it ends.
    while (!traffic_->isFinished()) platform::RunLoop::main().runUntil([&] { return traffic_->isFinished(); }, 0.05);
    operationUpdateQueue_.reset();
  }
  if (world_) {
    // The full hibernate joins the textures thread, which calls into world_ on each turn and so
    // must be gone before the engine is destroyed.
    hibernate(false);
    // The downloader goes first: its running operations still hand their data to the engine.
    downloader_.reset();
    platform::GLDriverLock driver;
    if (context_) context_->makeCurrent();
    GLMapDestroy(world_);
    world_ = nullptr;
  }
  // The flag has to fall first: stopAnimation() does nothing while it is set.
  alwaysAnimation_ = false;
  stopAnimation();
  platform::GLDriverLock driver;
  deleteDrawable();
  if (context_ && context_->isCurrent()) platform::GLContext::clearCurrent();
}

GVMapView* GVMapView::defaultMapView() { return gDefaultMapView; }
void GVMapView::setDefaultMapView() { gDefaultMapView = this; }

double GVMapView::screenScale() const { return platform::Screen::mainScreen().scale(); }

// The viewport is in pixels, the view's size in points: 375 by 667 points on a screen of scale 3
// make 1125 by 2001 pixels. Each fraction is cut off, not rounded.
void GVMapView::setGLViewPort() {
  const double s = screenScale();
  GLMapSetViewport(world_, 0, 0, static_cast<int32_t>(width_ * s), static_cast<int32_t>(height_ * s), nullptr);
}

// The old drawable has the old size, so it is dropped here and the next frame binds one again.
// isLayoutView_ opens the gate in drawViewAnimated: before the first layout no frame is drawn,
// whatever was requested.
void GVMapView::layoutSubviews() {
  platform::GLDriverLock driver;
  if (context_) context_->makeCurrent();
  width_ = static_cast<float>(bounds().width());
  height_ = static_cast<float>(bounds().height());
  setGLViewPort();
  deleteDrawable();
  isLayoutView_ = true;
  setNeedsDisplayGL();
}

void GVMapView::startAlwaysAnimation() {
  alwaysAnimation_ = true;
  startAnimation();
}

void GVMapView::stopAnimation() {
  if (!alwaysAnimation_) animating_ = false;
}

// True opens the warm-up window that animationLoop measures against its own timestamp, so both
// must come from the same clock; false closes it at once by setting the time to 0.
void GVMapView::setFirstDrawing(bool first) {
  firstDrawing_ = first;
  firstDrawingTimestamp_ = first ? mediaTime() : 0;
}

void GVMapView::setNeedsDisplayGL() { GLMapSetNeedsRedraw(world_, true); }

// One turn of the frame loop, on the main thread. The textures thread starts here rather than in
// initSelf, so a view whose thread was joined by hibernate or checkContext gets a new one on its
// next turn without further calls.
void GVMapView::animationLoop(double timestamp, bool draw) {
  lastTimestamp_ = timestamp;
  const bool starting = !texturesThread_.joinable() && context_;
  if (starting) {
    exitNow_ = false;
    {
      // Set before the thread exists. Its first step may find nothing to do, and without this flag
      // it could drop the work-in-flight mark before the frame below has queued its first
      // textures.
      std::lock_guard lock(texturesInFlightMutex_);
      texturesStarting_ = true;
    }
    texturesThread_ = std::thread([this] { texturesLoop(); });
  }
  // Animations advance even when this turn draws nothing, so a locked or warming-up view does not
  // fall behind in time.
  GLMapStepAnimations(world_, timestamp);
  // Warm-up: for a while after (re)start, a frame waits until every visible tile has a texture,
  // so the map does not appear half drawn. No window is open while the timestamp is 0.
  const bool warmingUp = firstDrawingTimestamp_ != 0 && timestamp - firstDrawingTimestamp_ < kWarmUpSeconds &&
                         GLMapRequestVisibleTiles(world_) != 1;
  // Once the window has passed, the frame is drawn even if tiles are still missing, so a slow
  // network cannot keep the map blank. The first frame is drawn unanimated.
  if (!warmingUp && !lockDrawing_ && draw) {
    drawViewAnimated(!firstDrawing_, true);
    firstDrawing_ = false;
  }
  // Marks texture work as pending from the main thread, the moment a frame lacks it. Only with a
  // running thread, because it is that thread, or the call that joins it, that takes the mark
  // away.
  if (texturesThread_.joinable() && GLMapLacksTextures(world_)) {
    std::lock_guard lock(texturesInFlightMutex_);
    if (!texturesInFlight_) texturesInFlight_ = std::make_unique<platform::WorkInFlight>();
  }
  if (starting) {
    std::lock_guard lock(texturesInFlightMutex_);
    texturesStarting_ = false;
  }
}

// Returns true only when a frame was drawn: false without a redraw request, before the first
// layout or without a usable context. With present false the frame is drawn but not shown, which
// snapshotAroundPoint uses to read it back.
bool GVMapView::drawViewAnimated(bool animated, bool present) {
  if (!GLMapNeedsRedraw(world_) || !isLayoutView_) return false;
  // Cleared before drawing, so that a request raised while the frame is being drawn survives for
  // the next one.
  GLMapSetNeedsRedraw(world_, false);
  {
    // Queueing the frame's drawing must not overlap another thread's texture write; waiting
    // for it to be drawn (the present) may.
    platform::GLDriverLock driver;
    if (!context_ || !context_->makeCurrent()) return false;
    bindDrawable(context_);
    setGLViewPort();
    GLMapDrawFrame(world_, animated);
  }
  if (present) presentFramebuffer();
  GLMapEndFrame(world_);
  ++framesDrawn_;
  lastFrameAnimated_ = animated;
  return true;
}

std::vector<platform::OpenGLView::DrawnCount> GVMapView::drawnCounts() const {
  int tiles = 0, labels = 0;
  GLMapGetDrawnCounts(world_, &tiles, &labels);
  return {{"tiles", tiles}, {"labels", labels}};
}

// Body of the textures thread. GL contexts are current per thread, so it needs its own; sharing
// with the view's context lets the main thread draw with the textures uploaded here.
void GVMapView::texturesLoop() {
  std::string error;
  auto context = platform::GLContext::createSharing(*context_, &error);
  if (!context || !context->makeCurrent()) {
    platform::log(platform::LogLevel::Warning, "map", "no textures context: " + error);
    return;
  }
  while (!exitNow_.load()) {
    // A result of 1 goes straight to the next step, without a pause and without looking at the
    // exit flag's mark of pending work; any other result leads to the check and the sleep below.
    if (GLMapTexturesStep(world_) == 1) continue;
    bool awaited = false;
    {
      // Under the lock the main thread takes it with: work it queued after the step is not missed.
      std::lock_guard lock(texturesInFlightMutex_);
      if (!GLMapHasTextureWork(world_) && !texturesStarting_) texturesInFlight_.reset();
      awaited = texturesInFlight_ != nullptr || texturesStarting_;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(awaited ? kTexturesAwaitedSeconds : kTexturesIdleSeconds));
  }
  platform::GLDriverLock driver;
  // Uploads may still be queued in the driver when the loop ends; they are completed before this
  // thread gives up its context.
  glFinish();
  platform::GLContext::clearCurrent();
}

// Blocks until the thread has ended its current step or sleep. The caller must not hold the driver
// lock, which the thread takes on its way out. Harmless when no thread runs. The mark is dropped
// afterwards, as nobody is left to do the work it stands for.
void GVMapView::stopTexturesThread() {
  if (!texturesThread_.joinable()) return;
  exitNow_ = true;
  texturesThread_.join();
  std::lock_guard lock(texturesInFlightMutex_);
  texturesInFlight_.reset();
}

void GVMapView::hibernate(bool trimOnly) {
  // Never under the driver lock: the textures thread may be waiting for it to upload.
  if (!trimOnly) stopTexturesThread();
  platform::GLDriverLock driver;
  if (context_) context_->makeCurrent();
  GLMapHibernate(world_, trimOnly ? 1 : 0);
  if (!trimOnly) deleteDrawable();
  if (auto cache = platform::URLCache::sharedURLCache()) cache->removeAllCachedResponses();
}

// Another GL view may have left its own context current, so this view's is made current before the
// drawable is deleted and the viewport set.
void GVMapView::backFromOtherOpenGLView() {
  platform::GLDriverLock driver;
  if (context_) context_->makeCurrent();
  deleteDrawable();
  setGLViewPort();
}

// Replaces a context and carries the engine over to it. The drawable is deleted while the old
// context still exists, and the engine is reset only once the new one is current. After false the
// view has no context and draws nothing until a later call succeeds.
bool GVMapView::checkContext() {
  platform::log(platform::LogLevel::Info, "map", "resetContext2");
  stopTexturesThread();
  platform::GLDriverLock driver;
  deleteDrawable();
  if (!makeContext()) return false;
  setGLViewPort();
  GLMapResetContext(world_);
  return true;
}

// Archive.

void GVMapView::saveToDictionary(platform::Value& dictionary) {
  // The centre is stored as whole client units and the zoom as a whole level, the same units that
  // loadFromDictionary passes back to the setters.
  const _ZGMapPoint centre = centerCoordinate();
  dictionary.mutableDictionary().set(
      "MAP1", platform::Value::dictionary({{"pointX", platform::Value(int64_t{centre.x})},
                                           {"pointY", platform::Value(int64_t{centre.y})},
                                           {"scale", platform::Value(int64_t{scale()})}}));
}

// All or nothing: unless the entry holds exactly the three values, none of them null, the camera
// stays where it is.
void GVMapView::loadFromDictionary(const platform::Value& dictionary) {
  const platform::Value& map = dictionary["MAP1"];
  if (!map.isDictionary() || map.size() != 3) return;
  const platform::Value &x = map["pointX"], &y = map["pointY"], &level = map["scale"];
  if (x.isNull() || y.isNull() || level.isNull()) return;
  setScale(static_cast<int>(level.asInt()), false);
  setCenterCoordinate({static_cast<int32_t>(x.asInt()), static_cast<int32_t>(y.asInt())}, false);
}

// Camera.

void GVMapView::reloadPositionInfo() {
  GLMapGetCenterLonLat(world_, &centerCoordinate_.longitude, &centerCoordinate_.latitude);
}

// Asks the engine each time, since gestures and animations move the camera without passing through
// this class's setters; the cached field is refreshed on the way.
_ZGMapPoint GVMapView::centerCoordinate() {
  reloadPositionInfo();
  return CoordinateTransformer::coordinateToClientPoint(centerCoordinate_);
}

int GVMapView::scale() { return GLMapGetScaleLevel(world_); }
float GVMapView::getScale() { return GLMapGetScale(world_); }

void GVMapView::setScale(int level, bool animated) {
  GLMapSetScaleLevel(world_, level, animated);
  setNeedsDisplayGL();
}

void GVMapView::setCenterCoordinate(_ZGMapPoint point, bool animated) {
  setCenterCoordinate(point, animated, nullptr, nullptr);
}

void GVMapView::setCenterCoordinate(_ZGMapPoint point, bool animated, GLMapCompletionFunction completion,
                                    void* context) {
  GLMapSetCenter(world_, point, animated, completion, context);
  setNeedsDisplayGL();
}

// Centre and level change in one engine call. Unlike the other overloads this one ends location
// following, unless dontStopTrack is true.
void GVMapView::setCenterCoordinate(_ZGMapPoint point, int level, bool animated, bool dontStopTrack) {
  GLMapSetCenterAndLevel(world_, point, level, animated);
  setNeedsDisplayGL();
  if (!dontStopTrack) postStopTracking();
}

void GVMapView::moveByOffset(float dx, float dy, bool animated) { GLMapMoveBy(world_, dx, dy, animated); }

void GVMapView::handleMapZoom(bool zoomIn) {
  if (zoomIn) {
    GLMapZoomInAt(world_, -1, -1);  // no point: about the centre
  } else {
    GLMapZoomOut(world_);
  }
  setNeedsDisplayGL();
}

// Each 80 units of distance halve or double the scale: 80 gives preScale times 0.5, -80 gives
// preScale times 2, and 40 gives about 0.71 times.
void GVMapView::zoomByDistance(float distance, float preScale) {
  if (distance == 0) return;
  GLMapZoomByFactor(world_, preScale * std::pow(2.0f, -distance / 80.0f), 0);
  setNeedsDisplayGL();
}

float GVMapView::skew() { return GLMapGetSkew(world_); }

// Going flat also turns the map back to its unrotated position, and does so without regard to
// animated; tilting leaves the rotation alone.
void GVMapView::setSkew(bool tilted, bool animated) {
  if (tilted) {
    GLMapSetSkew(world_, 45, animated, nullptr, nullptr);
  } else {
    GLMapResetRotateAndSkew(world_);
  }
  setNeedsDisplayGL();
}

// Any tilt counts as tilted: at a skew of 20 this goes flat, not on to 45.
void GVMapView::switchSkew() { setSkew(skew() == 0, true); }

void GVMapView::setMapRotateAndSkew(float rotation, float skewDegrees, bool animated) {
  GLMapSetSkew(world_, skewDegrees, animated, nullptr, nullptr);
  GLMapSetRotation(world_, rotation, animated, nullptr, nullptr);
  setNeedsDisplayGL();
}

void GVMapView::setCenterMoveDownFlag(bool flag) {
  GLMapSetCenterMoveDown(world_, flag);
  setNeedsDisplayGL();
}

void GVMapView::setExtraHeaderHeight(int height) {
  GLMapSetExtraHeaderHeight(world_, height);
  setNeedsDisplayGL();
}

platform::Rect GVMapView::visibleRect() const { return {0, 0, bounds().width(), bounds().height()}; }

// The upright box around the four screen corners. On a rotated or tilted map it covers more than
// is seen: a square view of side 100 turned by 45 degrees gives a box of side about 141.
GVRect GVMapView::visibleMapRect() {
  const platform::Rect r = visibleRect();
  const _ZGMapPoint corners[4] = {devToGeo({0, 0}), devToGeo({r.width(), 0}), devToGeo({0, r.height()}),
                                  devToGeo({r.width(), r.height()})};
  int32_t minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
  for (const _ZGMapPoint& c : corners) {
    minX = std::min(minX, c.x), maxX = std::max(maxX, c.x);
    minY = std::min(minY, c.y), maxY = std::max(maxY, c.y);
  }
  return {{minX, minY}, {maxX - minX, maxY - minY}};
}

void GVMapView::setVisibleMapRect(const GVRect& rect, const platform::EdgeInsets& padding, bool animated) {
  // Following ends once the fit has arrived (at once when not animated).
  showMapRect(rect, padding, animated, [](int, void* context) {
    if (context) postStopTracking();
  });
}

void GVMapView::setVisibleMapRect(const GVRect& rect, bool animated) { setVisibleMapRect(rect, {}, animated); }

// The point and the flag are not used. Following ends at once here, not on arrival, so no
// completion is passed.
void GVMapView::startFocusRouteSegmentAnimation(const GVRect& rect, _ZGMapPoint, bool) {
  // A route segment stepped to: the fit leaves room for the segment bar above and the buttons below.
  showMapRect(rect, platform::EdgeInsets{132, 20, 64, 20}, true, nullptr);
  postStopTracking();
}

// Like visibleMapRect a box around all four corners, in degrees. North is up in the result: the
// top left takes the largest latitude and the smallest longitude.
void GVMapView::coordinateRectOfScreen(double* topLeftLongitude, double* topLeftLatitude, double* bottomRightLongitude,
                                       double* bottomRightLatitude) {
  const float w = static_cast<float>(bounds().width()), h = static_cast<float>(bounds().height());
  const float corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
  double minLon = 0, maxLon = 0, minLat = 0, maxLat = 0;
  for (int i = 0; i < 4; ++i) {
    double lon = 0, lat = 0;
    GLMapScreenToLonLat(world_, corners[i][0], corners[i][1], &lon, &lat);
    minLon = i == 0 ? lon : std::min(minLon, lon), maxLon = i == 0 ? lon : std::max(maxLon, lon);
    minLat = i == 0 ? lat : std::min(minLat, lat), maxLat = i == 0 ? lat : std::max(maxLat, lat);
  }
  *topLeftLongitude = minLon;
  *topLeftLatitude = maxLat;
  *bottomRightLongitude = maxLon;
  *bottomRightLatitude = minLat;
}

// Turns a client rectangle into the spans and centre in degrees that the engine wants. Client y
// grows southwards, so the latitude of the lower edge is subtracted from that of the upper one to
// keep the span positive. The view itself goes along as the completion's context.
void GVMapView::showMapRect(const GVRect& rect, const platform::EdgeInsets& padding, bool animated,
                            GLMapCompletionFunction completion) {
  const int32_t x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
  const double lonSpan = CoordinateTransformer::clientXToLongitude(x + w) - CoordinateTransformer::clientXToLongitude(x);
  const double latSpan = CoordinateTransformer::clientYToLatitude(y) - CoordinateTransformer::clientYToLatitude(y + h);
  // The client world spans 360 degrees from -180: a middle a quarter of the way across gives 90 -
  // 180 = -90.
  const double centreLon = (x + w / 2) * 360.0 / CoordinateTransformer::kClientWorldSize - 180;
  // Inverse Mercator of the middle y. The mean of the two edge latitudes would not do, as the
  // projection stretches towards the poles. Half way down the world the exponent is 0, atan(1) is
  // 45 degrees, doubled to 90, less 90 gives the equator.
  const double centreLat =
      std::atan(std::exp((180 - (y + h / 2) * 360.0 / CoordinateTransformer::kClientWorldSize) * M_PI / 180)) * 360 / M_PI -
      90;
  GLMapShowRegion(
      world_, lonSpan, latSpan, static_cast<float>(padding.top), static_cast<float>(padding.left),
      static_cast<float>(padding.bottom), static_cast<float>(padding.right), centreLon, centreLat, animated, completion,
      this);
  setNeedsDisplayGL();
}

// The rectangle is in the view's own points. One that is already wholly visible moves nothing and
// leaves location following on; only a real move ends it.
void GVMapView::scrollRectToVisible(const platform::Rect& rect, bool animated) {
  const double W = bounds().width(), H = bounds().height();
  const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
  double dx = 0, dy = 0;
  // A rectangle that fits is moved no further than needed. In a view 300 wide, x = 280 and w = 50
  // give dx = 0 at first; the right edge at 330 then adds 30, and the map moves by -30, leaving
  // the rectangle at 250 to 300.
  if (w <= W && h <= H) {
    if (x >= 0 && y >= 0 && x + w <= W && y + h <= H) return;
    dx = x < 0 ? x : (x > W ? x - W : 0);
    dy = y < 0 ? y : (y > H ? y - H : 0);
    const double r = x + w - dx;
    if (r < 0) {
      dx += r;
    } else if (r > W) {
      dx += r - W;
    }
    const double b = y + h - dy;
    if (b < 0) {
      dy += b;
    } else if (b > H) {
      dy += b - H;
    }
  } else {
    // Too large to fit in at least one direction: its top left corner is brought to the view's.
    dx = x;
    dy = y;
  }
  if (dx == 0 && dy == 0) return;
  postStopTracking();
  GLMapMoveBy(world_, static_cast<float>(-dx), static_cast<float>(-dy), animated);
  setNeedsDisplayGL();
}

// The largest of 0.5, 0.25, 0.125 and so on that does not exceed the value: 0.3 gives 0.25, and
// 0.5 or more gives 0.5. The lower bound ends the loop for zero and negative values, at about
// 0.000015.
float GVMapView::fitScale(float value) {
  float candidate = 0.5f;
  while (candidate > value && candidate >= 0.00002f) candidate /= 2;
  return candidate;
}

_ZGMapPoint GVMapView::devToGeo(platform::Point point) {
  double longitude = 0, latitude = 0;
  GLMapScreenToLonLat(world_, static_cast<float>(point.x), static_cast<float>(point.y), &longitude, &latitude);
  return CoordinateTransformer::coordinateToClientPoint({longitude, latitude});
}

// The result includes the frame's origin, so it is in the superview's coordinates, while devToGeo
// takes the view's own. With the frame at (0, 64), the map point under (10, 20) comes back as
// about (10, 84).
platform::Point GVMapView::geoToDev(_ZGMapPoint point) {
  float x = 0, y = 0;
  GLMapPointToScreen(world_, point, &x, &y);
  return {x + frame().x(), y + frame().y()};
}

std::string GVMapView::mapGetCityByPos(_ZGMapPoint point) {
  char buffer[256] = {};
  GLMapGetCityByPos(world_, point, buffer, sizeof buffer);
  // Bounded by the buffer, so a name that fills all 256 bytes without a terminator is not read
  // past its end.
  const size_t length = strnlen(buffer, sizeof buffer);
  auto decoded = platform::decodeText(
      platform::ByteView(reinterpret_cast<const uint8_t*>(buffer), length), platform::TextEncoding::GB18030);
  return decoded ? decoded.value() : std::string();
}

std::string GVMapView::currentCity() { return mapGetCityByPos(centerCoordinate()); }

// A plain function for the C engine; the context is the view that initSelf registered. Events
// other than 0 and 1 are ignored.
int GVMapView::engineEvent(void* context, int event, int argument1, int argument2) {
  if (!context) return 0;
  auto* view = static_cast<GVMapView*>(context);
  // The scale-changed flag comes as the second argument.
  if (event == 0) view->mapPositionChanged(argument2 != 0);
  if (event == 1) view->annotationItemMoved(argument1);
  return 0;
}

void GVMapView::mapPositionChanged(bool scaleChanged) {
  if (scaleChanged) updateScaleView();
  // The callouts stand over their markers wherever the camera went.
  if (GVMapCallouts::bubble) GVMapCallouts::bubble->updatePosition();
  if (GVMapCallouts::mini) GVMapCallouts::mini->updatePosition();
  // Told last, so the delegate finds the callouts already at their new places.
  if (delegate_) delegate_->mapViewDidChangePosition(*this, scaleChanged);
}

// Overlays, routes, traffic and modes.

void GVMapView::addOpenGLOverlay(int type, GLMapAnnotationItem* items, int count) {
  GLMapAddOverlay(world_, type, items, count);
  setNeedsDisplayGL();
}

void GVMapView::removeOpenGLOverlay(int type) {
  GLMapRemoveOverlay(world_, type);
  setNeedsDisplayGL();
}

void GVMapView::setOpenGLOverlayHidden(int type, bool hidden) {
  GLMapSetOverlayHidden(world_, type, hidden);
  setNeedsDisplayGL();
}

// Null points clear the group instead. Both counts are narrowed to 16 bits, so neither may exceed
// 65535.
void GVMapView::showRoute(const double* points, int doubleCount, int segmentCount, const OverlayLineInfo* segments,
                          int trafficCount, const OverlayLineInfo* traffic, int type) {
  if (!points) {
    GLMapClearRouteGroup(world_, type);
  } else {
    GLMapShowRoutes(world_, points, doubleCount, segments, static_cast<uint16_t>(segmentCount), traffic,
                    static_cast<uint16_t>(trafficCount), type);
  }
  setNeedsDisplayGL();
}

void GVMapView::clearRouteGroup(int type) {
  GLMapClearRouteGroup(world_, type);
  setNeedsDisplayGL();
}

void GVMapView::setSelectedRoute(int index, int type) {
  GLMapSelectRoute(world_, index, type);
  setNeedsDisplayGL();
}

void GVMapView::setRouteSegment(int segment, int type) {
  GLMapSetRouteSegment(world_, segment, type);
  setNeedsDisplayGL();
}

void GVMapView::setNavigationRouteColor() {
  // Guidance's route is drawn in traffic colours only while the traffic layer shows.
  if (GLMapGetMapMode(world_) != 3) return;
  // Reads showTraffic_ as it stands now: after setShowTraffic this has to be called again for the
  // route to follow.
  GLMapSetNavRoutePlainColor(world_, !showTraffic_);
  setNeedsDisplayGL();
}

void GVMapView::setStreetViewMode(bool streetView) {
  GLMapSetStreetViewMode(world_, streetView);
  streetViewMode_ = streetView;
  setNeedsDisplayGL();
}

void GVMapView::setRouteArrowSegmentIndex(int segment, int actionLength) {
  GLMapSetRouteArrow(world_, segment, actionLength);
  setNeedsDisplayGL();
}

void GVMapView::setShowTraffic(bool show) {
  GLMapSetShowTraffic(world_, show);
  showTraffic_ = show;
  setNeedsDisplayGL();
}

void GVMapView::setTrafficData(const std::vector<uint8_t>& data, const std::string& cityName, bool allRefresh) {
  if (cityName.empty()) return;
  // The same encoding as in isCityHasTrafficData, so that the name stored here is the one looked
  // up there.
  const std::string name = toGB18030(cityName);
  GLMapSetTrafficData(world_, data.data(), static_cast<int32_t>(data.size()), name.c_str(), allRefresh);
}

// Deferred to the main run loop, by which time the view may be gone. The task therefore holds the
// engine's handle, not the view, and asks whether it is still valid.
void GVMapView::clearTrafficData() {
  GLMapHandle world = world_;
  platform::RunLoop::main().perform([world] {
    if (GLMapIsValid(world)) GLMapClearTrafficData(world);
  });
}

bool GVMapView::isCityHasTrafficData(const std::string& cityName) {
  if (cityName.empty()) return false;
  return GLMapCityHasTraffic(world_, toGB18030(cityName).c_str());
}

void GVMapView::setMapMode(int mode) {
  // Set before the mode, so that labels the engine draws for the new mode already use its font.
  graphics_.setFontName(mode == 2 ? "STHeitiSC-Medium" : "Helvetica");
  GLMapSetMapMode(world_, mode);
  setNeedsDisplayGL();
}

bool GVMapView::sateliteMode() { return GLMapGetMapMode(world_) == 2; }

// Switching off acts only from mode 2, so another mode, such as 3 during guidance, is not
// disturbed. It goes to mode 1, not to whatever mode came before.
void GVMapView::setSateliteMode(bool satellite) {
  if (satellite) {
    setMapMode(2);
  } else if (sateliteMode()) {
    setMapMode(1);
  }
}

// Takes effect once; later calls are ignored. The view is set before the operation is queued,
// since it may start at once. The view keeps its own reference so that the destructor can cancel
// it and wait.
void GVMapView::startTrafficUpdates(std::shared_ptr<TrafficDataManager> traffic) {
  if (traffic_ || !traffic) return;
  traffic_ = std::move(traffic);
  traffic_->setMap(this);
  operationUpdateQueue_ = std::make_unique<platform::OperationQueue>();
  operationUpdateQueue_->addOperation(traffic_);
}

void GVMapView::lockEngine() { GLMapLock(world_); }
void GVMapView::unlockEngine() { GLMapUnlock(world_); }
void GVMapView::clearCache() { GLMapClearCache(world_); }

// A download without data is reported too, as a null pointer with size 0; the URL tells the engine
// which tile it was.
void GVMapView::operationDidFinishWithData(TileDownloadOperation& operation, const platform::Data* data) {
  GLMapTileDataArrived(world_, operation.urlString().c_str(), data ? data->data() : nullptr,
                       data ? static_cast<int32_t>(data->size()) : 0);
}

// Snapshots.

std::shared_ptr<const platform::Image> GVMapView::snapshotCenterAtSize(platform::Size size) {
  const double density = screenScale() >= 2 ? 2.0 : 1.0;
  // Pixels, at the engine's density rather than the screen's scale: 100 by 50 points on a screen
  // of scale 3 give an image of 200 by 100.
  const int width = static_cast<int>(size.width * density), height = static_cast<int>(size.height * density);
  if (width <= 0 || height <= 0) return nullptr;
  std::vector<uint8_t> pixels(size_t{4} * width * height, 0);
  // The engine reads at most the viewport, packed at that width: copy it into the full rows.
  const int readWidth = std::min(width, static_cast<int>(width_ * screenScale()));
  // With a viewport of 750 by 1334, a request for 800 by 600 pixels reads 750 by 600, and the 50
  // columns on the right stay black.
  const int readHeight = std::min(height, static_cast<int>(height_ * screenScale()));
  platform::GLDriverLock driver;
  // Without a usable context the result is an all-black image, not null.
  if (readWidth > 0 && readHeight > 0 && context_ && context_->makeCurrent()) {
    std::vector<uint8_t> read(size_t{4} * readWidth * readHeight, 0);
    GLMapReadPixels(world_, read.data(), readWidth, readHeight);
    // GL rows come bottom first; the image's top row is the frame's top.
    for (int row = 0; row < readHeight; ++row) {
      std::copy_n(read.data() + size_t{4} * readWidth * (readHeight - 1 - row), size_t{4} * readWidth,
                  pixels.data() + size_t{4} * width * row);
    }
  }
  // Opaque RGB: the alpha the frame left is not part of the picture.
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  return platform::Image::fromRgba(width, height, pixels, false, 1.0);
}

// Borrows the live camera: it is saved, moved, drawn once off screen and put back. The early
// return comes before the overlays are hidden, so hiding and restoring stay paired.
std::shared_ptr<const platform::Image> GVMapView::snapshotAroundPoint(_ZGMapPoint point, int level,
                                                                      platform::Size size, bool hidePointOverlays) {
  if (platform::Application::sharedApplication().applicationState() != platform::ApplicationState::Active) {
    return nullptr;
  }
  if (hidePointOverlays) saveHideAllOverlays();
  const _ZGMapPoint centre = centerCoordinate();
  const int oldLevel = scale();
  GLMapSetCenterAndLevel(world_, point, level, false);
  // Needed for the draw below, which does nothing without a request.
  setNeedsDisplayGL();
  drawViewAnimated(false, false);
  auto image = snapshotCenterAtSize(size);
  GLMapSetCenterAndLevel(world_, centre, oldLevel, false);
  // The buffer now holds the borrowed view; this request makes the next frame draw the restored
  // one.
  setNeedsDisplayGL();
  if (hidePointOverlays) restoreAllOverlaysHiddenStatus();
  return image;
}
