/*
 * Shows a ready-made picture as one textured rectangle turned and scaled about the view's centre,
 * with a marker of fixed size on top. Gestures and callers change the zoom or rotation through the
 * setters, which limit the value and redraw at once. redraw makes the context current, sets the
 * matrices, uploads the picture through prepareTexture if no texture exists yet, draws the marker
 * and presents. Without a context or a picture redraw gives up early, and the note added in the
 * constructor stays on view.
 */
#include "app/launcher/demo/demo_map_view.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/foundation/log.hpp"
#include "platform/ui/pinch_gesture_recognizer.hpp"
#include "platform/ui/rotation_gesture_recognizer.hpp"

using namespace platform;

DemoMapView::DemoMapView(const Rect& frame, std::shared_ptr<const DemoMapPicture> picture)
    : OpenGLView(frame), picture_(std::move(picture)) {
  setBackgroundColor(Color::rgb255(240, 238, 233));
  setClipsToBounds(true);
  std::string reason;
  context_ = GLContext::create(&reason);
  // A missing context takes precedence over a missing picture in the text, because it carries the
  // reason returned by GLContext::create.
  if (!context_ || !picture_) {
    note_ = std::make_shared<Label>(Rect(0, 0, frame.width(), frame.height()));
    note_->setText(!context_ ? "OpenGL ES is not available: " + reason : "No map data");
    note_->setTextAlignment(TextAlignment::Center);
    note_->setNumberOfLines(0);
    addSubview(note_);
  }
}

DemoMapView::~DemoMapView() {
  // glDeleteTextures acts on whichever context is current, so this view's context must become
  // current first. If that fails the call is skipped.
  if (context_ && texture_ != 0 && context_->makeCurrent()) glDeleteTextures(1, &texture_);
}

// The handlers hold the view weakly, so a recogniser never keeps it alive. shared_from_this throws
// std::bad_weak_ptr when no shared_ptr owns the view yet, which rules out calling this from the
// constructor.
void DemoMapView::installGestures() {
  auto pinch = std::make_shared<PinchGestureRecognizer>();
  auto rotation = std::make_shared<RotationGestureRecognizer>();
  std::weak_ptr<DemoMapView> weak = std::static_pointer_cast<DemoMapView>(shared_from_this());
  pinch->addTarget(this, [weak](GestureRecognizer& recognizer) {
    auto self = weak.lock();
    if (!self) return;
    auto& p = static_cast<PinchGestureRecognizer&>(recognizer);
    if (p.state() == GestureRecognizerStateBegan) self->gestureStartZoom_ = self->zoom_;
    if (p.state() == GestureRecognizerStateBegan || p.state() == GestureRecognizerStateChanged) {
      // The scale is applied to the zoom saved when the pinch began, not to the current zoom, so
      // successive updates do not compound. A pinch begun at zoom 2 with scale 1.5 gives 3; with
      // scale 3 it gives 6, which setZoom limits to 4.
      self->setZoom(self->gestureStartZoom_ * p.scale());
      // The owner is told after the setter has run, so its handler reads the new value. Direct
      // calls to setZoom or setRotationRadians do not reach the handler.
      if (self->changed_) self->changed_();
    }
  });
  rotation->addTarget(this, [weak](GestureRecognizer& recognizer) {
    auto self = weak.lock();
    if (!self) return;
    auto& r = static_cast<RotationGestureRecognizer&>(recognizer);
    if (r.state() == GestureRecognizerStateBegan) self->gestureStartRotation_ = self->rotation_;
    if (r.state() == GestureRecognizerStateBegan || r.state() == GestureRecognizerStateChanged) {
      self->setRotationRadians(self->gestureStartRotation_ + r.rotation());
      if (self->changed_) self->changed_();
    }
  });
  // Pinching and turning at once, as on a map.
  class Together : public GestureRecognizerDelegate {
   public:
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer&,
                                                                            GestureRecognizer&) override {
      return true;
    }
  };
  // Static, so the one delegate lives on after this call however the recognisers hold it, and
  // every DemoMapView shares it. It has no state, which makes the sharing harmless.
  static const auto together = std::make_shared<Together>();
  pinch->setDelegate(together);
  rotation->setDelegate(together);
  addGestureRecognizer(pinch);
  addGestureRecognizer(rotation);
}

void DemoMapView::setZoom(double zoom) {
  // NaN and infinities are dropped before they can reach the stored value; std::clamp would pass
  // NaN through into the matrix.
  if (!std::isfinite(zoom)) return;
  zoom_ = std::clamp(zoom, kMinimumZoom, kMaximumZoom);
  redraw();
}

