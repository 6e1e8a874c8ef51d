#pragma once
// Small value types shared by the view layer: autoresizing bits, content modes, orientations and
// status-bar styles. The numeric values are the ones stored screens and their descriptions use
// (an autoresizing mask of 18 is "flexible width and height").
#include <cstdint>

namespace platform {

enum AutoresizingMask : unsigned {
  ViewAutoresizingNone = 0,
  ViewAutoresizingFlexibleLeftMargin = 1u << 0,
  ViewAutoresizingFlexibleWidth = 1u << 1,
  ViewAutoresizingFlexibleRightMargin = 1u << 2,
  ViewAutoresizingFlexibleTopMargin = 1u << 3,
  ViewAutoresizingFlexibleHeight = 1u << 4,
  ViewAutoresizingFlexibleBottomMargin = 1u << 5,
};

enum class ContentMode {
  ScaleToFill,
  ScaleAspectFit,
  ScaleAspectFill,
  Redraw,
  Center,
  Top,
  Bottom,
  Left,
  Right,
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight,
};

// Orientations with their numbers: bit (1 << orientation) of a mask allows one.
enum InterfaceOrientation : int {
  InterfaceOrientationUnknown = 0,
  InterfaceOrientationPortrait = 1,
  InterfaceOrientationPortraitUpsideDown = 2,
  InterfaceOrientationLandscapeRight = 3,
  InterfaceOrientationLandscapeLeft = 4,
};

enum InterfaceOrientationMask : unsigned {
  InterfaceOrientationMaskPortrait = 1u << InterfaceOrientationPortrait,
  InterfaceOrientationMaskPortraitUpsideDown = 1u << InterfaceOrientationPortraitUpsideDown,
  InterfaceOrientationMaskLandscapeRight = 1u << InterfaceOrientationLandscapeRight,
  InterfaceOrientationMaskLandscapeLeft = 1u << InterfaceOrientationLandscapeLeft,
  InterfaceOrientationMaskLandscape = InterfaceOrientationMaskLandscapeLeft | InterfaceOrientationMaskLandscapeRight,
  InterfaceOrientationMaskAllButUpsideDown = InterfaceOrientationMaskPortrait | InterfaceOrientationMaskLandscape,
  InterfaceOrientationMaskAll = InterfaceOrientationMaskAllButUpsideDown | InterfaceOrientationMaskPortraitUpsideDown,
};

inline bool isLandscape(InterfaceOrientation o) {
  return o == InterfaceOrientationLandscapeLeft || o == InterfaceOrientationLandscapeRight;
}

enum class StatusBarStyle { Default, LightContent, BlackTranslucent, BlackOpaque };

}  // namespace platform
