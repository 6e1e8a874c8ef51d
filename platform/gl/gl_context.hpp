#pragma once
// An OpenGL ES 1.1 context without a window. Contexts created in one share group see each
// other's textures, buffers and renderbuffers (framebuffer objects stay with their context),
// as the map view's drawing context and its textures thread need. A context is current on at
// most one thread at a time; each thread makes its own context current.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gl/gl_framebuffer.hpp"

namespace platform {

class GLShareGroup;

class GLContext {
 public:
  // Null, with the reason in *error when given, when no OpenGL ES 1 context can be made here.
  static std::shared_ptr<GLContext> create(std::string* error = nullptr);
  // A new context in the share group of `other`.
  static std::shared_ptr<GLContext> createSharing(const GLContext& other, std::string* error = nullptr);
  // Whether contexts can be made at all; the reason when not.
  static bool isAvailable(std::string* reason = nullptr);

  // Destroy a context only while it is current on no thread but (at most) the calling one.
  ~GLContext();
  GLContext(const GLContext&) = delete;
  GLContext& operator=(const GLContext&) = delete;

  // Makes this context current on the calling thread; false when EGL refuses (e.g. it is
  // current on another thread).
  bool makeCurrent();
  // Leaves the calling thread without a current context.
  static void clearCurrent();
  // The context current on the calling thread, or null.
  static GLContext* current();
  bool isCurrent() const { return current() == this; }

  const std::shared_ptr<GLShareGroup>& shareGroup() const { return shareGroup_; }

  // Framebuffers made ahead with this context (by the GL start-up thread, before the context is
  // handed out), for the first views that ask for the same size and depth: making one touches
  // all its memory, tens of milliseconds at the screen's size with the software rasteriser.
  // Null when none matches. On the thread the context is current on.
  std::unique_ptr<GLFramebuffer> takePreparedFramebuffer(int width, int height, GLDrawableDepth depth);
  void keepPreparedFramebuffer(std::unique_ptr<GLFramebuffer> framebuffer);
  // A context of this one's share group made ahead (by the GL start-up), which the first
  // createSharing with this context hands out instead of making one: making a context takes
  // tens of milliseconds with the software rasteriser, and the map's textures thread asks for
  // one at its start. Current on no thread. Any thread.
  void keepPreparedSharingContext(std::shared_ptr<GLContext> context);

  struct Private;
  GLContext(const Private&, void* context, void* surface, std::shared_ptr<GLShareGroup> group);

 private:
  void* context_;  // EGLContext
  void* surface_;  // EGLSurface, or none when surfaceless
  std::shared_ptr<GLShareGroup> shareGroup_;
  std::vector<std::unique_ptr<GLFramebuffer>> prepared_;
  mutable std::mutex preparedSharingMutex_;
  mutable std::shared_ptr<GLContext> preparedSharing_;
};

// Identity of a share group: contexts with the same group share objects.
class GLShareGroup {};

}  // namespace platform
