#pragma once
// A view drawn with OpenGL ES: its owner draws into an offscreen framebuffer of the view's size
// in pixels (bindDrawable), then presents the frame, which copies it into the view's layer
// contents; the renderer composes it with the other views like any picture. An opaque view (as
// made) shows the colours drawn whatever alpha they were left with, as an opaque GL layer does.
//
// Main thread only; the context given to bindDrawable must be current on it.
#include <memory>

#include "platform/gl/gl_context.hpp"
#include "platform/gl/gl_framebuffer.hpp"
#include "platform/ui/view.hpp"

namespace platform {

class OpenGLView : public View {
 public:
  explicit OpenGLView(const Rect& frame);
  ~OpenGLView() override;

  // Pixels per point of the drawable; the screen's scale unless set.
  double contentScaleFactor() const { return contentScale_; }
  void setContentScaleFactor(double scale) { contentScale_ = scale > 0 ? scale : 1; }

  // Binds a framebuffer of bounds × scale pixels for `context` (the current one), making or
  // remaking it when the size or the context changed. False, with nothing bound, when no
  // framebuffer can be made.
  bool bindDrawable(const std::shared_ptr<GLContext>& context);
  // Copies the drawn frame into the layer's contents. False when nothing is bound.
  bool presentFramebuffer();
  // Lets go of the framebuffer (for example while the application is in the background).
  void deleteDrawable();

  int drawableWidth() const { return framebuffer_ ? framebuffer_->width() : 0; }
  int drawableHeight() const { return framebuffer_ ? framebuffer_->height() : 0; }

 private:
  double contentScale_;
  std::shared_ptr<GLContext> context_;
  std::unique_ptr<GLFramebuffer> framebuffer_;
};

}  // namespace platform
