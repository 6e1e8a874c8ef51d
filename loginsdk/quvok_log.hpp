#pragma once
// The login SDK's log lines, gated by its own process-wide level (setLogLevel of the facade):
// above 0 errors, above 1 warnings, above 3 debug lines. Never pass a ticket, a key or a password.
namespace loginsdk {

void setQuvokLogLevel(int level);
int quvokLogLevel();

[[gnu::format(printf, 1, 2)]] void quvokError(const char* format, ...);
[[gnu::format(printf, 1, 2)]] void quvokWarning(const char* format, ...);
[[gnu::format(printf, 1, 2)]] void quvokDebug(const char* format, ...);

}  // namespace loginsdk
