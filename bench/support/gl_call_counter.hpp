#pragma once
// Counts what a frame hands OpenGL ES: triangles drawn and texture uploads. The counting
// definitions of glDrawArrays, glDrawElements, glTexImage2D and glTexSubImage2D live in
// gl_call_counter.cpp, which a frame benchmark links as one of its sources: the executable's own
// definitions come before the driver library's, and each forwards to the driver's.
#include <cstdint>

namespace benchsupport {

struct GLCallCounts {
  int64_t triangles = 0;
  int64_t textureUploads = 0;
  int64_t drawCalls = 0;
};

// Everything counted since the process started (main thread and others alike).
GLCallCounts glCallCounts();

}  // namespace benchsupport
