#pragma once
// Blur of an alpha mask for drawn shadows.
#include "platform/graphics/backend/cairo_handles.hpp"

namespace platform::detail {

// An A8 surface holding the alpha of `layer`, blurred by about `radiusPixels` (three box
// passes, close to a Gaussian of that radius).
SurfacePtr blurredAlpha(cairo_surface_t* layer, double radiusPixels);

}  // namespace platform::detail
