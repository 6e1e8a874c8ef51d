/*
 * Keeps the state of one marker: its map point, angle, vertical scale and offset. The moving and
 * turning calls do not write these fields but hand a key and a target to the world's animations;
 * the same keys are read by valueForKey and written by setValueForKey. Hit testing projects the
 * map point anew on each call, so it follows the current view.
 */
#include "map/engine/gl_map_overlay_item.hpp"

#include "map/engine/geometry.hpp"
#include "map/engine/gl_map_world.hpp"

GLMapOverlayItem::GLMapOverlayItem(GLMapWorld& world, _ZGMapPoint point, const char* imageName, int32_t anchorX,
                                   int32_t anchorY, bool interactive, bool screenFixed, float angle)
    : world_(world),
      x_(point.x),
      y_(point.y),
      angle_(angle),
      screenFixed_(screenFixed),
      interactive_(interactive),
      icon_(std::make_unique<GLIcon>(imageName, anchorX, anchorY, world)) {}

// The point needs a value of count 2 and the other keys count 1; a mismatch or an unknown key
// changes nothing. Scale and offset are stored directly, as setScaleY and setScreenOffsetY would
// go back to the animations.
void GLMapOverlayItem::setValueForKey(std::string_view key, GLMapValue value) {
  if (key == "center.xy" && value.count == 2) {
    setPosition(value.first, value.second);
  } else if (value.count != 1) {
    return;
  } else if (key == "rotate") {
    setAngle(value.floatValue());
  } else if (key == "scale.y") {
    scaleY_ = value.floatValue();
  } else if (key == "screenOffsetY") {
    screenOffsetY_ = value.floatValue();
  }
}

GLMapValue GLMapOverlayItem::valueForKey(std::string_view key) const {
  if (key == "center.xy") return GLMapValue::ofPoint(x_, y_);
  if (key == "rotate") return GLMapValue::ofFloat(angle_);
  if (key == "scale.y") return GLMapValue::ofFloat(scaleY_);
  if (key == "screenOffsetY") return GLMapValue::ofFloat(screenOffsetY_);
  return GLMapValue::none();
}

void GLMapOverlayItem::screenPoint(float* x, float* y) const { world_.geometry().mapToScreen({x_, y_}, x, y); }

// The edges do not count as hits: a 40 × 40 icon anchored at (20, 20) on screen point (100, 100)
// is hit strictly between 80 and 120 both ways.
int GLMapOverlayItem::hitTest(float px, float py) {
  if (!interactive_) return 0;
  float sx = 0, sy = 0;
  screenPoint(&sx, &sy);
  const float left = sx - static_cast<float>(icon_->anchorX());
  const float top = sy - static_cast<float>(icon_->anchorY());
  return left < px && px < left + static_cast<float>(icon_->width()) && top < py &&
                 py < top + static_cast<float>(icon_->height())
             ? 1
             : 0;
}

// Both coordinates are stored before the event goes out, so whoever handles it reads the new
// point.
void GLMapOverlayItem::setPosition(int32_t x, int32_t y) {
  x_ = x;
  y_ = y;
  world_.sendEvent(1, static_cast<int>(reinterpret_cast<intptr_t>(this)), 0);
}

bool GLMapOverlayItem::isOnScreen() {
  float sx = 0, sy = 0;
  screenPoint(&sx, &sy);
  const auto& g = world_.geometry();
  return RectsOverlap(static_cast<int>(sx), static_cast<int>(sy), icon_->width(), icon_->height(), 0, 0,
                      g.viewWidth(), g.viewHeight()) != 0;
}

void GLMapOverlayItem::moveTo(int32_t x, int32_t y) {
  world_.animations().setOrAnimate(this, "center.xy", GLMapValue::ofPoint(x, y), GLMapValue::none());
}

void GLMapOverlayItem::setScaleY(float value) {
  world_.animations().setOrAnimate(this, "scale.y", GLMapValue::ofFloat(value), GLMapValue::none());
}

void GLMapOverlayItem::setScreenOffsetY(float value) {
  world_.animations().setOrAnimate(this, "screenOffsetY", GLMapValue::ofFloat(value), GLMapValue::none());
}

void GLMapOverlayItem::turnTo(float angle) {
  // Written as a negation so that NaN is turned away along with negative angles.
  if (!(angle >= 0.0f)) return;
  const float current = valueForKey("rotate").floatValue();
  world_.animations().setOrAnimate(this, "rotate", GLMapValue::ofFloat(glmap::shortWayRound(current, angle)),
                                   GLMapValue::none());
}
