/*
 * Keeps the panorama camera's yaw, pitch and field of view and loads the matching projection into
 * GL. The widest field follows from the viewport height; zooming narrows it, and the pitch limit
 * depends on how far it is narrowed. Some methods change only the stored field while others also
 * load the projection, so the order of calls matters after a resize. The picking helpers read
 * matrices back from GL and need a current context.
 */
#include "streetview/engine/camera.hpp"

#include <algorithm>
#include <cmath>

#include "map/engine/matrix4.hpp"
#include "platform/gl/gles.hpp"
#include "streetview/engine/sv_projection.hpp"

namespace {
constexpr double kHalfAngleToDegrees = 114.59155902616465;  // 360 / pi
constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr float kPiFloat = 3.1415927f;
constexpr double kPitchFloor = -90;
constexpr float kPitchCeilingFactor = 10;
constexpr float kFieldOfViewFloorFactor = 0.3f;
}  // namespace

// The full vertical angle, twice atan(half height / focal length), rounded up to whole degrees. A
// height of twice the focal length gives a half angle of 45 degrees, so 90 before rounding. Retina
// pixels are halved to points first.
float Camera::BaseFieldOfView() const {
  const int height = viewport_[3] / (retina_ ? 2 : 1);
  return static_cast<float>(std::ceil(std::atan(height * 0.5 / kFocalLength) * kHalfAngleToDegrees));
}

void Camera::SetViewport(int x, int y, int width, int height) {
  glViewport(0, 0, width, height);
  viewport_[0] = x;
  viewport_[1] = y;
  viewport_[2] = width;
  viewport_[3] = height;
}

void Camera::SetPerspective(float aspect, float nearPlane, float farPlane) {
  aspect_ = aspect;
  nearPlane_ = nearPlane;
  farPlane_ = farPlane;
  LoadPerspective(fieldOfView_, aspect, nearPlane, farPlane);
}

void Camera::LoadPerspective(float fovy, float aspect, float nearPlane, float farPlane) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // fovy is the full angle in degrees, so this is the tangent of its half: 90 degrees gives f
  // equal to nearPlane. GL_PROJECTION is still the current matrix mode on return, so model-view
  // work has to select its own mode.
  const float f = nearPlane * std::tan(fovy * kPiFloat / 360.0f);
  glFrustumf(-f * aspect, f * aspect, -f, f, nearPlane, farPlane);
}

void Camera::ResetFieldOfView() { fieldOfView_ = BaseFieldOfView() * kZoomFactors[zoomLevel_]; }

void Camera::ResetZoom() {
  zoomLevel_ = 0;
  ResetFieldOfView();
  LoadPerspective(fieldOfView_, aspect_, nearPlane_, farPlane_);
}

// Call after the viewport changed. It loads no projection, so SetPerspective must follow for the
// new field to show. Adding 0 to the pitch only clamps it again to the new limit.
void Camera::FitViewport() {
  ResetFieldOfView();
  AddPitch(0);
}

// The upper limit grows as the field narrows: 10 degrees at the full field, 20 at half of it. The
// lower limit is fixed at -90, and the negated comparison sends NaN there too.
double Camera::ClampPitch(double value) const {
  const float ceiling =
      fieldOfView_ == 0 ? kPitchCeilingFactor : BaseFieldOfView() * kPitchCeilingFactor / fieldOfView_;
  value = std::min(value, static_cast<double>(ceiling));
  if (!(value > kPitchFloor)) value = kPitchFloor;
  return value;
}

void Camera::AddPitch(double delta) { pitch_ = ClampPitch(pitch_ + delta); }

// Keeps the sign, so the result lies between -360 and 360, both excluded: 725.5 gives 5.5 and
// -370.25 gives -10.25. A value that is not finite becomes 0.
double Camera::WrapYaw(double value) {
  if (!std::isfinite(value)) return 0;
  const double whole = std::trunc(value);
  return std::fmod(whole, 360.0) + (value - whole);
}

void Camera::AddYaw(double delta) { yaw_ = WrapYaw(yaw_ + delta); }

// A positive delta widens the field, a negative one zooms in. The result stays between 0.3 of the
// base field and the base field itself, and the zoom level then follows to the nearest step.
void Camera::ZoomBy(float delta) {
  const float base = BaseFieldOfView();
  float f = fieldOfView_ + delta;
  f = std::min(f, base);
  f = std::max(f, kFieldOfViewFloorFactor * base);
  fieldOfView_ = f;
  LoadPerspective(f, aspect_, nearPlane_, farPlane_);
  NearestZoomLevel(f);
}

