#pragma once
// What the desktop window's events mean to the application: mouse buttons and motion become
// fingers (two about the window's centre while Ctrl or Alt is held at the press), typed text and
// Backspace/Return go to the first responder, F1 shakes and F2 warns of low memory, focus and
// minimising move the application between active, inactive and background, and closing asks
// the front end to quit. Main thread only.
#include <SDL.h>

#include "platform/shell/mouse_touches.hpp"

namespace platform {

class WindowInput {
 public:
  WindowInput(Point centre, double pixelsPerPoint) : mouse_(centre), pixelsPerPoint_(pixelsPerPoint) {}

  // `modifiers` are the keyboard's modifiers at the time (SDL_GetModState()). False when the
  // event asks the front end to quit.
  bool handle(const SDL_Event& event, SDL_Keymod modifiers);

 private:
  Point toPoints(int x, int y) const { return {x / pixelsPerPoint_, y / pixelsPerPoint_}; }

  MouseTouches mouse_;
  double pixelsPerPoint_;
};

}  // namespace platform