void DemoMapView::setRotationRadians(double radians) {
  if (!std::isfinite(radians)) return;
  // Brings the angle into the range from -pi to pi, so repeated turns do not make it grow. For
  // example 3.5 radians becomes 3.5 - 6.283 = -2.783, the same direction.
  rotation_ = std::remainder(radians, 2 * M_PI);
  redraw();
}

void DemoMapView::layoutSubviews() {
  OpenGLView::layoutSubviews();
  if (note_) note_->setFrame(bounds());
  redraw();
}

// Uploads the picture on first use and returns true at once afterwards. It needs a current
// context, so redraw calls it only after makeCurrent.
bool DemoMapView::prepareTexture() {
  if (texture_ != 0) return true;
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture_->width, picture_->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               picture_->rgba.data());
  if (glGetError() != GL_NO_ERROR) {
    log(LogLevel::Warning, "demo", "the map picture does not fit in a texture");
    glDeleteTextures(1, &texture_);
    // Back to 0, which means "no texture": the next redraw tries the upload again, and the
    // destructor has nothing to delete. The current frame still gets its marker.
    texture_ = 0;
    return false;
  }
  return true;
}

// Relies on redraw having set the pixel projection and enabled the vertex array. Texturing must be
// off here, or the discs would be drawn with the map's texture.
void DemoMapView::drawMarker() {
  // A blue dot with a white rim: where "you" are.
  constexpr int kSegments = 32;
  auto disc = [&](float radius, float r, float g, float b) {
    std::vector<GLfloat> points{0, 0};
    // Runs to kSegments inclusive, so the last rim point repeats the first and closes the fan: one
    // centre plus 33 rim points makes the 34 vertices drawn.
    for (int i = 0; i <= kSegments; ++i) {
      const double a = 2 * M_PI * i / kSegments;
      points.push_back(static_cast<GLfloat>(radius * std::cos(a)));
      points.push_back(static_cast<GLfloat>(radius * std::sin(a)));
    }
    glColor4f(r, g, b, 1);
    glVertexPointer(2, GL_FLOAT, 0, points.data());
    // GL reads the points during this call, so the local vector may go away afterwards.
    glDrawArrays(GL_TRIANGLE_FAN, 0, kSegments + 2);
  };
  const auto scale = static_cast<float>(contentScaleFactor());
  // Drops the map's rotation and zoom, so the marker keeps its size and stays in the centre.
  glLoadIdentity();
  disc(9 * scale, 1, 1, 1);
  // Drawn second, over the white disc. At a scale of 2 the radii are 18 and 13 pixels, which
  // leaves a white rim of 5.
  disc(6.5f * scale, 0.16f, 0.47f, 0.96f);
}

bool DemoMapView::redraw() {
  if (!context_ || !picture_ || bounds().width() <= 0 || bounds().height() <= 0) return false;
  if (!context_->makeCurrent() || !bindDrawable(context_)) return false;
  const int width = drawableWidth(), height = drawableHeight();
  glViewport(0, 0, width, height);
  glClearColor(240 / 255.f, 238 / 255.f, 233 / 255.f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Pixels about the centre, y down as the screen lays out.
  glOrthof(-width / 2.f, width / 2.f, height / 2.f, -height / 2.f, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // glRotatef takes degrees. With y pointing down, a positive angle turns the map clockwise on the
  // screen.
  glRotatef(static_cast<GLfloat>(rotation_ * 180 / M_PI), 0, 0, 1);
  glScalef(static_cast<GLfloat>(zoom_), static_cast<GLfloat>(zoom_), 1);
  glEnableClientState(GL_VERTEX_ARRAY);
  if (prepareTexture()) {
    // One map pixel to one screen pixel at zoom 1.
    const GLfloat w = picture_->width / 2.f, h = picture_->height / 2.f;
    // Corners run top left, top right, bottom left, bottom right, as a triangle strip needs. The
    // texture coordinates follow the same order, so the picture's first row lands at the top.
    const GLfloat corners[] = {-w, -h, w, -h, -w, h, w, h};
    const GLfloat texture[] = {0, 0, 1, 0, 0, 1, 1, 1};
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // The colour is GL state that outlasts a frame: without this reset the marker's blue from the
    // previous frame would tint the map.
    glColor4f(1, 1, 1, 1);
    glVertexPointer(2, GL_FLOAT, 0, corners);
    glTexCoordPointer(2, GL_FLOAT, 0, texture);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
  }
  drawMarker();
  glDisableClientState(GL_VERTEX_ARRAY);
  if (!presentFramebuffer()) return false;
  // Counts only frames that were presented; the early returns above leave it unchanged.
  ++framesDrawn_;
  return true;
}
