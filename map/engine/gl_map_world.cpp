/*
 * Runs the map camera and the animations that move it. Moves, zooms and turns become animation
 * requests under string keys, some inside a Transaction that gives them a duration; setValueForKey
 * limits the values, stores them in geometry_ and raises change flags. stepAnimations then turns
 * those flags into a redraw and one event for the callback. The class also answers taps, from
 * compass to overlays to labels, and plays the marker drop and halo effects, whose completions
 * check destroying_ before they start anything new.
 */
#include "map/engine/gl_map_world.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/coordinate_transformer.hpp"
#include "map/engine/geometry.hpp"
#include "map/engine/gl_map_overlay_manager.hpp"
#include "map/engine/gl_map_tile_manager.hpp"
#include "map/engine/location_overlay_item.hpp"

namespace {

constexpr double kPi = std::numbers::pi;

// std::clamp passes NaN through, so setValueForKey sends a tilt through this first; infinities are
// replaced as well.
float finiteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

// One transaction of the animation manager, committed when it goes out of scope.
class Transaction {
 public:
  Transaction(GLMapAnimationManager& animations, double duration, bool fromCurrent, int curve = 0,
              double delay = 0.0)
      : animations_(animations) {
    animations_.begin();
    animations_.setDuration(duration);
    if (delay > 0) animations_.setDelay(delay);
    if (curve) animations_.setCurve(curve);
    if (fromCurrent) animations_.setBeginFromCurrentState(true);
  }
  void completion(GLMapCompletionFunction function, void* context) {
    // The lambda holds a copy of the function and nothing of this Transaction, which is gone when
    // the animation ends. A null function registers no completion at all.
    if (function) animations_.setCompletion([function](int finished, void* c) { function(finished, c); }, context);
  }
  ~Transaction() { animations_.commit(); }

 private:
  GLMapAnimationManager& animations_;
};

}  // namespace

GLMapWorld::GLMapWorld(const GLMapWorldSettings& settings, GLMapTextureDeleter& deleter, GLMapViewportGL& graphics)
    : settings_(settings), camera_(graphics), icons_(deleter) {
  icons_.setBudget(kIconCacheBudget);
  geometry_.setDensity(settings_.density);
  overlays_ = std::make_unique<GLMapOverlayManager>(*this);
  geometry_.setCenter(GLMapViewGeometry::kInitialCenterX, GLMapViewGeometry::kInitialCenterY);
  setScaleValue(1.0f / 128.0f);
  tiles_ = std::make_unique<GLMapTileManager>(*this, settings_.retina, deleter);
  dirty_ = scaleChanged_ = positionChanged_ = true;
}

GLMapWorld::~GLMapWorld() {
  // Set first, so that nothing torn down below can send an event and late completions return
  // before they start new animations.
  destroying_ = true;
  labelFades_.clear();
  tiles_.reset();
  overlays_.reset();
  // The animation manager goes with the members; its completions see destroying_.
}

int GLMapWorld::initTiles(const char* rootDirectory) {
  return tiles_->init(rootDirectory ? rootDirectory : "", settings_.tileSize);
}

