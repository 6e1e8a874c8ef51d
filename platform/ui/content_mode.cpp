/*
 * Computes where content of a given size lands inside bounds. Modes that scale return early; the
 * others keep the content's size, start centred and then move to the side or corner the mode
 * names.
 */
#include "platform/ui/content_mode.hpp"

#include <algorithm>

namespace platform {

Rect rectForContentMode(ContentMode mode, Size content, const Rect& bounds) {
  double w = content.width, h = content.height;
  switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
      return bounds;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
      // A side of zero or less has no usable ratio, so the whole bounds are returned.
      if (w <= 0 || h <= 0) return bounds;
      double sx = bounds.width() / w, sy = bounds.height() / h;
      // For 100x50 content in a 200x200 square the ratios are 2 and 4: fit gives 200x100, fill
      // gives 400x200, overhanging left and right.
      double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
      w *= s;
      h *= s;
      return Rect(bounds.midX() - w / 2, bounds.midY() - h / 2, w, h);
    }
    default: break;
  }
  double x = bounds.midX() - w / 2, y = bounds.midY() - h / 2;
  switch (mode) {
    case ContentMode::Top: y = bounds.minY(); break;
    case ContentMode::Bottom: y = bounds.maxY() - h; break;
    case ContentMode::Left: x = bounds.minX(); break;
    case ContentMode::Right: x = bounds.maxX() - w; break;
    case ContentMode::TopLeft: x = bounds.minX(); y = bounds.minY(); break;
    case ContentMode::TopRight: x = bounds.maxX() - w; y = bounds.minY(); break;
    case ContentMode::BottomLeft: x = bounds.minX(); y = bounds.maxY() - h; break;
    case ContentMode::BottomRight: x = bounds.maxX() - w; y = bounds.maxY() - h; break;
    default: break;
  }
  return Rect(x, y, w, h);
}

}  // namespace platform
