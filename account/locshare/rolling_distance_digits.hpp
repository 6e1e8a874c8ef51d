#pragma once
// The share banner's distance: seven digit wheels (units first) that roll from the distance shown
// to the new one, each the short way round: fewer than 5 steps upward (9 wraps to 0), else
// downward. -1 blanks the wheels; the next real distance rolls from 0. Distances of 10,000 km and
// more show 9,999,999.
//
// Any thread; plain values.
#include <array>
#include <vector>

struct DistanceRollPlan {
  static constexpr int kWheels = 7;
  bool blank = false;        // clear every wheel
  bool startFromZero = false;  // the wheels showed nothing: put 0 in all seven first
  // The digits each wheel shows after each 0.5-s step (empty: it stays).
  std::array<std::vector<int>, kWheels> steps;
  int remembered = -1;       // the distance shown afterwards
};

DistanceRollPlan planDistanceRoll(int shown, double distanceMeters);