// Two-component keys are matched first; after them any value without exactly one component is
// dropped, so the float branches never read a point's integer as float bits. Unknown keys are
// ignored.
void GLMapWorld::setValueForKey(std::string_view key, GLMapValue value) {
  if (key == "center.xy" && value.count == 2) {
    geometry_.setCenter(glmap::limitCenterX(value.first), glmap::limitCenterY(value.second));
    positionChanged_ = true;
  } else if (key == "center.xy.by" && value.count == 2) {
    // The offset comes in 1/256 points and says how far the content moves, so the centre goes the
    // other way. Dividing dy by cosTilt undoes the foreshortening. At level 12 (256 units per
    // point), fraction 1, unturned and untilted, the value (512, 0) is 2 points and lowers centre
    // x by 512 units.
    const double dx = value.first / 256.0, dy = value.second / 256.0;
    const double f = geometry_.levelFraction();
    const double units = geometry_.unitsPerPoint();
    const double cosTilt = std::cos(geometry_.tilt() * kPi / 180.0);
    const double r = geometry_.rotation() * kPi / 180.0;
    const double dyTilted = dy / cosTilt / f;
    const double moveX = (dx / f * std::cos(r) + dyTilted * std::sin(r)) * units;
    const double moveY = (dyTilted * std::cos(r) - dx / f * std::sin(r)) * units;
    geometry_.setCenter(glmap::limitCenterX(glmap::roundHalfUp(geometry_.centerX() - moveX)),
                        glmap::limitCenterY(glmap::roundHalfUp(geometry_.centerY() - moveY)));
    positionChanged_ = true;
  } else if (value.count != 1) {
    return;
  } else if (key == "scale") {
    setScaleValue(value.floatValue());
  } else if (key == "rotate") {
    geometry_.setRotation(glmap::normaliseDegrees(value.floatValue()));
    positionChanged_ = true;
  } else if (key == "skew") {
    geometry_.setTilt(std::clamp(finiteOr(value.floatValue(), 0.0f), 0.0f, glmap::kMaxTilt));
    positionChanged_ = true;
  } else if (key == "center.offsetY") {
    geometry_.setCenterOffsetY(finiteOr(value.floatValue(), 0.0f));
  }
}

GLMapValue GLMapWorld::valueForKey(std::string_view key) const {
  if (key == "center.xy") return GLMapValue::ofPoint(geometry_.centerX(), geometry_.centerY());
  if (key == "scale") return GLMapValue::ofFloat(scale_);
  if (key == "rotate") return GLMapValue::ofFloat(geometry_.rotation());
  if (key == "skew") return GLMapValue::ofFloat(geometry_.tilt());
  if (key == "center.offsetY") return GLMapValue::ofFloat(geometry_.centerOffsetY());
  return GLMapValue::none();
}

void GLMapWorld::setScaleValue(float scale) {
  const GLMapLevel level = glmap::levelForScale(scale);
  // Keeps the scale that levelForScale hands back, not the argument, so that scale_, level and
  // fraction describe the same zoom. A scale change counts as a position change too.
  scale_ = level.scale;
  geometry_.setLevel(level.level, level.fraction);
  scaleChanged_ = positionChanged_ = true;
}

void GLMapWorld::viewSizeDidChange() {
  overlays_->dropScreenGeometry();
  scaleChanged_ = positionChanged_ = true;
}

void GLMapWorld::projectToScreen(const BlockMapPoint& mapPoint, CanvasPoint& screenPoint) {
  float x = 0, y = 0;
  geometry_.mapToScreen({mapPoint.x, mapPoint.y}, &x, &y);
  // Points become pixels, 160.5 giving 321 at density 2. The clamp to ±1e9 keeps far-off points
  // within int32_t, where the cast would otherwise be undefined.
  const float density = settings_.density >= 2.0f ? 2.0f : 1.0f;
  screenPoint.x = static_cast<int32_t>(std::clamp(x * density, -1.0e9f, 1.0e9f));
  screenPoint.y = static_cast<int32_t>(std::clamp(y * density, -1.0e9f, 1.0e9f));
}

void GLMapWorld::setEventCallback(GLMapEventCallback callback, void* context) {
  eventCallback_ = callback;
  eventContext_ = context;
}

void GLMapWorld::sendEvent(int event, int argument1, int argument2) {
  if (eventCallback_ && !destroying_) eventCallback_(eventContext_, event, argument1, argument2);
}

void GLMapWorld::setPlatformCallbacks(const GLMapPlatformCallbacks& callbacks) {
  callbacks_ = callbacks;
  tiles_->setCallbacks(callbacks);
}

void GLMapWorld::stepAnimations(double timeSeconds) {
  bool dirty = false;
  animations_.step(timeSeconds, dirty);
  if (dirty) dirty_ = true;
  if (positionChanged_ || scaleChanged_) {
    // The flags are copied and cleared before the callback runs, so a camera change made inside it
    // raises them again and is reported by the next step.
    const bool scaleChanged = scaleChanged_;
    scaleChanged_ = positionChanged_ = false;
    dirty_ = true;
    sendEvent(0, 0, scaleChanged ? 1 : 0);
  }
}

