#pragma once
// Draws view trees into bitmaps with platform/graphics: backgrounds, rounded corners, borders,
// shadows, contents images (GL-backed layers included), custom drawing, text, alpha, transforms,
// clipping and running transitions, each layer as its animations show it at the clock's time.
// Main thread only.
#include "platform/graphics/bitmap_context.hpp"
#include "platform/graphics/image.hpp"

namespace platform {

class View;
class Window;

class Renderer {
 public:
  // Draws `view` and its subviews in the context's current user space, with the view's bounds
  // at the current origin (the view's own position and transform are not applied).
  static void renderView(const View& view, BitmapContext& context);
  // A picture of the view's bounds and subviews at `scale` (0: the screen's); null when empty.
  static ImageRef snapshot(const View& view, double scale = 0, bool opaque = false);
  // The window as the screen would show it: pending layout first, then the tree, over black.
  static ImageRef renderWindow(Window& window, double scale = 0);
  // Every visible window, lowest level first, over black: the whole screen.
  static ImageRef renderScreen(double scale = 0);
};

}  // namespace platform
