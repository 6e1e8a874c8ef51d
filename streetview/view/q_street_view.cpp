// The street-view view: creation and teardown, the drawing surface, the application's life cycle,
// the public operations and the application overlays.
#include "streetview/view/q_street_view.hpp"

#include <cmath>
#include <cstring>
#include <filesystem>

#include "core/server_addresses.hpp"
#include "platform/foundation/application_notifications.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/gl/gl_driver_lock.hpp"
#include "platform/gl/gles.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/ui_types.hpp"
#include "streetview/engine/image_loading.hpp"
#include "streetview/view/sv_label_bitmaps.hpp"

using namespace platform;

namespace {

constexpr std::string_view kLogoImage = "VURNStreetView.bundle/sv_streetview_logo.png";

// Pixels per point of the drawing surface: the screen's scale, truncated to a whole number.
double wholeScale() { return std::max(1.0, std::trunc(Screen::mainScreen().scale())); }

}  // namespace

// (latitude + 90) times pi/360 is half the angle from the south pole in radians; dividing the
// logarithm by pi/180 turns it into degrees, which kMetresPerDegree scales. Latitude 0 gives tan
// 45° = 1, logarithm 0 and y 0. At latitude -90 the logarithm is minus infinity, so callers must
// stay off the poles.
void QStreetView::mercatorFromLongitudeLatitude(double longitude, double latitude, double* x, double* y) {
  *x = std::trunc(longitude * kMetresPerDegree);
  *y = std::trunc(std::log(std::tan((latitude + 90) * 0.008726646259971648)) / 0.017453292519943295 * kMetresPerDegree);
}

// Inverts the formula above: y 0 gives exp 0 = 1, an arc tangent of 45°, doubled to 90, less 90 =
// latitude 0. The input's fraction is dropped first, so whole units are the finest step.
void QStreetView::longitudeLatitudeFromMercator(double x, double y, double* longitude, double* latitude) {
  *longitude = std::trunc(x) / kMetresPerDegree;
  *latitude = std::atan(std::exp(std::trunc(y) / kMetresPerDegree * 0.017453292519943295)) / 0.008726646259971648 - 90;
}

bool QStreetView::isRetina() { return Screen::mainScreen().scale() >= 2; }

// Setup can fail, which a constructor cannot report as null, so it runs in initialize(). A view
// given up here still goes through the destructor, which therefore has to cope with a missing
// context and world.
std::shared_ptr<QStreetView> QStreetView::create(const Rect& frame, std::shared_ptr<GLContext> context) {
  assertMainThread("QStreetView::create");
  auto view = std::make_shared<QStreetView>(Passkey{}, frame);
  if (!view->initialize(std::move(context))) return nullptr;
  return view;
}

QStreetView::QStreetView(Passkey, const Rect& frame)
    : OpenGLView(frame),
      motion_([this](int32_t code, const void* data, int32_t length) { send(code, data, length); }, [this] { dirty_ = true; }) {}

