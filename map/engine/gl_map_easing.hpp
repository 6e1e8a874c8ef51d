#pragma once
// Easing curves of the scene's animations, by number:
//   0  quartic ease-in-out, reaching `to` exactly at the duration;
//   1  quartic ease-in, reaching `to` 0.001 s before the duration;
//   2  the same values as 1, computed from the far end;
//   3 and any other value: linear.
// elapsedSeconds counts from the end of the delay; callers pass it below durationSeconds.
#include <cstdint>

double GLMapInterpolate(int32_t curve, double from, double to, double elapsedSeconds, double durationSeconds);
