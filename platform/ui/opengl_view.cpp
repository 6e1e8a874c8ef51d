#include "platform/ui/opengl_view.hpp"

#include <atomic>

#include <cmath>

#include "platform/foundation/log.hpp"
#include "platform/gl/gl_driver_lock.hpp"
#include "platform/gl/gl_frame_fence.hpp"
#include "platform/ui/screen.hpp"

namespace platform {

OpenGLView::OpenGLView(const Rect& frame) : View(frame), contentScale_(Screen::mainScreen().scale()) {
  setOpaque(true);
}

OpenGLView::~OpenGLView() { deleteDrawable(); }

void OpenGLView::deleteDrawable() {
  if (!framebuffers_[0] && !framebuffers_[1]) return;
  // A presented frame nobody has looked at yet is read now, so the layer keeps the last frame.
  if (layer().hasContentsSource()) layer().contents();
  GLDriverLock driver;
  // Framebuffer objects belong to their context: it must be current while they are deleted.
  GLContext* previous = GLContext::current();
  if (context_ && (context_.get() == previous || context_->makeCurrent())) {
    framebuffers_[0].reset();
    framebuffers_[1].reset();
    if (previous && previous != context_.get()) previous->makeCurrent();
  } else {
    // The context cannot be made current here: with no context current the deletion touches
    // no other context's objects, and the objects go when their context does.
    GLContext::clearCurrent();
    framebuffers_[0].reset();
    framebuffers_[1].reset();
    if (previous) previous->makeCurrent();
  }
  drawing_ = 0;
  drawnSincePresent_ = false;
  context_.reset();
}

bool OpenGLView::bindDrawable(const std::shared_ptr<GLContext>& context) {
  if (!context || !context->isCurrent()) return false;
  int width = static_cast<int>(std::ceil(bounds().width() * contentScale_));
  int height = static_cast<int>(std::ceil(bounds().height() * contentScale_));
  if (width <= 0 || height <= 0) return false;
  const GLFramebuffer* any = anyFramebuffer();
  if (any && (context != context_ || any->width() != width || any->height() != height ||
              any->drawableDepth() != drawableDepth_)) {
    deleteDrawable();
    context->makeCurrent();
  }
  auto& framebuffer = framebuffers_[drawing_];
  if (!framebuffer) {
    std::string error;
    framebuffer = context->takePreparedFramebuffer(width, height, drawableDepth_);
    if (!framebuffer) framebuffer = GLFramebuffer::create(width, height, drawableDepth_, &error);
    if (!framebuffer) {
      log(LogLevel::Warning, "ui", "no framebuffer for a GL view: " + error);
      return false;
    }
    context_ = context;
  }
  framebuffer->bind();
  glViewport(0, 0, width, height);
  drawnSincePresent_ = true;
  return true;
}

namespace {
std::atomic<uint64_t>& presentedFrames() {
  static std::atomic<uint64_t> count{0};
  return count;
}
}  // namespace

bool OpenGLView::presentFramebuffer() {
  if (!context_ || !context_->isCurrent()) return false;
  if (drawnSincePresent_) {
    // The drawn frame becomes the presented one; the next frame is drawn into the other buffer.
    drawing_ ^= 1;
    drawnSincePresent_ = false;
  } else if (!framebuffers_[drawing_ ^ 1]) {
    return false;
  }
  // With no new frame bound since the last present, the presented framebuffer (still bound) is
  // presented again, as a single framebuffer would be: flipping would bring back the frame before.
  //
  // A frame handed to the driver may still be rasterised while other contexts of the share group
  // (the map's textures thread) change the textures it samples: commands still queued would then
  // draw with the new contents, a frame that was never drawn. The frame gets a fence that every
  // other thread taking the driver lock waits for, so this thread goes on with the next frame
  // while the last one is rasterised; without fences, the frame is finished here. Handing the
  // frame to the driver must not overlap another thread's texture write; the wait may.
  bool fenced = false;
  {
    GLDriverLock driver;
    glFlush();
    fenced = detail::fencePresentedFrame();
  }
  if (!fenced) glFinish();
  // An opaque view shows the colours drawn; blending may have left any alpha behind.
  layer().setContentsSource([this, opaque = isOpaque()] { return readPresentedFrame(opaque); });
  setNeedsDisplay();
  presentedFrames().fetch_add(1, std::memory_order_relaxed);
  return true;
}

ImageRef OpenGLView::readPresentedFrame(bool opaque) const {
  const auto& presented = framebuffers_[drawing_ ^ 1];
  if (!presented || !context_) return nullptr;
  GLDriverLock driver;
  GLContext* previous = GLContext::current();
  if (previous != context_.get() && !context_->makeCurrent()) return nullptr;
  ImageRef frame = presented->readImage(contentScale_, opaque);
  if (previous != context_.get()) {
    if (previous) previous->makeCurrent();
    else GLContext::clearCurrent();
  }
  return frame;
}

uint64_t OpenGLView::presentedFrameCount() { return presentedFrames().load(std::memory_order_relaxed); }

}  // namespace platform
