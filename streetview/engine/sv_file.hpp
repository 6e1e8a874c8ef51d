#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The disk cache's file helpers. Plain POSIX, no state; any thread.

// The whole file; empty when it cannot be opened or read.
std::vector<uint8_t> SVReadFile(const std::string& path);
// Replaces the file as a whole: the bytes go to a temporary beside it, are flushed to disk and
// renamed over the old file, so a kill or a full disk leaves the old file or the new one, never
// a torn one, and no temporary behind. False when any step fails.
bool SVWriteFileAtomically(const std::string& path, const uint8_t* data, size_t length);
bool SVIsDirectory(const std::string& path);
bool SVMakeDirectory(const std::string& path);
// Removes the directory and everything in it without following links. Entries that cannot be
// examined are reported on standard error.
void SVRemoveTree(const std::string& path);
// True when a name from outside (a svid from the server, a name from the index file) can be used
// as one directory name inside the cache: not empty, no path separator, not "." or "..".
bool SVIsSafeName(const char* name);
