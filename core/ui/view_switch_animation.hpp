#pragma once
// The sliding transition of the whole main screen: a screen that changes what the map shows (a
// tab page going back to the map, the taxi screens) asks the main screen to slide its view in or
// out around the change. The main screen puts a picture of itself beside its view, runs `perform`
// on the main loop (not waiting), and slides the view back into place.
#include <functional>
#include <string_view>

// Object: a GVViewSwitchAnimation; without one nothing happens.
inline constexpr std::string_view GVHandleViewSwitchAnimationNotification = "GVHandleViewSwitchAnimationNotification";

struct GVViewSwitchAnimation {
  // Entering slides the new state in from the right; leaving slides it in from the left.
  bool enter = false;
  // The requester's change of the screen behind the picture (its target and selector).
  std::function<void()> perform;
};