void Camera::NearestZoomLevel(float fieldOfView) {
  const float base = BaseFieldOfView();
  float best = 10000;
  for (int i = 0; i < 3; ++i) {
    const float d = std::fabs(fieldOfView - base * kZoomFactors[i]);
    // The strict comparison keeps the lower level on a tie.
    if (d < best) {
      best = d;
      zoomLevel_ = i;
    }
  }
}

// Zooms and then turns the camera so that the spot under (x, y) stays about where it was. The ray
// through the point is taken before and after the zoom, and the change of its two angles is added
// to pitch and yaw. At the screen centre both rays agree and only the zoom changes.
void Camera::ZoomAt(float delta, float x, float y) {
  if (retina_) {
    x *= 2;
    y *= 2;
  }
  int32_t viewport[4];
  float projection[16], identity[16], ray[3];
  Matrix4Identity(identity);
  GetViewport(viewport);
  GetProjectionMatrix(projection);
  SVPickRay(x, y, identity, viewport, projection, ray);
  const double a1 = std::atan(static_cast<double>(ray[0]) / ray[2]);
  const double b1 = std::atan(static_cast<double>(ray[1]) / ray[2]);
  ZoomBy(delta);
  // Must be read again, since ZoomBy has just loaded a new projection.
  GetProjectionMatrix(projection);
  SVPickRay(x, y, identity, viewport, projection, ray);
  const double a2 = std::atan(static_cast<double>(ray[0]) / ray[2]);
  const double b2 = std::atan(static_cast<double>(ray[1]) / ray[2]);
  AddPitch(-static_cast<float>((b2 - b1) * kRadiansToDegrees));
  yaw_ = WrapYaw(yaw_ + static_cast<float>((a2 - a1) * kRadiansToDegrees));
}

// The difference between the next level's field and this level's, in the form ZoomBy takes. The
// last level, 2, has no next one and gives 0.
float Camera::ZoomInStep() const {
  if (zoomLevel_ > 1) return 0;
  return BaseFieldOfView() * (kZoomFactors[zoomLevel_ + 1] - kZoomFactors[zoomLevel_]);
}

// Goes from the current level's field straight back to the full base field, not to the previous
// level.
float Camera::ZoomOutStep() const {
  if (zoomLevel_ == 0) return 0;
  const float base = BaseFieldOfView();
  return base - base * kZoomFactors[zoomLevel_];
}

double Camera::ZoomScale() {
  // -1 marks the tangent as not yet computed; after the first call it is kept. The scale is about
  // 1 at the base field and grows as the field narrows.
  if (baseTangent_ == -1) {
    baseTangent_ = static_cast<float>(std::tan(BaseFieldOfView() * 0.5 * 3.1415927410125732 / 360));
  }
  return baseTangent_ / std::tan(fieldOfView_ * 0.5f * kPiFloat / 360.0f);
}

// The viewport height in points divided by the focal length, with the height read from GL rather
// than from the stored copy.
float Camera::ScreenScale() const {
  int32_t viewport[4];
  GetViewport(viewport);
  return static_cast<float>(viewport[3] / (retina_ ? 2 : 1)) / static_cast<float>(kFocalLength);
}

void Camera::GetViewport(int32_t out[4]) { glGetIntegerv(GL_VIEWPORT, out); }
void Camera::GetProjectionMatrix(float out[16]) { glGetFloatv(GL_PROJECTION_MATRIX, out); }
void Camera::GetModelViewMatrix(float out[16]) { glGetFloatv(GL_MODELVIEW_MATRIX, out); }
// This and the helpers below act on whichever GL matrix is current, so the caller selects the mode
// first.
void Camera::Translate(double x, double y, double z) {
  glTranslatef(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}
void Camera::Rotate(double angle, double x, double y, double z) {
  if (angle == 0) return;
  glRotatef(static_cast<float>(angle), static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}
void Camera::LoadIdentity() { glLoadIdentity(); }
void Camera::PushMatrix() { glPushMatrix(); }
void Camera::PopMatrix() { glPopMatrix(); }
void Camera::Scale(double x, double y, double z) {
  glScalef(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}
