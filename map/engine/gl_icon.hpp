#pragma once
// An image of the icon cache with its anchor, in points: what a marker shows. The texture is
// looked up by name whenever it is drawn, so a cache that was emptied refills itself.
#include <cstdint>

class GLMapWorld;

class GLIcon {
 public:
  static constexpr int kNameBytes = 128;

  // An anchor of (0, 0) takes the image centre. Without an image every size is 0.
  GLIcon(const char* name, int32_t anchorX, int32_t anchorY, GLMapWorld& world);
  virtual ~GLIcon() = default;

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t anchorX() const { return anchorX_; }
  int32_t anchorY() const { return anchorY_; }
  const char* name() const { return name_; }
  // The texture id, 0 when the image cannot be had.
  uint32_t texture() const;
  // Draws the quad around the anchor at the model-view's origin; scaleY stretches the part above
  // the anchor. GL.
  void drawQuad(float scaleY) const;

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t anchorX_ = 0;
  int32_t anchorY_ = 0;
  char name_[kNameBytes] = {};
  GLMapWorld& world_;
};
