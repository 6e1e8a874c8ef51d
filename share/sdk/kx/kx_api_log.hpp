#pragma once
// The SDK's log: one line per call to the console and to "KXApi.log" in the documents folder.
// The file is opened on the first call of the process (a call that cannot open it writes to the
// console only, and the next call tries again); a file past 1 MiB is first cut to its last 512 KiB.
// Main thread.
#include <filesystem>

void KXApiLog(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Tests: closes the file so that the next call opens it again.
void KXApiLogResetForTesting();
// Cuts `log` to its last 512 KiB (through "KXApiTemp.log") when it is larger than 1 MiB.
void KXApiLogTrim(const std::filesystem::path& log);
