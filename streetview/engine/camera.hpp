#pragma once

#include <cstdint>

// The panorama's single viewer: pitch and yaw in degrees (positive pitch looks down; yaw
// clockwise from north), the GL viewport, the vertical field of view with its three zoom levels,
// and the perspective it loads into the fixed-function projection matrix.
//
// Main thread, with the engine's GL context current (the foothold manager also sets the angles
// from the request thread while it holds the World's drawLock).
class Camera {
 public:
  static constexpr double kFocalLength = 300.0;
  static constexpr float kZoomFactors[3] = {1.0f, 0.7f, 0.3f};

  Camera() = default;
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;
  virtual ~Camera() = default;

  double Pitch() const { return pitch_; }
  void SetPitch(double pitch) { pitch_ = pitch; }
  double Yaw() const { return yaw_; }
  void SetYaw(double yaw) {
    yaw_ = yaw;
    changed_ = true;
  }
  int32_t ZoomLevel() const { return zoomLevel_; }
  float FieldOfView() const { return fieldOfView_; }
  float Aspect() const { return aspect_; }
  const int32_t* Viewport() const { return viewport_; }
  void SetRetina(bool retina) { retina_ = retina; }
  bool IsRetina() const { return retina_; }
  bool Changed() const { return changed_; }
  void SetChanged(bool changed) { changed_ = changed; }
  double FocalLength() const { return kFocalLength; }

  void SetViewport(int x, int y, int width, int height);
  void SetPerspective(float aspect, float nearPlane, float farPlane);
  void LoadPerspective(float fovy, float aspect, float nearPlane, float farPlane);
  void ResetFieldOfView();
  void ResetZoom();
  void FitViewport();
  void AddPitch(double delta);
  double ClampPitch(double value) const;
  void AddYaw(double delta);
  void ZoomBy(float delta);
  // Zooms so that the scene point under the view point (x, y) stays under it.
  void ZoomAt(float delta, float x, float y);
  void NearestZoomLevel(float fieldOfView);
  float ZoomInStep() const;
  float ZoomOutStep() const;
  bool IsMaxZoom() const { return zoomLevel_ > 1; }
  double ZoomScale();
  float ScreenScale() const;
  // The widest field of view: the view height in points seen at the focal length.
  float BaseFieldOfView() const;

  // Thin GL wrappers.
  static void GetViewport(int32_t out[4]);
  static void GetProjectionMatrix(float out[16]);
  static void GetModelViewMatrix(float out[16]);
  static void Translate(double x, double y, double z);
  static void Rotate(double angle, double x, double y, double z);
  static void Scale(double x, double y, double z);
  static void LoadIdentity();
  static void PushMatrix();
  static void PopMatrix();

  // The yaw wrap: the whole degrees modulo 360 (sign of the value) plus the fraction.
  static double WrapYaw(double value);

 private:
  double pitch_ = 0;
  double yaw_ = 0;
  int32_t viewport_[4] = {};
  int32_t zoomLevel_ = 0;
  float aspect_ = 0;
  float nearPlane_ = 0;
  float farPlane_ = 0;
  float fieldOfView_ = 0;
  bool retina_ = false;
  bool changed_ = false;
  float baseTangent_ = -1;
};
