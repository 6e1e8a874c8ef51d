#pragma once
// Waiting for a condition that another thread or process brings about, with a bound: the
// condition is looked at every 20 ms until it holds or the time is up.
#include <chrono>
#include <thread>

namespace testsupport {

// Whether the condition held within the time given.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds within) {
  const auto until = std::chrono::steady_clock::now() + within;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace testsupport
