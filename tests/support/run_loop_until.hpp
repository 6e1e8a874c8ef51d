#pragma once
// Steps the main run loop in real time until a condition holds, for tests whose work runs on other
// threads (a request on the pool's thread, a panorama's downloads) and lands on the main loop.
#include <chrono>
#include <thread>

#include "platform/foundation/run_loop.hpp"

namespace testsupport {

// True once `done()` holds; false when `seconds` pass first.
template <typename Predicate>
bool runLoopUntil(Predicate done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    platform::RunLoop::main().runFor(1.0 / 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

}  // namespace testsupport
