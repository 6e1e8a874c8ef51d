#pragma once
// Paints images onto a Cairo context in the context's user space (points): plain images scale
// to the rectangle, resizable images are drawn as nine parts.
#include <cairo.h>

#include "platform/graphics/backend/cairo_handles.hpp"
#include "platform/graphics/geometry.hpp"
#include "platform/graphics/image.hpp"

namespace platform::detail {

void paintImage(cairo_t* cr, const Image& image, const Rect& dest, double alpha);

// A repeating pattern of the image at its own point size, for pattern colours.
PatternPtr makeImagePattern(const Image& image);

}  // namespace platform::detail
