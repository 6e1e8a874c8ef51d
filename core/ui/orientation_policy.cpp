/*
 * Keeps the allowed orientations as one atomic bit mask, recomputed from the user defaults on
 * request and tested one bit at a time.
 */
#include "core/ui/orientation_policy.hpp"

#include <atomic>

#include "platform/foundation/user_defaults.hpp"

namespace {
std::atomic<unsigned> applicationMask{kOrientationMaskPortrait};
}

void updateOrientationMaskFromSettings() {
  const bool landscape = platform::UserDefaults::standard().boolForKey(kSupportsLandscapeKey);
  applicationMask = landscape ? kOrientationMaskPortraitAndLandscape : kOrientationMaskPortrait;
}

unsigned applicationOrientationMask() { return applicationMask; }

bool isOrientationInMask(unsigned mask, int orientation) {
  // Shifting by a negative count or by the full width is undefined, so such values are refused
  // first.
  if (orientation < 0 || orientation >= 32) return false;
  return (mask & (1u << orientation)) != 0;
}

bool isInterfaceOrientationAllowed(int orientation) { return isOrientationInMask(applicationMask, orientation); }
