#pragma once
// A small logger: one line per call to standard error, with a level filter set once at start-up.
// Never pass a secret, a password or a ticket.
#include <cstdarg>
#include <functional>
#include <string_view>

namespace platform {

enum class LogLevel : int { Debug = 0, Info = 1, Warning = 2, Error = 3, Off = 4 };

void setLogLevel(LogLevel level);
LogLevel logLevel();

// Writes "<level> <tag>: <message>" when level is at or above the threshold.
void log(LogLevel level, std::string_view tag, std::string_view message);

// Hears every line at info level or above, shown or not, on the thread that logs it, while no
// lock of the logger is held (a session script's log checks). An empty function stops it.
using LogListener = std::function<void(LogLevel level, std::string_view tag, std::string_view message)>;
void setLogListener(LogListener listener);

// printf-style convenience.
[[gnu::format(printf, 3, 4)]] void logf(LogLevel level, const char* tag, const char* format, ...);

}  // namespace platform
