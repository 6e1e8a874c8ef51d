#pragma once
// One marker of an overlay: an icon at a map point, drawn in the map plane (upright or turned by
// its angle) or fixed in screen space. Animatable through "center.xy", "rotate", "scale.y" and
// "screenOffsetY". Main thread only.
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/zg_map_point.hpp"
#include "map/engine/gl_icon.hpp"
#include "map/engine/gl_map_key_value_object.hpp"

class GLMapWorld;

class GLMapOverlayItem : public GLMapKeyValueObject {
 public:
  static constexpr float kUpright = -1.0f;

  GLMapOverlayItem(GLMapWorld& world, _ZGMapPoint point, const char* imageName, int32_t anchorX, int32_t anchorY,
                   bool interactive, bool screenFixed, float angle);

  void setValueForKey(std::string_view key, GLMapValue value) override;
  GLMapValue valueForKey(std::string_view key) const override;

  // 1 when the view point (x, y) lies strictly inside the icon's box; never when not interactive.
  virtual int hitTest(float x, float y);
  virtual void draw();
  virtual void setPosition(int32_t x, int32_t y);
  virtual bool isOnScreen();
  virtual void setAngle(float angle) { angle_ = angle; }

  // Through the animation manager (so inside a transaction they animate).
  void moveTo(int32_t x, int32_t y);
  void setScaleY(float value);
  void setScreenOffsetY(float value);
  // Ignores a negative angle; otherwise turns the short way round.
  void turnTo(float angle);

  _ZGMapPoint position() const { return {x_, y_}; }
  const GLIcon& icon() const { return *icon_; }
  bool screenFixed() const { return screenFixed_; }
  bool interactive() const { return interactive_; }
  float angle() const { return angle_; }
  float scaleY() const { return scaleY_; }
  float screenOffsetY() const { return screenOffsetY_; }
  // The item's screen point in view points.
  void screenPoint(float* x, float* y) const;

 protected:
  // Translates the model-view to the item's position in the frame (GL).
  void translateToPosition() const;
  GLMapWorld& world_;
  int32_t x_ = 0;
  int32_t y_ = 0;
  float angle_ = kUpright;

 private:
  void drawScreenFixed();
  bool screenFixed_ = false;
  bool interactive_ = false;
  float scaleY_ = 1.0f;
  std::unique_ptr<GLIcon> icon_;
  float screenOffsetY_ = 0.0f;
};
