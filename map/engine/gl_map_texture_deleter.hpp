#pragma once
// How a texture cache gives its dropped textures back to OpenGL. The cache logic stays free of
// GL calls so that it can run without a context; gles() deletes for real, on whatever context is
// current on the calling thread (a context of the share group that made the texture).
#include <cstdint>

class GLMapTextureDeleter {
 public:
  virtual ~GLMapTextureDeleter() = default;
  virtual void deleteTexture(uint32_t texture) = 0;

  // The process's OpenGL ES deleter; never destroyed.
  static GLMapTextureDeleter& gles();
};
