/*
 * Filters the SDK's lines by a global level taken from their prefix, then sends those that pass to
 * the platform log and to an optional sink.
 */
#include "analytics/ana_log.hpp"

#include <atomic>
#include <mutex>

#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"

namespace {

std::atomic<int> gLevel{0};

struct Sink {
  std::mutex mutex;
  std::function<void(std::string_view)> function;
};

Sink& sink() {
  static platform::NeverDestroyed<Sink> instance;
  return *instance;
}

// Level 2 lets through no more than level 1: "WARN: x" still needs 3. The prefix must start the
// line and include its colon.
int levelNeededFor(std::string_view text) {
  if (text.starts_with("WARN:")) return 3;
  if (text.starts_with("INFO:")) return 4;
  return 1;
}

void write(std::string_view text) {
  platform::log(platform::LogLevel::Error, "analytics", text);
  Sink& s = sink();
  // The sink runs with this non-recursive mutex held, so it must not write through AnaLog or
  // replace itself.
  std::lock_guard lock(s.mutex);
  if (s.function) s.function(text);
}

}  // namespace

void AnaLog::setLogLevel(int level) { gLevel.store(level); }
int AnaLog::logLevel() { return gLevel.load(); }

void AnaLog::line(std::string_view text) {
  if (gLevel.load() >= levelNeededFor(text)) write(text);
}

void AnaLog::always(std::string_view text) { write(text); }

void AnaLog::setSinkForTesting(std::function<void(std::string_view)> function) {
  Sink& s = sink();
  std::lock_guard lock(s.mutex);
  s.function = std::move(function);
}
