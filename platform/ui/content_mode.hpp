#pragma once
// Where content of a size goes in a rectangle under a content mode (scale to fill, aspect fit
// and fill, or placed at a side or corner at its own size).
#include "platform/graphics/geometry.hpp"
#include "platform/ui/ui_types.hpp"

namespace platform {

Rect rectForContentMode(ContentMode mode, Size content, const Rect& bounds);

}  // namespace platform
