/*
 * Fills a caller's span from OpenSSL's generator, unless a process-wide atomic switch forces
 * failure.
 */
#include "platform/security/secure_random.hpp"

#include <openssl/rand.h>

#include <atomic>
#include <climits>

namespace platform {
namespace {
std::atomic<bool> failForTesting{false};
}

bool secureRandomBytes(std::span<uint8_t> out) {
  if (failForTesting.load()) return false;
  if (out.empty()) return true;
  // RAND_bytes takes an int length; a larger request is refused whole rather than narrowed.
  if (out.size() > static_cast<size_t>(INT_MAX)) return false;
  return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

void setSecureRandomFailsForTesting(bool fails) { failForTesting.store(fails); }

}  // namespace platform
