#pragma once
// Work on a thread of the application's own whose result the screen waits for (a speech server's
// answer over a socket of its own, the map's tile textures) and that a hand-driven clock must
// wait for as it waits for URL loads: while a token lives, the headless runner's frames let it
// finish before the clock moves on, so its result lands at the same moment of a script on every
// run. Any thread.
#include <atomic>
#include <cstddef>

namespace platform {

class WorkInFlight {
 public:
  WorkInFlight() { ++counter(); }
  ~WorkInFlight() { --counter(); }
  WorkInFlight(const WorkInFlight&) = delete;
  WorkInFlight& operator=(const WorkInFlight&) = delete;

  static size_t count() { return counter().load(); }

 private:
  static std::atomic<size_t>& counter() {
    static std::atomic<size_t> value{0};
    return value;
  }
};

}  // namespace platform
