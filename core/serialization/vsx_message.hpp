#pragma once
// printf-style formatting of the serialisation's error texts, which are fixed format strings.
#include <string>

namespace vsx {

std::string vsxFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Throws Error with the formatted text. Arguments must match the format's conversions.
template <class Error, class... Args>
[[noreturn]] void vsxRaise(const char* format, Args... args) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
  throw Error(vsxFormat(format, args...));
#pragma GCC diagnostic pop
}

}  // namespace vsx