double GLMapWorld::worldWidthPixels() const { return std::ldexp(static_cast<double>(settings_.tileSize), level()); }

// --- camera operations ---

void GLMapWorld::moveCenterTo(_ZGMapPoint point) {
  // Gives the request two forms, the absolute point and the same offset as a screen distance:
  // turned by the rotation, flattened by cosTilt and counted in 1/256 points. At level 12,
  // fraction 1 and no turn, a point 512 units east is 2 points away, hence 512.
  const double units = geometry_.unitsPerPoint();
  const double f = geometry_.levelFraction();
  const double dx = (static_cast<double>(point.x) - geometry_.centerX()) / units * f;
  const double dy = (static_cast<double>(point.y) - geometry_.centerY()) / units * f;
  const double r = geometry_.rotation() * kPi / 180.0;
  const double cosTilt = std::cos(geometry_.tilt() * kPi / 180.0);
  const double bx = (dx * std::cos(r) - dy * std::sin(r)) * 256.0;
  const double by = cosTilt * (dx * std::sin(r) + dy * std::cos(r)) * 256.0;
  const auto clampInt = [](double v) {
    return static_cast<int32_t>(std::clamp(glmap::roundHalfUp(v), int64_t{INT32_MIN}, int64_t{INT32_MAX}));
  };
  animations_.setOrAnimate(this, "center.xy", GLMapValue::ofPoint(point.x, point.y),
                           GLMapValue::ofPoint(clampInt(bx), clampInt(by)));
}

void GLMapWorld::moveByScreen(float dx, float dy) {
  animations_.setOrAnimate(this, "center.xy", GLMapValue::none(),
                           GLMapValue::ofPoint(static_cast<int32_t>(dx * 256.0f), static_cast<int32_t>(dy * 256.0f)));
}

void GLMapWorld::setScaleAnimated(float scale, bool animated) {
  if (animated) {
    Transaction transaction(animations_, 0.4, true);
    animations_.setOrAnimate(this, "scale", GLMapValue::ofFloat(scale), GLMapValue::none());
  } else {
    animations_.setOrAnimate(this, "scale", GLMapValue::ofFloat(scale), GLMapValue::none());
  }
  dirty_ = true;
}

void GLMapWorld::setCenter(_ZGMapPoint point, bool animated, GLMapCompletionFunction completion, void* context) {
  if (animated) {
    Transaction transaction(animations_, 0.4, true);
    transaction.completion(completion, context);
    moveCenterTo(point);
  } else {
    moveCenterTo(point);
    if (completion) completion(1, context);
  }
  dirty_ = true;
}

void GLMapWorld::setCenterAndLevel(_ZGMapPoint point, int32_t level, bool animated) {
  const float scale = glmap::scaleForLevel(level);
  if (animated) {
    Transaction transaction(animations_, 0.6, true, 0, 0.4);
    animations_.setOrAnimate(this, "scale", GLMapValue::ofFloat(scale), GLMapValue::none());
    moveCenterTo(point);
  } else {
    animations_.setOrAnimate(this, "scale", GLMapValue::ofFloat(scale), GLMapValue::none());
    moveCenterTo(point);
  }
  dirty_ = true;
}

void GLMapWorld::moveBy(float dx, float dy, bool animated) {
  if (animated) {
    Transaction transaction(animations_, 0.3, true);
    moveByScreen(dx, dy);
  } else {
    moveByScreen(dx, dy);
  }
  dirty_ = true;
}

bool GLMapWorld::nearViewCentre(float x, float y) const {
  return std::abs(x - geometry_.viewCenterX()) < kCentreTapRadius &&
         std::abs(y - geometry_.viewCenterY()) < kCentreTapRadius;
}