bool QStreetView::initialize(std::shared_ptr<GLContext> context) {
  setBackgroundColor(Color::clear());
  setExclusiveTouch(false);
  setMultipleTouchEnabled(true);
  isSupportES2_ = true;
  initStreetViewAPIGesture();
  observeApplication();
  // The drawing surface: opaque, whole pixels per point.
  setOpaque(true);
  setContentScaleFactor(wholeScale());
  layer().setContentsScale(wholeScale());
  // The context comes before the engine, which makes GL objects as it starts.
  m_fWdith = static_cast<float>(frame().width());
  m_fHeight = static_cast<float>(frame().height());
  // allocContext_ records ownership: the destructor clears the current context only when it was
  // made here.
  if (context) {
    context_ = std::move(context);
    allocContext_ = false;
  } else {
    std::string error;
    context_ = GLContext::create(&error);
    allocContext_ = true;
    if (!context_) log(LogLevel::Warning, "streetview", "no OpenGL ES 1 context: " + error);
  }
  // The world needs a current context, so a view without one stops here and create() returns null.
  if (!context_ || !(context_->isCurrent() || context_->makeCurrent())) return false;
  SVSetImageDecoder(SVPlatformDecodeImage);
  pWorld = SVWorldCreate(isRetina(), isSupportES2_);
  SVWorldSetEndpoints(pWorld, serverAddress(kStreetViewTileServerSetting).c_str(), serverAddress(kStreetViewInfoServerSetting).c_str(),
                      serverAddress(kStreetViewImageServerSetting).c_str());
  std::error_code error;
  const auto cache = Sandbox::cachesDirectory() / "streetview_cache";
  // create_directories returns false for a folder that already exists, so its result is dropped
  // and is_directory decides. Without the folder the engine is given no cache directory.
  if (std::filesystem::create_directories(cache, error), std::filesystem::is_directory(cache, error)) {
    SVWorldSetCacheDirectory(pWorld, (cache.string() + "/").c_str());
  }
  // The engine's viewport is in pixels, at the same whole scale as the layer: 320 points at scale
  // 2 make 640.
  const double s = wholeScale();
  SVWorldSetViewport(pWorld, 0, 0, static_cast<int>(m_fWdith * s), static_cast<int>(m_fHeight * s));
  isDrawingLock_ = isAfterDrawAgain_ = dirty_ = isAnimationDrawing_ = false;
  setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  streetViewInfo_ = QStreetViewInfo{};
  motion_.setIsSupportMotionManager(true);
  openGLRenderTimer_ = std::make_unique<QOpenGLRenderTimer>();
  openGLRenderTimer_->setDelegate(this);
  openGLRenderTimer_->startOpenGLRenderTimer();
  loadStreetViewIcons();
  if (auto logo = svbitmaps::resourceImage(kLogoImage)) {
    auto logoView = std::make_shared<ImageView>(logo);
    const Size size = logo->size();
    // Six points from the left and bottom edges: a logo 20 high in a view 480 high sits at y 454.
    // The flexible top and right margins keep it in that corner when the view is resized.
    logoView->setFrame({6, frame().height() - 6 - size.height, size.width, size.height});
    logoView->setAutoresizingMask(ViewAutoresizingFlexibleTopMargin | ViewAutoresizingFlexibleRightMargin);
    logoImageView_ = logoView;
    addSubview(std::move(logoView));
  }
  createStreetViewBar();
  initOverlay(nullptr, 0);
  return true;
}

// The handlers capture a bare this and must not outlive the view, so their tokens are kept in
// observers_ for the destructor to drop.
void QStreetView::observeApplication() {
  NotificationCenter& center = NotificationCenter::defaultCenter();
  observers_.push_back(center.addMainThreadObserver(ApplicationDidReceiveMemoryWarningNotification, [this](const Notification&) { processLowMemory(); }));
  observers_.push_back(center.addMainThreadObserver(ApplicationDidEnterBackgroundNotification, [this](const Notification&) {
    // The worker is stopped before GLDriverLock is taken, since it may itself be waiting for that
    // lock. iOS allows no GL work in the background, so the frame clock stops too and glFinish
    // completes what was already submitted.
    hibernate();
    stopDeviceMotion();
    openGLRenderTimer_->stopOpenGLRenderTimer();
    GLDriverLock driver;
    if (context_ && context_->makeCurrent()) glFinish();
  }));
  observers_.push_back(center.addMainThreadObserver(ApplicationWillEnterForegroundNotification, [this](const Notification&) {
    startDeviceMotion();
    onNetAvailible();
    openGLRenderTimer_->startOpenGLRenderTimer();
  }));
  // Losing focus only finishes submitted GL work; the timer and the worker keep going until the
  // application enters the background.
  observers_.push_back(center.addMainThreadObserver(ApplicationWillResignActiveNotification, [this](const Notification&) {
    GLDriverLock driver;
    if (context_ && context_->makeCurrent()) glFinish();
  }));
}

QStreetView::~QStreetView() {
  *alive_ = false;
  // Observers and the timer go first, as both call into this object and use members torn down
  // below.
  observers_.clear();
  if (openGLRenderTimer_) {
    openGLRenderTimer_->setDelegate(nullptr);
    openGLRenderTimer_->stopOpenGLRenderTimer();
  }
  // Tearing down the world and the drawable releases GL objects, which needs their context
  // current.
  if (context_ && !context_->isCurrent()) context_->makeCurrent();
  stopDeviceMotion();
  destroyStreetView();
  backgroundThread_.reset();
  cancelDelayedSelectors();
  deleteDrawable();
  if (context_ && context_->isCurrent()) {
    glFinish();
    // A context of our own is not left current once it goes; the map's stays for the map.
    if (allocContext_) GLContext::clearCurrent();
  }
}

_LibToAppTaskInfo* QStreetView::send(int32_t code, const void* data, int32_t length) {
  return SVWorldSendMessage(pWorld, code, data, length);
}

