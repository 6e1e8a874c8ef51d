#pragma once
// The SDK's part of the process's exit. The SDK works on background threads (its start-up, its
// background step, its record writes and its requests), which must not be inside the crypto
// library or the store while the exit tears them down. waitAtExit registers, once, a step that
// runs at exit before the crypto library's own clean-up: it calls the hook that the SDK's state
// installed (which lets its work finish, boundedly). Any thread.
#include <functional>

class AnaProcessExit {
 public:
  // Sets the step to run at exit (replacing an earlier one) and registers it, once.
  static void waitAtExit(std::function<void()> step);
  // True once the process has begun to exit (the step above is running or has run): long work,
  // such as a run of speed probes, stops at its next step instead of outliving the process's data.
  static bool exiting();
};
