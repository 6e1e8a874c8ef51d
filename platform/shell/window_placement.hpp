#pragma once
// Rules for opening the desktop window, kept apart from SDL so they are tested without a display:
// which of SDL's video drivers may open it, and how far to zoom it so it fits the screen. The
// zoom only scales what the window shows; the application keeps its screen size and scale.
// Any thread.
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/geometry.hpp"

namespace platform {

// The SDL video drivers that reach the displays the environment names ("x11" for DISPLAY,
// "wayland" for WAYLAND_DISPLAY; empty or null values name none), comma-separated; empty when
// there is no display. Only these are tried, so SDL neither probes a display that is not there
// (and prints its complaints) nor falls back to a driver without windows.
std::string videoDriversForDisplays(const char* x11Display, const char* waylandDisplay);

// Whether a driver SDL reports shows real windows (not its off-screen or dummy drivers).
bool isWindowingVideoDriver(std::string_view driver);

// The largest of the zoom steps 1, 3/4, 1/2, 3/8 and 1/4 at which a window of `windowPixels`, with
// room for a title bar, fits `usablePixels`; the smallest step when none does; 1 when the usable
// area is unknown (empty).
double fittingWindowZoom(Size windowPixels, Size usablePixels);

// The zoom the user asked for, lowered where needed so the window, with room for a title bar,
// fits `usablePixels` (never below the smallest zoom); as asked when the usable area is unknown.
double clampedWindowZoom(double requested, Size windowPixels, Size usablePixels);

inline constexpr double kSmallestWindowZoom = 0.1;
inline constexpr double kLargestWindowZoom = 4;

}  // namespace platform
