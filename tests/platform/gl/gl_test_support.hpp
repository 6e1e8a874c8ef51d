#pragma once
// Contexts for the GL tests: a test skips, with the reason, where no OpenGL ES 1 context can
// be made (no EGL display); on Mesa's llvmpipe it runs.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gl/gl_context.hpp"

#define VURN_REQUIRE_GL_CONTEXT(var)                                   \
  std::string var##Error;                                              \
  auto var = platform::GLContext::create(&var##Error);                 \
  if (!var) GTEST_SKIP() << "no OpenGL ES 1 context: " << var##Error;  \
  ASSERT_TRUE(var->makeCurrent())
