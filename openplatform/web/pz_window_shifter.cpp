/*
 * Moves the application's windows sideways by one screen width and back again. windowsToLeave()
 * picks the windows that must stay where they are, and both moves go through shiftAll() with
 * opposite signs. The same list has to be passed both ways, or a window would end one width off.
 */
#include "openplatform/web/pz_window_shifter.hpp"

#include <algorithm>

#include "platform/ui/screen.hpp"
#include "platform/ui/window.hpp"

namespace {

// The single-precision 0.3 of the shift, widened.
constexpr double kShiftSeconds = static_cast<double>(0.3f);

void shiftAll(const std::vector<platform::Window*>& leave, bool animated, double direction) {
  const double width = platform::Screen::mainScreen().bounds().width();
  for (platform::Window* window : platform::Window::allWindows()) {
    if (std::find(leave.begin(), leave.end(), window) != leave.end()) continue;
    platform::Rect frame = window->frame();
    // On a 320-wide screen a window at x 20 goes to 340 with direction 1 and back to 20 with -1.
    frame.origin.x += direction * width;
    if (animated) {
      // The animation id must be 0 here: MoveWindowAnimation sets the frame for that id only.
      PzWindowShifter::MoveWindowAnimation(*window, 0, frame, kShiftSeconds, {});
    } else {
      window->setFrame(frame);
    }
  }
}

}  // namespace

void PzWindowShifter::MoveAllWindowOutOfScreen(const std::vector<platform::Window*>& leave, bool animated) {
  shiftAll(leave, animated, 1);
}

void PzWindowShifter::MoveAllWindowIntoScreen(const std::vector<platform::Window*>& leave, bool animated) {
  shiftAll(leave, animated, -1);
}

void PzWindowShifter::MoveWindowAnimation(platform::Window& window, int animationId, const platform::Rect& rect,
                                          double durationSeconds, const std::string& name) {
  platform::View::beginAnimations(name);
  platform::View::setAnimationDuration(durationSeconds);
  if (animationId == 0) window.setFrame(rect);
  platform::View::commitAnimations();
}

std::vector<platform::Window*> PzWindowShifter::windowsToLeave(platform::Window* own) {
  const platform::Rect screen = platform::Screen::mainScreen().bounds();
  std::vector<platform::Window*> leave;
  if (own) leave.push_back(own);
  for (platform::Window* window : platform::Window::allWindows()) {
    if (window == own) continue;
    const platform::Rect f = window->frame();
    const platform::Point corners[] = {{f.minX(), f.minY()}, {f.maxX(), f.minY()}, {f.minX(), f.maxY()}, {f.maxX(), f.maxY()}};
    // On a 320 by 480 screen a window at (20, 100) has that corner inside and will be moved; one
    // at (400, 0) has none inside and is left.
    const bool inside =
        std::any_of(std::begin(corners), std::end(corners), [&](platform::Point p) { return screen.contains(p); });
    if (!inside) leave.push_back(window);
  }
  return leave;
}
