#pragma once
// Which sanitizer a test program is built with, and the room its bounds leave for it. The plain
// build checks a bound itself; the sanitizers keep memory of their own resident (AddressSanitizer's
// quarantine holds up to 256 MiB of what the process freed, ThreadSanitizer's shadow is several
// times what the process touches), and the thread checker slows the work it watches.
namespace testsupport {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif
#else
inline constexpr bool kThreadSanitizer = false;
#endif

// How far a flood test lets a service's resident memory grow, for a plain bound of `plainKiB`.
constexpr long residentGrowthBoundKiB(long plainKiB) {
  if (kAddressSanitizer) return plainKiB + 256 * 1024;
  if (kThreadSanitizer) return plainKiB * 6;
  return plainKiB;
}

}  // namespace testsupport