int GLMapWorld::zoomInAt(float x, float y) {
  // Returns -1 at the largest scale, 1 when the tap counts as central or no point was given,
  // written as (-1, -1), and 0 for a tap elsewhere. The zoom itself does not use the point.
  if (scale_ >= glmap::kMaxScale) return -1;
  const bool noPoint = x == -1.0f && y == -1.0f;
  // setCenterMoveDown can draw the centre a sixth of the height lower. In a 480-point view it then
  // sits at 320, and taking off 80 brings a tap there back to 240, the centre that nearViewCentre
  // compares with.
  if (!noPoint && isNavigationMode() && followWithHeading_) y -= geometry_.viewHeight() / 6.0f;
  {
    Transaction transaction(animations_, 0.3, false);
    animations_.setOrAnimate(this, "scale", GLMapValue::ofFloat(glmap::zoomStepScale(scale_, 2.0f)),
                             GLMapValue::none());
  }
  dirty_ = true;
  return noPoint || nearViewCentre(x, y) ? 1 : 0;
}

int GLMapWorld::zoomOut() {
  if (scale_ <= glmap::kMinScale) return -1;
  {
    Transaction transaction(animations_, 0.3, false);
    animations_.setOrAnimate(this, "scale", GLMapValue::ofFloat(glmap::zoomStepScale(scale_, 0.5f)),
                             GLMapValue::none());
  }
  dirty_ = true;
  return 1;
}

// Keeps the map point at (x, y) in place by bringing it to the view centre, applying the change
// there and moving it back. In a 320 × 480 view with (100, 100) the moves are (60, 140) and (-60,
// -140); the second is measured at the new scale or rotation, so the steps must take effect in
// this order.
void GLMapWorld::zoomAbout(float x, float y, const std::function<void()>& change) {
  const float hx = geometry_.viewWidth() / 2.0f, hy = geometry_.viewHeight() / 2.0f;
  moveByScreen(hx - x, hy - y);
  change();
  moveByScreen(x - hx, y - hy);
  dirty_ = true;
}

bool GLMapWorld::pinch(float x, float y, float factor) {
  const bool centre = nearViewCentre(x, y);
  if (centre) x = geometry_.viewCenterX(), y = geometry_.viewCenterY();
  const float target = factor * scale_;
  zoomAbout(x, y, [&] { animations_.setOrAnimate(this, "scale", GLMapValue::ofFloat(target), GLMapValue::none()); });
  return centre;
}

void GLMapWorld::zoomByFactor(float scale, bool relative) {
  const float target = relative ? scale * scale_ : scale;
  animations_.setOrAnimate(this, "scale", GLMapValue::ofFloat(target), GLMapValue::none());
  dirty_ = true;
}

bool GLMapWorld::rotateAt(float x, float y, float radians) {
  const bool centre = nearViewCentre(x, y);
  if (centre) x = geometry_.viewCenterX(), y = geometry_.viewCenterY();
  const float current = geometry_.rotation();
  const float target = glmap::shortWayRound(current, current + radians * 360.0f / 6.2831852f);
  zoomAbout(x, y, [&] { animations_.setOrAnimate(this, "rotate", GLMapValue::ofFloat(target), GLMapValue::none()); });
  return centre;
}

void GLMapWorld::setRotation(float degrees, bool animated, GLMapCompletionFunction completion, void* context) {
  const float target = glmap::shortWayRound(geometry_.rotation(), degrees);
  if (animated) {
    Transaction transaction(animations_, 0.5, true, 2);
    transaction.completion(completion, context);
    animations_.setOrAnimate(this, "rotate", GLMapValue::ofFloat(target), GLMapValue::none());
  } else {
    animations_.setOrAnimate(this, "rotate", GLMapValue::ofFloat(target), GLMapValue::none());
    if (completion) completion(1, context);
  }
  dirty_ = true;
}

void GLMapWorld::setSkew(float degrees, bool animated, GLMapCompletionFunction completion, void* context) {
  // setValueForKey limits the tilt too, but an animation aimed past the limit would sit there for
  // the rest of its time.
  const float target = std::clamp(degrees, 0.0f, glmap::kMaxTilt);
  if (animated) {
    Transaction transaction(animations_, 0.5, true, 2);
    transaction.completion(completion, context);
    animations_.setOrAnimate(this, "skew", GLMapValue::ofFloat(target), GLMapValue::none());
  } else {
    animations_.setOrAnimate(this, "skew", GLMapValue::ofFloat(target), GLMapValue::none());
    if (completion) completion(1, context);
  }
  dirty_ = true;
}

