#pragma once
// A map drawn with OpenGL ES 1.1: the sample city's picture as a texture, zoomed and turned
// about the view's centre, with a position marker on top. Pinching zooms (0.5× to 4×) and two
// fingers turning rotate it. Without a GL context it shows a plain note instead.
// Main thread only.
#include <memory>

#include "app/launcher/demo/demo_map_picture.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/gl/gles.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/opengl_view.hpp"

class DemoMapView : public platform::OpenGLView {
 public:
  static constexpr double kMinimumZoom = 0.5;
  static constexpr double kMaximumZoom = 4;

  DemoMapView(const platform::Rect& frame, std::shared_ptr<const DemoMapPicture> picture);
  ~DemoMapView() override;

  // Adds the pinch and rotation recognisers (needs the view to be shared-owned).
  void installGestures();

  double zoom() const { return zoom_; }
  void setZoom(double zoom);
  double rotationRadians() const { return rotation_; }
  void setRotationRadians(double radians);
  // Draws a new frame now; false without GL.
  bool redraw();
  int framesDrawn() const { return framesDrawn_; }
  // Tells the owner after a gesture changed the view.
  void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

  void layoutSubviews() override;

 private:
  bool prepareTexture();
  void drawMarker();

  std::shared_ptr<const DemoMapPicture> picture_;
  std::shared_ptr<platform::GLContext> context_;
  GLuint texture_ = 0;
  double zoom_ = 1;
  double rotation_ = 0;
  double gestureStartZoom_ = 1;
  double gestureStartRotation_ = 0;
  int framesDrawn_ = 0;
  std::function<void()> changed_;
  std::shared_ptr<platform::Label> note_;
};