void QStreetView::post(std::string_view name, std::any object) {
  NotificationCenter::defaultCenter().post(name, std::move(object), {}, this);
}

bool QStreetView::inBackground() const {
  return Application::sharedApplication().applicationState() == ApplicationState::Background;
}

void QStreetView::layoutSubviews() {
  OpenGLView::layoutSubviews();
  rebuild(bounds());
  isLayoutView_ = true;
  dirty_ = true;
}

void QStreetView::rebuild(const Rect& rect) {
  m_fWdith = static_cast<float>(rect.width());
  m_fHeight = static_cast<float>(rect.height());
  const double s = wholeScale();
  SVWorldSetViewport(pWorld, 0, 0, static_cast<int>(m_fWdith * s), static_cast<int>(m_fHeight * s));
  // The framebuffer is made again at the new size on the next draw.
  deleteDrawable();
}

void QStreetView::startStreetBySvid(const char* svid) { SVWorldStartBySvid(pWorld, svid, 0, 0); }

void QStreetView::startStreetBySvid(const char* svid, double x, double y) { SVWorldStartBySvid(pWorld, svid, x, y); }

// Sent as two floats, 8 bytes, where offsetAngle() sends two doubles, 16 bytes; the engine gets
// just a pointer and a length, so code and type must agree. streetViewInfo_ keeps the angles set
// here and is not touched by offsetAngle().
void QStreetView::setPitchAngle(float pitch, float yaw) {
  streetViewInfo_.pitchAngle = pitch;
  streetViewInfo_.yawAngle = yaw;
  const float angles[2] = {pitch, yaw};
  send(4, angles, sizeof(angles));
}

void QStreetView::offsetAngle(double pitch, double yaw) {
  const double offsets[2] = {pitch, yaw};
  send(5, offsets, sizeof(offsets));
}

// The first two arguments are ignored. A null name or svid sends nothing, as strncpy needs both.
void QStreetView::setAngleOfPOI(double, double, double poiX, double poiY, const char* poiName, const char* svid) {
  if (!poiName || !svid) return;
  SVTargetPoiRecord target;
  target.x = poiX;
  target.y = poiY;
  // Cut to the fields, keeping their terminating zeros.
  std::strncpy(target.name, poiName, sizeof(target.name) - 1);
  std::strncpy(target.svid, svid, sizeof(target.svid) - 1);
  target.kind = 0;
  send(7, &target, sizeof(target));
}

void QStreetView::getCurrentImg(SVSnapshotRecord* record) { send(8, record, record ? sizeof(*record) : 0); }

// The engine fills info in place through the pointer, although send() takes it as const.
_StreetViewInfo QStreetView::streetviewInfo() {
  _StreetViewInfo info;
  send(9, &info, sizeof(info));
  return info;
}

void QStreetView::getOriginX(int32_t* x, int32_t* y) { SVWorldGetOrigin(pWorld, x, y); }

// Maps to the engine's own numbering, such as landscape left to 2; portrait and unknown values
// give 0.
void QStreetView::setScreenOrientationOfOpenGLWorld(int interfaceOrientation) {
  int32_t code = 0;
  switch (interfaceOrientation) {
    case InterfaceOrientationPortraitUpsideDown: code = 1; break;
    case InterfaceOrientationLandscapeLeft: code = 2; break;
    case InterfaceOrientationLandscapeRight: code = 3; break;
    default: code = 0; break;
  }
  setScreenOrientation(code);
}

void QStreetView::initOverlay(const void* bytes, int32_t length) { send(0, bytes, length); }

// The engine may create GL objects for the new markers, so the context is made current first;
// dirty_ asks for a redraw.
void QStreetView::addPoiOverlay(const SVPoiList* list) {
  if (context_ && !context_->isCurrent()) context_->makeCurrent();
  SVWorldAddPoiOverlay(pWorld, list);
  dirty_ = true;
}

void QStreetView::removePoiOverlay() {
  SVWorldRemovePoiOverlay(pWorld);
  dirty_ = true;
}

void QStreetView::addPoiOverlayItem(const SVMarkerRecord* item, bool animated, bool scaleEffect) {
  if (context_ && !context_->isCurrent()) context_->makeCurrent();
  SVWorldAddPoiOverlayItem(pWorld, item, animated ? 1 : 0, scaleEffect ? 1 : 0);
  dirty_ = true;
}

void QStreetView::removePoiOverlayItem(intptr_t item) {
  SVWorldRemovePoiOverlayItem(pWorld, item);
  dirty_ = true;
}

