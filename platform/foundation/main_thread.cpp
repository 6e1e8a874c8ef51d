#include "platform/foundation/main_thread.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/foundation/run_loop.hpp"

namespace platform::detail {

bool isOnMainThread() { return RunLoop::isMainThread(); }

void failOffMainThread(std::string_view call) {
  std::string message = std::string(call) + " must be called on the main thread, but thread " +
                        std::to_string(gettid()) +
                        " called it (hop with platform::performOnMainThread or MainQueue::async; a loop "
                        "run on another thread claims the role with RunLoop::setMainThread)\n";
  // Straight to the descriptor: the process is about to die and the logger may be mid-write.
  (void)!write(STDERR_FILENO, message.data(), message.size());
  std::abort();
}

}  // namespace platform::detail
