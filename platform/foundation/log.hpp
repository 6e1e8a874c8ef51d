#pragma once
// A small logger: one line per call to standard error, with a level filter set once at start-up.
// Never pass a secret, a password or a ticket.
#include <cstdarg>
#include <string_view>

namespace platform {

enum class LogLevel : int { Debug = 0, Info = 1, Warning = 2, Error = 3, Off = 4 };

void setLogLevel(LogLevel level);
LogLevel logLevel();

// Writes "<level> <tag>: <message>" when level is at or above the threshold.
void log(LogLevel level, std::string_view tag, std::string_view message);

// printf-style convenience.
[[gnu::format(printf, 3, 4)]] void logf(LogLevel level, const char* tag, const char* format, ...);

}  // namespace platform
