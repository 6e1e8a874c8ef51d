#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The disk cache's file helpers. Plain POSIX, no state; any thread.

// The whole file; empty when it cannot be opened or read.
std::vector<uint8_t> SVReadFile(const std::string& path);
// Replaces the file as a whole: the bytes go to the temporary path + ".part" beside it, are
// flushed to disk and renamed over the old file, so a kill or a full disk leaves the old file or
// the new one, never a torn one. The temporary has one fixed name per file, so a write cut short
// leaves at most one, which the next write of that file replaces. Writes are serialised within
// the process. False when any step fails.
bool SVWriteFileAtomically(const std::string& path, const uint8_t* data, size_t length);

// Crash-point tests: called with each step of a write (SVWriteStep); a hook that never returns
// (a child process ending itself) shows what a kill at that step leaves. Null removes it.
enum SVWriteStep : int { SVWriteOpened = 0, SVWriteWritten = 1, SVWriteSynced = 2, SVWriteRenamed = 3 };
void SVSetWriteHookForTesting(void (*hook)(int step));
bool SVIsDirectory(const std::string& path);
bool SVMakeDirectory(const std::string& path);
// Removes the directory and everything in it without following links. Entries that cannot be
// examined are reported on standard error.
void SVRemoveTree(const std::string& path);
// True when a name from outside (a svid from the server, a name from the index file) can be used
// as one directory name inside the cache: not empty, no path separator, not "." or "..".
bool SVIsSafeName(const char* name);
