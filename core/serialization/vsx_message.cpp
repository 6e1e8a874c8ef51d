/*
 * Builds printf-style text in two passes, one that measures and one that writes.
 */
#include "core/serialization/vsx_message.hpp"

#include <cstdarg>
#include <cstdio>

namespace vsx {

std::string vsxFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass uses up its va_list, so it runs on a copy.
  va_list measure;
  va_copy(measure, args);
  const int needed = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string text;
  if (needed > 0) {
    text.resize(static_cast<size_t>(needed));
    std::vsnprintf(text.data(), text.size() + 1, format, args);
  }
  va_end(args);
  return text;
}

}  // namespace vsx
