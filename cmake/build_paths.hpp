// Included through the command line into the targets that know folders of the build (tests, fuzz
// targets, benchmarks, tools, the service): VURN_SOURCE_DIR and the names that vurn_build_paths()
// gives. The folders live in one small generated file per target, not in every source's command
// line, so a checkout in another folder compiles the same objects and shares the compiler cache.
#pragma once

// The value given for `name`; a name the target was not given stops the program with a message.
extern "C" const char* vurn_build_path(const char* name);

#define VURN_SOURCE_DIR (vurn_build_path("VURN_SOURCE_DIR"))
