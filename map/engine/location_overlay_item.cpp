/*
 * Keeps the state of a location marker: its image, its angle and the size of its accuracy circle.
 * The setters for accuracy and halo do not write their fields; they hand a key to the world's
 * animations, and setValueForKey stores a value given under that key. The key text must therefore
 * match in the setter, setValueForKey and valueForKey. Changes of position and angle can also move
 * or turn the whole map.
 */
#include "map/engine/location_overlay_item.hpp"

#include <cmath>
#include <numbers>

#include "map/engine/gl_map_world.hpp"

LocationOverlayItem::LocationOverlayItem(GLMapWorld& world, _ZGMapPoint point, bool interactive, bool friendLook)
    : GLMapOverlayItem(world, point, "location.png", 0, 0, interactive, false, kUpright), friendLook_(friendLook) {
  turnTo(0.0f);
}

void LocationOverlayItem::setValueForKey(std::string_view key, GLMapValue value) {
  if (value.count == 1 && key == "accuracy") {
    accuracy_ = value.floatValue();
  } else if (value.count == 1 && key == "halo.scale") {
    haloScale_ = value.floatValue();
  } else if (value.count == 1 && key == "halo.alpha") {
    haloAlpha_ = value.floatValue();
  } else {
    GLMapOverlayItem::setValueForKey(key, value);
  }
}

GLMapValue LocationOverlayItem::valueForKey(std::string_view key) const {
  if (key == "accuracy") return GLMapValue::ofFloat(accuracy_);
  if (key == "halo.scale") return GLMapValue::ofFloat(haloScale_);
  if (key == "halo.alpha") return GLMapValue::ofFloat(haloAlpha_);
  return GLMapOverlayItem::valueForKey(key);
}

int LocationOverlayItem::affectsDisplay() const { return const_cast<LocationOverlayItem*>(this)->isOnScreen() ? 1 : 0; }

void LocationOverlayItem::setPosition(int32_t x, int32_t y) {
  GLMapOverlayItem::setPosition(x, y);
  // The base class has taken the new position by now; a world being destroyed gets no animation or
  // redraw request.
  if (world_.destroying()) return;
  if (follow_) {
    world_.animations().setOrAnimate(&world_, "center.xy", GLMapValue::ofPoint(x, y), GLMapValue::none());
  }
  if (isOnScreen()) world_.setNeedsRedraw();
}

void LocationOverlayItem::setAngle(float angle) {
  angle_ = angle;
  if (headingUp_ && !world_.destroying()) {
    // The map turns by the negative angle so that the heading points up: 90 asks for -90, adjusted
    // against the current rotation.
    const float rotation = glmap::shortWayRound(world_.rotation(), -angle);
    world_.animations().setOrAnimate(&world_, "rotate", GLMapValue::ofFloat(rotation), GLMapValue::none());
  }
}

void LocationOverlayItem::setAccuracy(float metres) {
  // NaN is unequal to everything, so the first test alone would let it through.
  if (metres == accuracy_ || std::isnan(metres)) return;
  world_.animations().setOrAnimate(this, "accuracy", GLMapValue::ofFloat(metres), GLMapValue::none());
}

void LocationOverlayItem::setHeading(float degrees) {
  // The negated comparison refuses NaN along with negative values.
  if (degrees == angle_ || !(degrees >= 0.0f)) return;
  turnTo(degrees);
  if (isOnScreen()) world_.setNeedsRedraw();
}

void LocationOverlayItem::setValid(bool valid) {
  if (valid == valid_) return;
  valid_ = valid;
  if (isOnScreen()) world_.setNeedsRedraw();
}

void LocationOverlayItem::setHaloScale(float value) {
  world_.animations().setOrAnimate(this, "halo.scale", GLMapValue::ofFloat(value), GLMapValue::none());
}

void LocationOverlayItem::setHaloAlpha(float value) {
  world_.animations().setOrAnimate(this, "halo.alpha", GLMapValue::ofFloat(value), GLMapValue::none());
}

bool LocationOverlayItem::isOnScreen() {
  float sx = 0, sy = 0;
  screenPoint(&sx, &sy);
  const auto& g = world_.geometry();
  return sx >= -kOnScreenMargin && sy >= -kOnScreenMargin && sx <= g.viewWidth() + kOnScreenMargin &&
         sy <= g.viewHeight() + kOnScreenMargin;
}

// The order of the tests is the priority: valid_ counts only when no earlier case applies, so in
// navigation mode it does not change the image.
const char* LocationOverlayItem::imageName() const {
  if (shareLook_) return "blue-eye_.png";
  if (friendLook_) return "orange-eye_.png";
  if (world_.isNavigationMode()) return "navi_marker_location.png";
  if (headingUp_) return "location_direction.png";
  if (valid_) return "location.png";
  return "failure_location.png";
}

float LocationOverlayItem::accuracyCircleScale() const {
  if (!valid_) return 0.0f;
  // Inverse Mercator with y growing south: y_ = 134217728, half the world, gives exp(0) = 1, an
  // arctangent of 45° and so latitude 0.
  const double latitude =
      2.0 * std::atan(std::exp((180.0 - y_ * 360.0 / 268435456.0) * std::numbers::pi / 180.0)) * 180.0 /
          std::numbers::pi -
      90.0;
  // Mercator stretches distances by 1 / cos(latitude), so 100 m at 60° take the room of 200 m at
  // the equator.
  const double metres = accuracy_ / std::cos(latitude * std::numbers::pi / 180.0);
  // The radius in pixels is multiplied by 2 / 512, so 256 pixels give a scale of 1.
  return static_cast<float>(metres * (world_.worldWidthPixels() / 40076000.0) * world_.levelFraction() * 2.0 /
                            512.0);
}
