/*
 * Splits both distances into decimal digits and lists, for each wheel, the digits it passes on the
 * way to its target.
 */
#include "account/locshare/rolling_distance_digits.hpp"

#include <algorithm>

DistanceRollPlan planDistanceRoll(int shown, double distanceMeters) {
  DistanceRollPlan plan;
  const int distance = distanceMeters <= -1 ? -1 : std::clamp(static_cast<int>(distanceMeters), 0, 9'999'999);
  if (distance == -1) {
    plan.blank = true;
    return plan;
  }
  if (shown < 0) {
    plan.startFromZero = true;
    shown = 0;
  }
  int from = shown, to = distance;
  for (int wheel = 0; wheel < DistanceRollPlan::kWheels; ++wheel, from /= 10, to /= 10) {
    int digit = from % 10;
    const int target = to % 10;
    // Steps needed going up, 0 to 9: from 8 to 1 gives 3, so 9, 0, 1; from 2 to 9 gives 7, so down
    // through 1, 0, 9.
    const int upward = (target - digit + 10) % 10;
    const int direction = upward < 5 ? 1 : -1;
    while (digit != target) {
      digit = (digit + direction + 10) % 10;
      plan.steps[wheel].push_back(digit);
    }
  }
  plan.remembered = distance;
  return plan;
}
