#include "platform/foundation/log.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace platform {
namespace {

LogLevel initialLevel() {
  if (const char* env = std::getenv("VURN_LOG_LEVEL")) {
    int value = std::atoi(env);
    if (value >= 0 && value <= 4) return static_cast<LogLevel>(value);
  }
  return LogLevel::Warning;
}

std::atomic<LogLevel>& threshold() {
  static std::atomic<LogLevel> level{initialLevel()};
  return level;
}

const char* levelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    case LogLevel::Off: break;
  }
  return "";
}

}  // namespace

void setLogLevel(LogLevel level) { threshold().store(level); }
LogLevel logLevel() { return threshold().load(); }

void log(LogLevel level, std::string_view tag, std::string_view message) {
  if (level < threshold().load() || level == LogLevel::Off) return;
  static std::mutex mutex;  // keeps lines from different threads whole
  std::lock_guard lock(mutex);
  std::fprintf(stderr, "%s %.*s: %.*s\n", levelName(level), static_cast<int>(tag.size()), tag.data(),
               static_cast<int>(message.size()), message.data());
}

void logf(LogLevel level, const char* tag, const char* format, ...) {
  if (level < threshold().load()) return;
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  log(level, tag, text);
}

}  // namespace platform