bool QStreetView::addStreetViewOverlay(const std::shared_ptr<QStreetViewOverlay>& overlay) {
  if (inBackground() || !overlay) return false;
  // Held for as long as the marker is listed: the tag below is the overlay's address, which no
  // other object may reuse meanwhile.
  overlays_.push_back(overlay);
  SVMarkerRecord record;
  mercatorFromLongitudeLatitude(overlay->longitude, overlay->latitude, &record.x, &record.y);
  record.height = overlay->height;
  record.pixels = overlay->bitmapData();
  record.pixelBytes = static_cast<int32_t>(overlay->bitmapDataLength());
  record.imageWidth = static_cast<int32_t>(overlay->bitmapWidth());
  record.imageHeight = static_cast<int32_t>(overlay->bitmapHeight());
  record.tag = reinterpret_cast<intptr_t>(overlay.get());
  record.visibleLevel = static_cast<uint32_t>(overlay->visibleLevel);
  record.kind = 1;
  // record is a local, so its address is good only during this call.
  addPoiOverlayItem(&record, overlay->supportDropAnimation, overlay->supportScaleEffect);
  return true;
}

// True means that the application was not in the background; null entries are skipped without a
// sign.
bool QStreetView::addStreetViewOverlays(const std::vector<std::shared_ptr<QStreetViewOverlay>>& overlays) {
  if (inBackground()) return false;
  for (const auto& overlay : overlays) {
    if (overlay) addStreetViewOverlay(overlay);
  }
  return true;
}

bool QStreetView::removeStreetViewOverlay(const std::shared_ptr<QStreetViewOverlay>& overlay) {
  if (inBackground()) return false;
  const auto found = std::find(overlays_.begin(), overlays_.end(), overlay);
  if (!overlay || found == overlays_.end()) return false;
  // The engine is told before the erase, which may drop the last reference; overlay may even refer
  // to the erased element itself.
  removePoiOverlayItem(reinterpret_cast<intptr_t>(overlay.get()));
  overlays_.erase(found);
  return true;
}

bool QStreetView::removeStreetViewOverlays(const std::vector<std::shared_ptr<QStreetViewOverlay>>& overlays) {
  if (inBackground()) return false;
  for (const auto& overlay : overlays) {
    if (std::find(overlays_.begin(), overlays_.end(), overlay) != overlays_.end()) removeStreetViewOverlay(overlay);
  }
  return true;
}

bool QStreetView::removeAllStreetViewOverlays() {
  if (inBackground()) return false;
  // Ends because each pass removes one entry: addStreetViewOverlay() lets no null in, and a null
  // would make the removal fail and the loop spin forever.
  while (!overlays_.empty()) {
    // A copy, since a reference to the front would name another entry once the removal shifts the
    // list.
    const auto first = overlays_.front();
    removeStreetViewOverlay(first);
  }
  return true;
}

std::shared_ptr<QStreetViewOverlay> QStreetView::overlayForTag(intptr_t tag) const {
  // A tag is only ever compared, never followed: the engine's own markers carry other values.
  for (const auto& overlay : overlays_) {
    if (reinterpret_cast<intptr_t>(overlay.get()) == tag) return overlay;
  }
  return nullptr;
}

void QStreetView::onNetAvailible() { send(3, nullptr, 0); }

// May run again from the destructor after an earlier call: pWorld is then null and nothing is
// freed twice. exitThread(false) reports no cancellations, as the engine is about to go.
void QStreetView::destroyStreetView() {
  // Joined before the driver lock is taken: the thread may be waiting for it.
  if (backgroundThread_) backgroundThread_->exitThread(false);
  if (!pWorld) return;
  GLDriverLock driver;
  if (context_ && !context_->isCurrent()) context_->makeCurrent();
  SVWorldDestroy(pWorld);
  pWorld = nullptr;
}

// Unlike the teardown, this reports listed requests as cancelled, since the world lives on and can
// be told.
void QStreetView::hibernate() {
  if (backgroundThread_) backgroundThread_->exitThread(true);
}

void QStreetView::processLowMemory() {
  if (backgroundThread_) backgroundThread_->processLowMemory();
  SVWorldLowMemory(pWorld);
}

void QStreetView::setRequestTimeout(double seconds) {
  // Kept as well as passed on, because the thread may not exist yet.
  requestTimeout_ = seconds;
  if (backgroundThread_) backgroundThread_->setTimeoutInterval(seconds);
}
