#pragma once
// The process's one EGL display for OpenGL ES 1 without a window: Mesa's surfaceless platform
// (llvmpipe when there is no GPU), else the default display. Internal to platform/gl.
#include <EGL/egl.h>

#include <memory>
#include <string>
#include <string_view>

namespace platform {
class GLContext;
}

namespace platform::detail {

class EglDisplay {
 public:
  static EglDisplay& shared();

  bool isAvailable() const { return display_ != EGL_NO_DISPLAY; }
  const std::string& failureReason() const { return failure_; }
  EGLDisplay display() const { return display_; }
  EGLConfig config() const { return config_; }
  // Contexts can be made current without a surface.
  bool supportsSurfaceless() const { return surfaceless_; }
  // Whether the display lists the extension (false without a display).
  bool hasExtension(std::string_view name) const;

  EglDisplay();  // use shared()
  EglDisplay(const EglDisplay&) = delete;
  EglDisplay& operator=(const EglDisplay&) = delete;

 private:
  bool initialize(EGLDisplay display, const char* platformName);

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLConfig config_ = nullptr;
  bool surfaceless_ = false;
  std::string failure_;
};

std::string eglErrorName(EGLint error);

// The context made on the thread that startGLDisplayInBackground started, for the first
// GLContext::create: waits while that thread runs; null when none was started, none could be
// made or it was taken already. Any thread.
std::shared_ptr<GLContext> takeContextMadeAhead();
// What GLContext::create makes without a context made ahead.
std::shared_ptr<GLContext> makeContextWithoutHeadStart(std::string* error = nullptr);

}  // namespace platform::detail
