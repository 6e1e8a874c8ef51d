/*
 * Sizes a marker image from the icon cache once, at construction, but looks its texture up by the
 * stored name on each request.
 */
#include "map/engine/gl_icon.hpp"

#include "map/engine/gl_map_world.hpp"
#include "map/render/bounded_string.hpp"

GLIcon::GLIcon(const char* name, int32_t anchorX, int32_t anchorY, GLMapWorld& world) : world_(world) {
  bounded_copy(name_, name ? name : "", sizeof(name_));
  const GLMapTextureEntry* entry = world_.icon(name_);
  if (!entry) return;
  width_ = entry->width;
  height_ = entry->height;
  const bool defaultAnchor = anchorX == 0 && anchorY == 0;
  anchorX_ = defaultAnchor ? entry->anchorX : anchorX;
  anchorY_ = defaultAnchor ? entry->anchorY : anchorY;
  // Integer halving turns image pixels into points, so 25 becomes 12. An anchor given by the
  // caller is halved too and must therefore be in image pixels.
  if (world_.settings().retina) {
    width_ /= 2;
    height_ /= 2;
    anchorX_ /= 2;
    anchorY_ /= 2;
  }
}

uint32_t GLIcon::texture() const {
  const GLMapTextureEntry* entry = world_.icon(name_);
  return entry ? entry->texture : 0;
}
