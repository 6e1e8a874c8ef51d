#include "platform/ui/opengl_view.hpp"

#include <cmath>

#include "platform/foundation/log.hpp"
#include "platform/ui/screen.hpp"

namespace platform {

OpenGLView::OpenGLView(const Rect& frame) : View(frame), contentScale_(Screen::mainScreen().scale()) {
  setOpaque(true);
}

OpenGLView::~OpenGLView() { deleteDrawable(); }

void OpenGLView::deleteDrawable() {
  if (!framebuffer_) return;
  // Framebuffer objects belong to their context: it must be current while they are deleted.
  GLContext* previous = GLContext::current();
  if (context_ && (context_.get() == previous || context_->makeCurrent())) {
    framebuffer_.reset();
    if (previous && previous != context_.get()) previous->makeCurrent();
  } else {
    // The context cannot be made current here: with no context current the deletion touches
    // no other context's objects, and the objects go when their context does.
    GLContext::clearCurrent();
    framebuffer_.reset();
    if (previous) previous->makeCurrent();
  }
  context_.reset();
}

bool OpenGLView::bindDrawable(const std::shared_ptr<GLContext>& context) {
  if (!context || !context->isCurrent()) return false;
  int width = static_cast<int>(std::ceil(bounds().width() * contentScale_));
  int height = static_cast<int>(std::ceil(bounds().height() * contentScale_));
  if (width <= 0 || height <= 0) return false;
  if (framebuffer_ && (context != context_ || framebuffer_->width() != width || framebuffer_->height() != height)) {
    deleteDrawable();
    context->makeCurrent();
  }
  if (!framebuffer_) {
    std::string error;
    framebuffer_ = GLFramebuffer::create(width, height, true, &error);
    if (!framebuffer_) {
      log(LogLevel::Warning, "ui", "no framebuffer for a GL view: " + error);
      return false;
    }
    context_ = context;
  }
  framebuffer_->bind();
  glViewport(0, 0, width, height);
  return true;
}

bool OpenGLView::presentFramebuffer() {
  if (!framebuffer_ || !context_ || !context_->isCurrent()) return false;
  framebuffer_->bind();
  // An opaque view shows the colours drawn; blending may have left any alpha behind.
  ImageRef frame = framebuffer_->readImage(contentScale_, isOpaque());
  if (!frame) return false;
  layer().setContents(std::move(frame));
  setNeedsDisplay();
  return true;
}

}  // namespace platform
