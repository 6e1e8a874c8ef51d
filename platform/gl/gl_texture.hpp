#pragma once
// A new 2D texture as the map draws its pictures: sampled linearly, clamped at its edges (a tile's
// border pixels must not wrap round to the opposite side). Bound on return; the caller uploads.
// On the thread whose context is current.
#include "platform/gl/gles.hpp"

namespace platform {

inline GLuint genLinearClampedTexture() {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return texture;
}

}  // namespace platform
