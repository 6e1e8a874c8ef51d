#pragma once
// Network work of the application's own outside URLConnection (a socket exchange on a thread of
// its own, such as a speech server's answer) that a hand-driven clock must wait for as it waits
// for URL loads: while a token lives, the headless runner's frames let it finish before the clock
// moves on, so its answer lands at the same moment of a script on every run. Any thread.
#include <atomic>
#include <cstddef>

namespace platform {

class ExchangeInFlight {
 public:
  ExchangeInFlight() { ++counter(); }
  ~ExchangeInFlight() { --counter(); }
  ExchangeInFlight(const ExchangeInFlight&) = delete;
  ExchangeInFlight& operator=(const ExchangeInFlight&) = delete;

  static size_t count() { return counter().load(); }

 private:
  static std::atomic<size_t>& counter() {
    static std::atomic<size_t> value{0};
    return value;
  }
};

}  // namespace platform
