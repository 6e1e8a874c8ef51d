#pragma once
// The application's orientation policy: one process-wide mask of allowed interface orientations
// (bit 1 << orientation), portrait only at start, widened to portrait and both landscapes when the
// user turned on "SupportsLandscape". Every screen answers its autorotation question with
// isInterfaceOrientationAllowed; the root navigation controller falls back to the mask.
//
// The mask is read from any thread; updateOrientationMaskFromSettings runs on the main thread (at
// launch and when the setting changes).
#include <string_view>

#include "platform/ui/ui_types.hpp"

inline constexpr std::string_view kSupportsLandscapeKey = "SupportsLandscape";

// Portrait alone, and portrait with both landscapes.
inline constexpr unsigned kOrientationMaskPortrait = platform::InterfaceOrientationMaskPortrait;
inline constexpr unsigned kOrientationMaskPortraitAndLandscape =
    platform::InterfaceOrientationMaskPortrait | platform::InterfaceOrientationMaskLandscape;

// Sets the mask from the user default "SupportsLandscape".
void updateOrientationMaskFromSettings();
unsigned applicationOrientationMask();
// Whether bit (1 << orientation) of `mask` is set; orientations outside 0–31 never are.
bool isOrientationInMask(unsigned mask, int orientation);
// The answer of every screen to the autorotation question.
bool isInterfaceOrientationAllowed(int orientation);
