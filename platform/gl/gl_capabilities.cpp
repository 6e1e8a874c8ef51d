/*
 * Reads the current context's strings and limits into a plain snapshot, then derives the feature
 * flags from the collected extension names, so the set must be filled before has() is asked.
 */
#include "platform/gl/gl_capabilities.hpp"

#include <sstream>

#include "platform/gl/gles.hpp"

namespace platform {
namespace {
std::string glString(GLenum name) {
  // glGetString returns null on error, for instance without a current context, and a std::string
  // can't be built from null.
  const auto* text = reinterpret_cast<const char*>(glGetString(name));
  return text ? text : "";
}
}  // namespace

GLCapabilities GLCapabilities::query() {
  GLCapabilities caps;
  caps.vendor = glString(GL_VENDOR);
  caps.renderer = glString(GL_RENDERER);
  caps.version = glString(GL_VERSION);
  std::istringstream list(glString(GL_EXTENSIONS));
  for (std::string name; list >> name;) caps.extensions.insert(name);
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  caps.maxTextureSize = maxSize;
  caps.nonPowerOfTwoTextures = caps.has("GL_OES_texture_npot") || caps.has("GL_ARB_texture_non_power_of_two") ||
                               caps.has("GL_APPLE_texture_2D_limited_npot") ||
                               caps.has("GL_IMG_texture_npot");
  caps.framebufferObjects = caps.has("GL_OES_framebuffer_object");
  return caps;
}

}  // namespace platform
