/*
 * Formats log lines and passes them to the platform log when the process-wide level allows. Each
 * public function wraps its arguments in a va_list and calls write with its own threshold.
 */
#include "loginsdk/quvok_log.hpp"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "platform/foundation/log.hpp"

namespace loginsdk {
namespace {

std::atomic<int> level{0};

void write(int threshold, platform::LogLevel platformLevel, const char* format, va_list arguments) {
  // The level must exceed the threshold: at 2 errors and warnings pass, while debug lines need 4.
  if (level.load() <= threshold) return;
  char line[512];
  // Longer lines are cut to 511 characters and the terminator.
  std::vsnprintf(line, sizeof line, format, arguments);
  platform::log(platformLevel, "loginsdk", line);
}

}  // namespace

void setQuvokLogLevel(int newLevel) { level.store(newLevel); }
int quvokLogLevel() { return level.load(); }

void quvokError(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  write(0, platform::LogLevel::Error, format, arguments);
  va_end(arguments);
}

void quvokWarning(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  write(1, platform::LogLevel::Warning, format, arguments);
  va_end(arguments);
}

void quvokDebug(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  write(3, platform::LogLevel::Debug, format, arguments);
  va_end(arguments);
}

}  // namespace loginsdk
