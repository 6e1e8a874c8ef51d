#pragma once
// Random bytes from the operating system's secure source (OpenSSL's generator, seeded by the
// kernel). A failure is reported, never papered over with a weaker generator: keys drawn here
// protect passwords and tickets. Any thread.
#include <cstdint>
#include <span>

namespace platform {

// Fills `out`; false when the secure source failed (nothing in `out` is to be used then).
[[nodiscard]] bool secureRandomBytes(std::span<uint8_t> out);

// Test hook: makes every following call fail (true) or work again (false).
void setSecureRandomFailsForTesting(bool fails);

}  // namespace platform
