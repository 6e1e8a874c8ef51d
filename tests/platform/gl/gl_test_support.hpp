#pragma once
// Contexts for the GL tests: a test skips, with the reason, where no OpenGL ES 1 context can
// be made (no EGL display), and fails so in CI; on Mesa's llvmpipe it runs.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gl/gl_context.hpp"
#include "tests/support/required_tool.hpp"

#define VURN_REQUIRE_GL_CONTEXT(var)                                   \
  std::string var##Error;                                              \
  auto var = platform::GLContext::create(&var##Error);                 \
  VURN_REQUIRE_TOOL(var, "an OpenGL ES 1 context (" + var##Error + ")"); \
  ASSERT_TRUE(var->makeCurrent())
