#pragma once
// Debug-build checks for main-thread-only classes (views, controllers, the connection pool, UI
// observers). A call from another thread aborts at once with a message naming the call, instead
// of racing the main loop and failing later somewhere else. Release builds compile the checks
// out.
//
//   void View::addSubview(...) { platform::assertMainThread("View::addSubview"); ... }
//
// The main thread is the process's initial thread, or whichever thread called
// RunLoop::setMainThread() (a front end or a test that runs its loop elsewhere).
#include <string_view>

namespace platform {

#ifdef NDEBUG
inline constexpr bool kMainThreadChecks = false;
#else
inline constexpr bool kMainThreadChecks = true;
#endif

namespace detail {
bool isOnMainThread();
// Writes "<call> must be called on the main thread …" to stderr and aborts.
[[noreturn]] void failOffMainThread(std::string_view call);
}  // namespace detail

inline void assertMainThread(std::string_view call) {
  if constexpr (kMainThreadChecks) {
    if (!detail::isOnMainThread()) detail::failOffMainThread(call);
  }
}

}  // namespace platform
