#pragma once
// Moving the application's windows off the screen while one of the SDK's windows shows, and back:
// each window not in the list to leave moves one screen width to the right (out) or left (in),
// animated over 0.3 s or at once. A window already off the screen when the SDK's window appears
// is put in the list, so that moving back leaves it where it was. Main thread only.
#include <string>
#include <vector>

#include "platform/graphics/geometry.hpp"

namespace platform {
class Window;
}

struct PzWindowShifter {
  static void MoveAllWindowOutOfScreen(const std::vector<platform::Window*>& leave, bool animated);
  static void MoveAllWindowIntoScreen(const std::vector<platform::Window*>& leave, bool animated);
  // Sets the window's frame in an animation block of that name (animation id 0 only).
  static void MoveWindowAnimation(platform::Window& window, int animationId, const platform::Rect& rect,
                                  double durationSeconds, const std::string& name);
  // The windows none of whose corners lies inside the screen, with `own` added.
  static std::vector<platform::Window*> windowsToLeave(platform::Window* own);
};