void GLMapWorld::resetRotateAndSkew() {
  Transaction transaction(animations_, 0.5, false, 2);
  animations_.setOrAnimate(this, "skew", GLMapValue::ofFloat(0.0f), GLMapValue::none());
  animations_.setOrAnimate(this, "rotate", GLMapValue::ofFloat(glmap::shortWayRound(geometry_.rotation(), 0.0f)),
                           GLMapValue::none());
  dirty_ = true;
}

void GLMapWorld::fling(float vx, float vy) {
  Transaction transaction(animations_, 0.6, true);
  // The velocity comes divided by -60 (points a frame, against the finger); the content glides
  // on the way the finger went, as a move by the finger's offset takes it.
  moveByScreen(-0.12f * vx, -0.12f * vy);
  dirty_ = true;
}

void GLMapWorld::stopMoving() { animations_.cancel(this, "center.xy", true); }

void GLMapWorld::setCenterMoveDown(bool down) {
  // The offset is a sixth of the height, the same amount zoomInAt takes off a tap, so the two must
  // change together. A 480-point view gives 80.
  const float target = down ? geometry_.viewHeight() / 6.0f : 0.0f;
  if (target == geometry_.centerOffsetY()) return;
  Transaction transaction(animations_, 0.6, false);
  animations_.setOrAnimate(this, "center.offsetY", GLMapValue::ofFloat(target), GLMapValue::none());
  dirty_ = true;
}

void GLMapWorld::setMapMode(int32_t mode) {
  // The tile manager is told only of a real change. Modes other than 2 and 3 get the standard
  // renderer, while mapMode_ keeps the number as given.
  if (mode != mapMode_) {
    tiles_->setMapMode(mode == 2 ? GLMapTileManager::RendererSatellite
                                 : (mode == 3 ? GLMapTileManager::RendererNavigation
                                              : GLMapTileManager::RendererStandard));
  }
  mapMode_ = mode;
  dirty_ = true;
}

