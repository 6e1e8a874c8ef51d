#pragma once
// The marker of a position with its accuracy: the user's own (type 8) or a friend's (type 11).
// Draws the accuracy circle to scale, the halo wave, the image of its state and, heading up, a
// compass rose. In follow mode each move recentres the map; heading up each turn rotates it.
#include "map/engine/gl_map_overlay_item.hpp"

class LocationOverlayItem : public GLMapOverlayItem {
 public:
  static constexpr float kOnScreenMargin = 120.0f;

  LocationOverlayItem(GLMapWorld& world, _ZGMapPoint point, bool interactive, bool friendLook);

  void setValueForKey(std::string_view key, GLMapValue value) override;
  GLMapValue valueForKey(std::string_view key) const override;
  int affectsDisplay() const override;
  void draw() override;
  void setPosition(int32_t x, int32_t y) override;
  bool isOnScreen() override;
  void setAngle(float angle) override;

  void setAccuracy(float metres);
  void setHeading(float degrees);
  void setValid(bool valid);
  void setFlags(bool follow, bool headingUp) {
    follow_ = follow;
    headingUp_ = headingUp;
  }
  void setShareLook(bool share) { shareLook_ = share; }
  void setHaloScale(float value);
  void setHaloAlpha(float value);

  float accuracy() const { return accuracy_; }
  bool headingUp() const { return headingUp_; }
  bool valid() const { return valid_; }
  float haloScale() const { return haloScale_; }
  float haloAlpha() const { return haloAlpha_; }
  // The image of the marker's state.
  const char* imageName() const;
  // The accuracy circle's diameter in pixels ÷ 512 (the circle texture's size); 0 without a
  // valid fix.
  float accuracyCircleScale() const;

 private:
  float accuracy_ = 0.0f;
  bool follow_ = false;
  bool headingUp_ = false;
  bool valid_ = true;
  float haloScale_ = 0.0f;
  float haloAlpha_ = 0.0f;
  bool shareLook_ = false;
  bool friendLook_ = false;
};
