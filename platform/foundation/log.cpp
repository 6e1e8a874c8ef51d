/*
 * Sends each log line to an optional listener and, when its level reaches the threshold, to
 * standard error. The two paths are independent: the listener hears info and above whatever the
 * threshold is. The threshold is an atomic, the listener sits behind one mutex, and a second mutex
 * guards only the writing. logf() formats its text and then goes through log().
 */
#include "platform/foundation/log.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

namespace platform {
namespace {

LogLevel initialLevel() {
  if (const char* env = std::getenv("VURN_LOG_LEVEL")) {
    int value = std::atoi(env);
    // Numbers outside the enum's range are ignored, so "3" selects Error while "7" leaves Warning.
    if (value >= 0 && value <= 4) return static_cast<LogLevel>(value);
  }
  return LogLevel::Warning;
}

// The environment is read once, on first use; a later setLogLevel() replaces that value.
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

std::mutex& listenerMutex() {
  static std::mutex mutex;
  return mutex;
}

// Shared, so a line being heard keeps its listener even when another thread replaces it.
std::shared_ptr<const LogListener>& listenerSlot() {
  static std::shared_ptr<const LogListener> listener;
  return listener;
}

// Returns a copy of the pointer, so the caller can run the listener after the lock is released.
std::shared_ptr<const LogListener> currentListener() {
  std::lock_guard lock(listenerMutex());
  return listenerSlot();
}

bool heard(LogLevel level) { return level >= LogLevel::Info && level != LogLevel::Off && currentListener(); }

}  // namespace

void setLogListener(LogListener listener) {
  std::lock_guard lock(listenerMutex());
  listenerSlot() = listener ? std::make_shared<const LogListener>(std::move(listener)) : nullptr;
}

void setLogLevel(LogLevel level) { threshold().store(level); }
LogLevel logLevel() { return threshold().load(); }

void log(LogLevel level, std::string_view tag, std::string_view message) {
  if (level >= LogLevel::Info && level != LogLevel::Off) {
    if (auto listener = currentListener()) (*listener)(level, tag, message);
  }
  // Off needs its own test: with the threshold at Off, 4 < 4 is false and the line would be
  // printed.
  if (level < threshold().load() || level == LogLevel::Off) return;
  static std::mutex mutex;  // keeps lines from different threads whole
  std::lock_guard lock(mutex);
  // The views need not end in a null character, hence the explicit lengths.
  std::fprintf(stderr, "%s %.*s: %.*s\n", levelName(level), static_cast<int>(tag.size()), tag.data(),
               static_cast<int>(message.size()), message.data());
}

void logf(LogLevel level, const char* tag, const char* format, ...) {
  // Skips the formatting when neither standard error nor a listener would take the line.
  if (level < threshold().load() && !heard(level)) return;
  va_list args;
  va_start(args, format);
  va_list copy;
  // Measuring consumes an argument list, so it works on a copy and leaves args for the real pass.
  // "%d ms" with 15 measures 5; the second call gets room for 6, its terminator landing on the
  // string's own.
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  log(level, tag, text);
}

}  // namespace platform
