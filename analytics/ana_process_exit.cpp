#include "analytics/ana_process_exit.hpp"

#include <openssl/crypto.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/foundation/never_destroyed.hpp"

namespace {

struct ExitStep {
  std::mutex mutex;
  std::function<void()> step;
};

std::atomic<bool> gExiting{false};

ExitStep& exitStep() {
  static platform::NeverDestroyed<ExitStep> instance;
  return *instance;
}

}  // namespace

void AnaProcessExit::waitAtExit(std::function<void()> step) {
  {
    std::lock_guard lock(exitStep().mutex);
    exitStep().step = std::move(step);
  }
  static std::once_flag registered;
  std::call_once(registered, [] {
    // Our programs keep the crypto library for the whole process (no clean-up at exit); in one
    // that does not, the library registers its clean-up at its first full initialisation (a call
    // for nothing new returns early, so this one asks for the ciphers and digests the SDK uses):
    // registered first, it runs after the step registered here (exit runs them in reverse).
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
    std::atexit([] {
      gExiting = true;
      std::function<void()> step;
      {
        std::lock_guard lock(exitStep().mutex);
        step = exitStep().step;
      }
      if (step) step();
    });
  });
}

bool AnaProcessExit::exiting() { return gExiting; }
