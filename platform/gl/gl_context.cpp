/*
 * Creates windowless OpenGL ES 1 contexts on the process's EGL display, makes them current and
 * tears them down. Both factories first look for a context made ahead and otherwise go through
 * makeContext, giving it either no context and a new share group or those of an existing context.
 * A thread-local pointer follows makeCurrent and clearCurrent, so current() needs no EGL call.
 * Prepared framebuffers belong to their context until a matching request takes them or the
 * destructor deletes them.
 */
#include "platform/gl/gl_context.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "platform/gl/egl_display.hpp"
#include "platform/gl/gl_driver_lock.hpp"

namespace platform {

// Defined in this source file alone: the constructor must be public for std::make_shared, but code
// elsewhere cannot build this key and has to use the factories.
struct GLContext::Private {};

namespace {

thread_local GLContext* currentContext = nullptr;

std::shared_ptr<GLContext> makeContext(EGLContext shareWith, std::shared_ptr<GLShareGroup> group,
                                       std::string* error) {
  auto& egl = detail::EglDisplay::shared();
  auto fail = [error](std::string reason) -> std::shared_ptr<GLContext> {
    if (error) *error = std::move(reason);
    return nullptr;
  };
  if (!egl.isAvailable()) return fail(egl.failureReason());
  // EGL keeps the bound API per thread, and contexts are made on several threads, so it is set
  // before each creation.
  eglBindAPI(EGL_OPENGL_ES_API);
  const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
  // A context made without a config depends on surfaceless support, because the pbuffer fallback
  // below needs a config.
  EGLConfig config = egl.config() ? egl.config() : EGL_NO_CONFIG_KHR;
  EGLContext context = eglCreateContext(egl.display(), config, shareWith, attributes);
  if (context == EGL_NO_CONTEXT) {
    return fail("eglCreateContext for OpenGL ES 1 failed: " + detail::eglErrorName(eglGetError()));
  }
  EGLSurface surface = EGL_NO_SURFACE;
  if (!egl.supportsSurfaceless()) {
    // Without surfaceless contexts, a 1 × 1 pbuffer lets the context be current; drawing goes
    // to framebuffer objects.
    const EGLint pbuffer[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    surface = egl.config() ? eglCreatePbufferSurface(egl.display(), egl.config(), pbuffer) : EGL_NO_SURFACE;
    if (surface == EGL_NO_SURFACE) {
      eglDestroyContext(egl.display(), context);
      return fail("no surfaceless contexts and no pbuffer: " + detail::eglErrorName(eglGetError()));
    }
  }
  return std::make_shared<GLContext>(GLContext::Private{}, context, surface, std::move(group));
}

}  // namespace

GLContext::GLContext(const Private&, void* context, void* surface, std::shared_ptr<GLShareGroup> group)
    : context_(context), surface_(surface), shareGroup_(std::move(group)) {}

GLContext::~GLContext() {
  // Letting a context go finishes and frees its queued drawing.
  GLDriverLock driver;
  auto& egl = detail::EglDisplay::shared();
  if (!prepared_.empty()) {
    // Framebuffer objects are deleted with their context current; where it cannot be made
    // current here, no context is (the deletions touch nothing) and they go with the context.
    GLContext* previous = current();
    // If another context B is current, this one replaces it for the deletions and B is restored
    // afterwards. If none was current, this one stays current until the isCurrent() check below
    // releases it. Leaving B current after a failed switch would delete B's framebuffer objects
    // that happen to have the same names.
    if (previous != this && !makeCurrent()) clearCurrent();
    prepared_.clear();
    if (previous && previous != this) previous->makeCurrent();
  }
  if (isCurrent()) clearCurrent();
  // A context still current on another thread is destroyed by EGL when that thread lets go.
  if (surface_ != EGL_NO_SURFACE) eglDestroySurface(egl.display(), static_cast<EGLSurface>(surface_));
  eglDestroyContext(egl.display(), static_cast<EGLContext>(context_));
}

namespace detail {
// The start-up thread has to come through here: create() waits for that thread to finish, so
// calling it from there would wait for itself.
std::shared_ptr<GLContext> makeContextWithoutHeadStart(std::string* error) {
  return makeContext(EGL_NO_CONTEXT, std::make_shared<GLShareGroup>(), error);
}
}  // namespace detail

std::shared_ptr<GLContext> GLContext::create(std::string* error) {
  if (auto madeAhead = detail::takeContextMadeAhead()) return madeAhead;
  return detail::makeContextWithoutHeadStart(error);
}

std::shared_ptr<GLContext> GLContext::createSharing(const GLContext& other, std::string* error) {
  {
    std::lock_guard lock(other.preparedSharingMutex_);
    // Moving the pointer out empties the slot, so one caller gets the prepared context and later
    // ones make their own. The lock ends with this block and is not held during the slow creation.
    if (other.preparedSharing_) return std::move(other.preparedSharing_);
  }
  return makeContext(static_cast<EGLContext>(other.context_), other.shareGroup_, error);
}

bool GLContext::isAvailable(std::string* reason) {
  auto& egl = detail::EglDisplay::shared();
  if (!egl.isAvailable() && reason) *reason = egl.failureReason();
  return egl.isAvailable();
}

bool GLContext::makeCurrent() {
  auto& egl = detail::EglDisplay::shared();
  auto surface = static_cast<EGLSurface>(surface_);
  // On failure the thread-local pointer stays as it was, because EGL leaves the previous context
  // current too.
  if (!eglMakeCurrent(egl.display(), surface, surface, static_cast<EGLContext>(context_))) return false;
  currentContext = this;
  return true;
}

void GLContext::clearCurrent() {
  auto& egl = detail::EglDisplay::shared();
  if (egl.isAvailable()) eglMakeCurrent(egl.display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  currentContext = nullptr;
}

GLContext* GLContext::current() { return currentContext; }

std::unique_ptr<GLFramebuffer> GLContext::takePreparedFramebuffer(int width, int height, GLDrawableDepth depth) {
  for (auto it = prepared_.begin(); it != prepared_.end(); ++it) {
    if ((*it)->width() != width || (*it)->height() != height || (*it)->drawableDepth() != depth) continue;
    auto framebuffer = std::move(*it);
    prepared_.erase(it);
    return framebuffer;
  }
  return nullptr;
}

void GLContext::keepPreparedSharingContext(std::shared_ptr<GLContext> context) {
  std::lock_guard lock(preparedSharingMutex_);
  preparedSharing_ = std::move(context);
}

void GLContext::keepPreparedFramebuffer(std::unique_ptr<GLFramebuffer> framebuffer) {
  // GLFramebuffer::attach may return null; dropping it here lets takePreparedFramebuffer
  // dereference each entry unchecked.
  if (framebuffer) prepared_.push_back(std::move(framebuffer));
}

}  // namespace platform
