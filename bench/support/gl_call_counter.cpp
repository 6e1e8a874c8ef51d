/*
 * Each wrapper here adds to process-wide atomic tallies, then passes its arguments on unchanged to
 * the next definition of the same symbol. Nothing resets the tallies, so the cost of a stretch of
 * work is the difference between two glCallCounts() readings.
 */
#include "bench/support/gl_call_counter.hpp"

#include <dlfcn.h>

#include <atomic>

#include "platform/gl/gles.hpp"

namespace {

std::atomic<int64_t> triangles{0};
std::atomic<int64_t> textureUploads{0};
std::atomic<int64_t> drawCalls{0};

// RTLD_NEXT searches only the objects after this one, so the lookup skips the wrapper itself;
// finding it again would recurse without end.
template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Seven vertices as a list make 2 triangles, five as a strip or fan make 3. Fewer than three give
// 0 rather than a negative number, as do points and lines.
int64_t trianglesOf(GLenum mode, GLsizei count) {
  switch (mode) {
    case GL_TRIANGLES: return count / 3;
    case GL_TRIANGLE_STRIP:
    case GL_TRIANGLE_FAN: return count > 2 ? count - 2 : 0;
    default: return 0;
  }
}

}  // namespace

extern "C" {

void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  // Looked up on the first call only; later calls reuse the pointer.
  static const auto driver = next<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
  triangles += trianglesOf(mode, count);
  ++drawCalls;
  driver(mode, first, count);
}

void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  static const auto driver = next<void (*)(GLenum, GLsizei, GLenum, const void*)>("glDrawElements");
  triangles += trianglesOf(mode, count);
  ++drawCalls;
  driver(mode, count, type, indices);
}

void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const void* pixels) {
  static const auto driver =
      next<void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)>("glTexImage2D");
  ++textureUploads;
  driver(target, level, internalFormat, width, height, border, format, type, pixels);
}

void glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                     GLenum type, const void* pixels) {
  static const auto driver =
      next<void (*)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*)>("glTexSubImage2D");
  ++textureUploads;
  driver(target, level, x, y, width, height, format, type, pixels);
}

}  // extern "C"

namespace benchsupport {

GLCallCounts glCallCounts() {
  // Three separate loads: a draw on another thread may fall between them.
  return {triangles.load(), textureUploads.load(), drawCalls.load()};
}

}  // namespace benchsupport