// Finds the largest tried scale at which the region fits between the insets. It tries scales on
// the live geometry, from 1 downwards in steps of 1.1, then puts scale and centre back and
// requests the result as a normal change. The trials leave the change flags raised, so the next
// step sends an event even if the camera ends where it was.
void GLMapWorld::showRegion(double longitudeSpan, double latitudeSpan, float top, float left, float bottom,
                            float right, double centerLongitude, double centerLatitude, bool animated,
                            GLMapCompletionFunction completion, void* context) {
  const float keptScale = scale_;
  const _ZGMapPoint keptCentre = center();
  const _ZGMapPoint southWest = CoordinateTransformer::coordinateToClientPoint(
      {centerLongitude - longitudeSpan / 2.0, centerLatitude - latitudeSpan / 2.0});
  const _ZGMapPoint northEast = CoordinateTransformer::coordinateToClientPoint(
      {centerLongitude + longitudeSpan / 2.0, centerLatitude + latitudeSpan / 2.0});
  const _ZGMapPoint regionCentre = CoordinateTransformer::coordinateToClientPoint({centerLongitude, centerLatitude});
  if (geometry_.tilt() > 0) {
    top -= 30.0f;
    bottom -= 40.0f;
  }
  const float width = static_cast<float>(geometry_.viewWidth()), height = static_cast<float>(geometry_.viewHeight());
  const float cx = static_cast<float>(geometry_.viewCenterX()), cy = static_cast<float>(geometry_.viewCenterY());
  float s = 1.0f;
  _ZGMapPoint finalCentre = regionCentre;
  while (true) {
    setScaleValue(s);
    geometry_.setCenter(glmap::limitCenterX(regionCentre.x), glmap::limitCenterY(regionCentre.y));
    // Taking the point under the shifted position as centre moves the region to the middle of the
    // free area: with top = 100 and bottom = 0 the point 50 above the middle is taken, and on an
    // untilted map the region sinks by 50.
    const _ZGMapPoint shifted = geometry_.screenToMap(cx + (right - left) / 2.0f, cy - (top - bottom) / 2.0f);
    geometry_.setCenter(glmap::limitCenterX(shifted.x), glmap::limitCenterY(shifted.y));
    float swx = 0, swy = 0, nex = 0, ney = 0;
    geometry_.mapToScreen(southWest, &swx, &swy);
    geometry_.mapToScreen(northEast, &nex, &ney);
    finalCentre = center();
    if (std::abs(nex - swx) < width - left - right && std::abs(swy - ney) < height - top - bottom) {
      // Evens out the gaps above and below. With 40 points free at the top and 20 at the bottom
      // the centre goes 10 points down the screen, which lifts the region to 30 and 30 when
      // untilted.
      finalCentre = geometry_.screenToMap(cx, cy + ((ney - top) - (height - swy - bottom)) / 2.0f);
      break;
    }
    // Ends the loop for regions too large to fit: the smallest scale is used with the centre of
    // the last trial.
    if (s / 1.1f <= glmap::kMinScale) {
      s = glmap::kMinScale;
      break;
    }
    s /= 1.1f;
  }
  // The real camera must be back before the request, so that an animation starts from what the
  // user sees.
  setScaleValue(keptScale);
  geometry_.setCenter(keptCentre.x, keptCentre.y);
  finalCentre = {glmap::limitCenterX(finalCentre.x), glmap::limitCenterY(finalCentre.y)};
  if (animated) {
    Transaction transaction(animations_, 0.4, false, 0, 0.4);
    transaction.completion(completion, context);
    animations_.setOrAnimate(this, "scale", GLMapValue::ofFloat(s), GLMapValue::none());
    animations_.setOrAnimate(this, "center.xy", GLMapValue::ofPoint(finalCentre.x, finalCentre.y), GLMapValue::none());
  } else {
    animations_.setOrAnimate(this, "scale", GLMapValue::ofFloat(s), GLMapValue::none());
    animations_.setOrAnimate(this, "center.xy", GLMapValue::ofPoint(finalCentre.x, finalCentre.y), GLMapValue::none());
    if (completion) completion(1, context);
  }
  dirty_ = true;
}

// --- hit test ---

void GLMapWorld::compassCentre(float* x, float* y) {
  const GLMapTextureEntry* compass = icon("compass.png");
  const float w = compass ? static_cast<float>(compass->width) : 0.0f;
  const float h = compass ? static_cast<float>(compass->height) : 0.0f;
  const bool retina = settings_.density >= 2.0f;
  *x = compassLeft_ + (retina ? w / 2.0f : w);
  *y = compassTop_ + (retina ? h / 2.0f : h);
}

void GLMapWorld::hitTest(float x, float y, GLMapTappedElement& element) {
  element = GLMapTappedElement{};
  // A touch stops a gliding map before anything is tested. The targets are then tried in order and
  // the first hit wins; with none, the type stays None.
  animations_.cancel(this, "center.xy", true);
  if (compassShown()) {
    float cx = 0, cy = 0;
    compassCentre(&cx, &cy);
    if (std::abs(x - cx) <= 33.0f && std::abs(y - cy) <= 33.0f) {
      element.type = GLMapTappedElement::Compass;
      return;
    }
  }
  overlays_->hitTest(x, y, element);
  if (element.type != GLMapTappedElement::None) return;
  const int32_t density = settings_.density >= 2.0f ? 2 : 1;
  for (int32_t i = 0; i < labelCount_; ++i) {
    const GLMapLabel& label = labels_[i];
    if (!label.visible) continue;
    float sx = 0, sy = 0;
    geometry_.mapToScreen({label.x, label.y}, &sx, &sy);
    // The distance runs from the tap to the label's anchor, in whole points times density. offsetX
    // is how far the anchor lies from the box's left edge: with width 60 and offsetX 30, taps less
    // than 30 pixels to either side hit. The bounds are exclusive.
    const int64_t dx = static_cast<int64_t>(sx - x) * density;
    const int64_t dy = static_cast<int64_t>(sy - y) * density;
    if (label.offsetX - label.width < dx && dx < label.offsetX && label.offsetY - label.height < dy &&
        dy < label.offsetY) {
      element.type = GLMapTappedElement::Label;
      element.x = label.x;
      element.y = label.y;
      const int32_t units = std::clamp(label.nameLength, 0, 31);
      std::memcpy(element.name, label.name, sizeof(uint16_t) * static_cast<size_t>(units));
      element.name[units] = 0;
      return;
    }
  }
}

