#pragma once
// The Cairo side of an Image: an ARGB32 surface whose pixels never change once the image exists.
// Internal to platform/.
#include <memory>

#include "platform/graphics/backend/cairo_handles.hpp"
#include "platform/graphics/image.hpp"

namespace platform {

struct Image::Backend {
  detail::SurfacePtr surface;

  // Takes over an ARGB32 surface (decoded or drawn); null when the surface is in error.
  static std::shared_ptr<const Image> makeImage(detail::SurfacePtr surface, double scale);
};

}  // namespace platform
