#pragma once
// The camera values the world keeps and the screen conversions built on them (GLMapViewGeometry),
// and the bounding box of the map under the view. Main thread only.
#include <array>
#include <cstdint>

#include "core/zg_map_point.hpp"

// The bounding box of the map points under the view's four corners, in world units.
struct GLMapVisibleRect {
  int32_t minX = 0;
  int32_t minY = 0;
  int32_t maxX = 0;
  int32_t maxY = 0;
};

// The camera values the world keeps and the perspective geometry built on them: a flat map plane
// seen from an eye at distance D, tilted about the horizontal screen axis by up to 45° and
// rotated about the view axis. World units are pixels at level 20: one screen point at level L
// and fraction f covers 2^(20 − L) ÷ f world units. Screen positions are view points (pixels
// halved at density 2) with y down; map y grows southward. Neither conversion includes the
// downward centre offset of the navigation view: callers work in the unshifted view.
// The world validates values (limits, normalisation) before it stores them here. Main thread only.
class GLMapViewGeometry {
 public:
  static constexpr int32_t kInitialCenterX = 220942888;
  static constexpr int32_t kInitialCenterY = 101639460;

  // Engine-wide: 1 or 2 pixels per point.
  void setDensity(float density) { density_ = density; }
  // View size in points, view centre and camera distance from a viewport in pixels.
  void setViewSizeInPixels(int32_t width, int32_t height);
  // Whether a viewport of this many pixels differs from the kept view size.
  bool differsFromPixelSize(int32_t width, int32_t height) const;
  void setCenter(int32_t x, int32_t y) {
    centerX_ = x;
    centerY_ = y;
  }
  void setLevel(int32_t level, float levelFraction) {
    level_ = level;
    levelFraction_ = levelFraction;
  }
  void setRotation(float degrees);
  void setTilt(float degrees);
  void setCenterOffsetY(float points) { centerOffsetY_ = points; }

  float density() const { return density_; }
  int32_t viewWidth() const { return viewWidth_; }
  int32_t viewHeight() const { return viewHeight_; }
  int32_t viewCenterX() const { return viewCenterX_; }
  int32_t viewCenterY() const { return viewCenterY_; }
  // The eye distance at which the view height spans the 45° field of view, in points.
  float cameraDistance() const { return cameraDistance_; }
  int32_t level() const { return level_; }
  float levelFraction() const { return levelFraction_; }
  int32_t centerX() const { return centerX_; }
  int32_t centerY() const { return centerY_; }
  float rotation() const { return rotation_; }
  float tilt() const { return tilt_; }
  float centerOffsetY() const { return centerOffsetY_; }
  // World units per screen point before the level fraction: 2^(20 − level).
  double unitsPerPoint() const;

  // Screen position (points) of a map point.
  void mapToScreen(_ZGMapPoint point, float* x, float* y) const;
  // The map point under a screen position (points), truncated to integers.
  _ZGMapPoint screenToMap(float x, float y) const;
  GLMapVisibleRect visibleRect() const;
  // The model-view matrix of a frame for the map content, whose coordinates are
  // (point − centre) ÷ 2^(20 − level) with y up; column-major as OpenGL keeps it.
  std::array<float, 16> frameModelView() const;

 private:
  float density_ = 1.0f;
  int32_t viewWidth_ = 0;
  int32_t viewHeight_ = 0;
  int32_t viewCenterX_ = 0;
  int32_t viewCenterY_ = 0;
  float cameraDistance_ = 0.0f;
  int32_t level_ = 12;
  float levelFraction_ = 1.0f;
  int32_t centerX_ = kInitialCenterX;
  int32_t centerY_ = kInitialCenterY;
  float rotation_ = 0.0f;
  float tilt_ = 0.0f;
  float centerOffsetY_ = 0.0f;
  double sinRotation_ = 0.0;
  double cosRotation_ = 1.0;
  double sinTilt_ = 0.0;
  double cosTilt_ = 1.0;
  double tanTilt_ = 0.0;
};
