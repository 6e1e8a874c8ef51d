/*
 * Deletes one texture per call through glDeleteTextures, skipping name 0, by way of one shared
 * object built on first use.
 */
#include "map/engine/gl_map_texture_deleter.hpp"

#include "platform/gl/gles.hpp"

namespace {

class GLESTextureDeleter final : public GLMapTextureDeleter {
 public:
  void deleteTexture(uint32_t texture) override {
    const GLuint name = texture;
    if (name != 0) glDeleteTextures(1, &name);
  }
};

}  // namespace

GLMapTextureDeleter& GLMapTextureDeleter::gles() {
  static GLESTextureDeleter deleter;
  return deleter;
}
