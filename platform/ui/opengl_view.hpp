#pragma once
// A view drawn with OpenGL ES: its owner draws into an offscreen framebuffer of the view's size
// in pixels (bindDrawable), then presents the frame, which becomes the view's layer contents;
// the renderer composes it with the other views like any picture. The frame is read back only
// when someone reads the contents (a snapshot, the window's picture): two framebuffers take
// turns, so the presented one stays as it was while the next frame is drawn into the other. An opaque view (as
// made) shows the colours drawn whatever alpha they were left with, as an opaque GL layer does.
//
// Main thread only; the context given to bindDrawable must be current on it.
#include <memory>
#include <string>
#include <vector>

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
  // What the framebuffers keep beside the colours (16-bit depth unless set); set before the
  // first frame, or the framebuffers are made again at the next bind.
  GLDrawableDepth drawableDepth() const { return drawableDepth_; }
  void setDrawableDepth(GLDrawableDepth depth) { drawableDepth_ = depth; }

  // Binds a framebuffer of bounds × scale pixels for `context` (the current one), making or
  // remaking it when the size or the context changed. False, with nothing bound, when no
  // framebuffer can be made.
  bool bindDrawable(const std::shared_ptr<GLContext>& context);
  // Makes the drawn frame the layer's contents (read back when first looked at), without
  // waiting for it to be rasterised; what other contexts do afterwards under the driver lock
  // does not change it. Without a new bindDrawable since the last
  // present, the same framebuffer is presented again. False when nothing was ever bound.
  bool presentFramebuffer();
  // Lets go of the framebuffer (for example while the application is in the background).
  void deleteDrawable();
  // Frames presented by every GL view of the process so far (frame statistics tell the refreshes
  // that drew from those that found nothing to draw).
  static uint64_t presentedFrameCount();

  // What the view's last frame drew, by kind ("tiles", "labels"), for a session script's checks;
  // nothing unless the owner counts.
  struct DrawnCount {
    std::string kind;
    int count = 0;
  };
  virtual std::vector<DrawnCount> drawnCounts() const { return {}; }

  // Both framebuffers have the drawable's size; the second is made at the second frame.
  int drawableWidth() const { return anyFramebuffer() ? anyFramebuffer()->width() : 0; }
  int drawableHeight() const { return anyFramebuffer() ? anyFramebuffer()->height() : 0; }

 private:
  ImageRef readPresentedFrame(bool opaque) const;
  const GLFramebuffer* anyFramebuffer() const {
    return framebuffers_[0] ? framebuffers_[0].get() : framebuffers_[1].get();
  }

  double contentScale_;
  GLDrawableDepth drawableDepth_ = GLDrawableDepth::Depth16;
  std::shared_ptr<GLContext> context_;
  // The one being drawn is framebuffers_[drawing_]; the other holds the last presented frame.
  std::unique_ptr<GLFramebuffer> framebuffers_[2];
  int drawing_ = 0;
  // A framebuffer was bound for a new frame since the last present.
  bool drawnSincePresent_ = false;
};

}  // namespace platform
