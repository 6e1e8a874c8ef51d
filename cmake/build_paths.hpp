// Included through the command line into the targets that know folders of the build (tests, fuzz
// targets, benchmarks, tools): VURN_SOURCE_DIR and the names vurn_build_paths() gives, read from
// one generated library of the build, so every object is the same in any checkout and is shared
// through the compiler cache. (Four lines: they number the code, and so every object's cache key.)
#pragma once

// The value the build gives `name`; a name it has no value for stops the program with a message.
extern "C" const char* vurn_build_path(const char* name);

#define VURN_SOURCE_DIR (vurn_build_path("VURN_SOURCE_DIR"))
