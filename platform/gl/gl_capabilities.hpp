#pragma once
// What the current OpenGL ES context offers. Query with a context current.
#include <set>
#include <string>
#include <string_view>

namespace platform {

struct GLCapabilities {
  std::string vendor;
  std::string renderer;
  std::string version;
  std::set<std::string, std::less<>> extensions;
  int maxTextureSize = 0;
  // Textures of any size (full support, or the limited form without mipmaps and repeat).
  bool nonPowerOfTwoTextures = false;
  bool framebufferObjects = false;

  bool has(std::string_view extension) const { return extensions.contains(extension); }

  static GLCapabilities query();
};

}  // namespace platform
