// Forwarders for extension entry points that the GLES 1 library does not export. Each looks up
// the driver's function once; EGL hands out entry points that work in every context.
#include <EGL/egl.h>

#include "platform/gl/gles.hpp"

namespace {

template <typename Fn>
Fn resolve(const char* name) {
  // EGL hands back one generic pointer type for every name, so a wrong Fn would compile and fail
  // only when called. EGL may give a non-null pointer for a function the context does not support.
  return reinterpret_cast<Fn>(eglGetProcAddress(name));
}

}  // namespace

// The parameter list serves both the exported function and its pointer type, and the name is both
// defined and looked up, so neither pair can drift apart. The static is set once, by the first
// call, and a null is kept too. Without a driver function the call does nothing and returns zero:
// generated ids stay as the caller set them, and a framebuffer status of 0 differs from the
// complete value, so it reads as incomplete.
#define VURN_FORWARD(ret, name, params, args)                                  \
  extern "C" ret GL_APIENTRY name params {                                     \
    using Fn = ret(GL_APIENTRY*) params;                                       \
    static Fn fn = resolve<Fn>(#name);                                         \
    if (!fn) return ret();                                                     \
    return fn args;                                                            \
  }

// The last list must repeat the parameter names in their order. Two swapped arguments of the same
// type, such as two GLenum values, would still compile.
VURN_FORWARD(GLboolean, glIsRenderbufferOES, (GLuint renderbuffer), (renderbuffer))
VURN_FORWARD(void, glBindRenderbufferOES, (GLenum target, GLuint renderbuffer), (target, renderbuffer))
VURN_FORWARD(void, glDeleteRenderbuffersOES, (GLsizei n, const GLuint* renderbuffers), (n, renderbuffers))
VURN_FORWARD(void, glGenRenderbuffersOES, (GLsizei n, GLuint* renderbuffers), (n, renderbuffers))
VURN_FORWARD(void, glRenderbufferStorageOES,
             (GLenum target, GLenum internalformat, GLsizei width, GLsizei height),
             (target, internalformat, width, height))
VURN_FORWARD(void, glGetRenderbufferParameterivOES, (GLenum target, GLenum pname, GLint* params),
             (target, pname, params))
VURN_FORWARD(GLboolean, glIsFramebufferOES, (GLuint framebuffer), (framebuffer))
VURN_FORWARD(void, glBindFramebufferOES, (GLenum target, GLuint framebuffer), (target, framebuffer))
VURN_FORWARD(void, glDeleteFramebuffersOES, (GLsizei n, const GLuint* framebuffers), (n, framebuffers))
VURN_FORWARD(void, glGenFramebuffersOES, (GLsizei n, GLuint* framebuffers), (n, framebuffers))
VURN_FORWARD(GLenum, glCheckFramebufferStatusOES, (GLenum target), (target))
VURN_FORWARD(void, glFramebufferRenderbufferOES,
             (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer),
             (target, attachment, renderbuffertarget, renderbuffer))
VURN_FORWARD(void, glFramebufferTexture2DOES,
             (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),
             (target, attachment, textarget, texture, level))
VURN_FORWARD(void, glGetFramebufferAttachmentParameterivOES,
             (GLenum target, GLenum attachment, GLenum pname, GLint* params),
             (target, attachment, pname, params))
VURN_FORWARD(void, glGenerateMipmapOES, (GLenum target), (target))
VURN_FORWARD(void, glDiscardFramebufferEXT, (GLenum target, GLsizei numAttachments, const GLenum* attachments),
             (target, numAttachments, attachments))

#undef VURN_FORWARD
