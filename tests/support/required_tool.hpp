#pragma once
// Outside tools that some tests need (sox, python3, Xvfb, zip, an OpenGL ES driver). Where one
// is missing such a test skips, with the reason; in CI (VURN_REQUIRE_TOOLS=1, set by .ci/run) a
// missing tool fails the test instead, so a machine without it cannot pass by skipping.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace testsupport {

inline bool toolsRequired() {
  const char* value = std::getenv("VURN_REQUIRE_TOOLS");
  return value != nullptr && std::string(value) == "1";
}

// Whether a program is on the PATH.
inline bool commandExists(const std::string& name) {
  std::string quoted = "'";
  for (const char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  return std::system(("command -v " + quoted + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace testsupport

// Skips the test (fails it in CI) unless `available`; `what` names the missing tool. A macro,
// because a skip must return from the test body.
#define VURN_REQUIRE_TOOL(available, what)                                                        \
  if (available) {                                                                                \
  } else if (::testsupport::toolsRequired())                                                      \
    FAIL() << (what) << " is missing, and CI requires it (VURN_REQUIRE_TOOLS=1)";                \
  else                                                                                            \
    GTEST_SKIP() << (what) << " is missing"