// --- marker animations ---

void GLMapWorld::startDropDown(int32_t type, GLMapCompletionFunction completion, void* context) {
  GLMapOverlay* overlay = overlays_->overlayOfType(type);
  if (!overlay || overlay->items().empty()) {
    if (completion) completion(1, context);
    return;
  }
  double d = 0.0;
  for (auto& item : overlay->items()) {
    float sx = 0, sy = 0;
    item->screenPoint(&sx, &sy);
    item->setScreenOffsetY(sy);
    d = std::max(0.0, static_cast<double>(sy)) / 900.0;
  }
  {
    // This transaction has its own block so that it is committed before the squash begins a second
    // one.
    Transaction fall(animations_, d, false);
    for (auto& item : overlay->items()) item->setScreenOffsetY(0.0f);
  }
  // The squash at landing, then back to full height with the caller's completion.
  std::vector<GLMapRef<GLMapOverlayItem>> items = overlay->items();
  // The fall covers 900 points a second, so 450 points take 0.5 s; the squash then waits 0.4 s and
  // its 0.1 s ends with the landing.
  Transaction squash(animations_, 0.1, false, 2, std::max(0.0, d - 0.1));
  // The captured items hold references, so the markers outlive a change of the overlay in the
  // meantime. The world is held only as a plain pointer, hence the destroying_ check.
  animations_.setCompletion(
      [this, items, completion, context](int finished, void*) {
        if (destroying_) {
          if (completion) completion(0, context);
          return;
        }
        if (finished) {
          Transaction back(animations_, 0.1, false, 2);
          back.completion(completion, context);
          for (auto& item : items) item->setScaleY(1.0f);
        } else {
          // Interrupted: the height is written directly, without a further animation, and the
          // caller still gets 1.
          for (auto& item : items) item->setValueForKey("scale.y", GLMapValue::ofFloat(1.0f));
          if (completion) completion(1, context);
        }
      },
      nullptr);
  for (auto& item : overlay->items()) item->setScaleY(0.95f);
}

void GLMapWorld::startWaveAnimation() {
  LocationOverlayItem* marker = overlays_->locationItem(8);
  if (!marker) return;
  // Written directly, so the halo starts from nothing before the setters further down animate it:
  // up to alpha 1 and scale 0.5 in 0.3 s, then out to scale 1.5 and alpha 0 in 0.6 s.
  marker->setValueForKey("halo.alpha", GLMapValue::ofFloat(0.0f));
  marker->setValueForKey("halo.scale", GLMapValue::ofFloat(0.0f));
  // The completion runs later, so it holds its own reference; the plain marker pointer would not
  // keep the item alive.
  GLMapRef<LocationOverlayItem> held = GLMapRef<LocationOverlayItem>::retained(marker);
  Transaction rise(animations_, 0.3, false);
  animations_.setCompletion(
      [this, held](int finished, void*) {
        if (destroying_) return;
        if (finished) {
          Transaction fade(animations_, 0.6, false);
          held->setHaloAlpha(0.0f);
          held->setHaloScale(1.5f);
        } else {
          // Cut short, the halo is hidden at once; its scale can stay, as the next start resets
          // it.
          held->setValueForKey("halo.alpha", GLMapValue::ofFloat(0.0f));
        }
      },
      nullptr);
  marker->setHaloAlpha(1.0f);
  marker->setHaloScale(0.5f);
}
