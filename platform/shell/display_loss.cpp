#include "platform/shell/display_loss.hpp"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

void (*gBeforeExit)() = nullptr;

// Xlib's fatal handler must not return; exiting here is what Xlib's own would do.
int displayLost(::Display*) {
  if (auto step = gBeforeExit) {
    gBeforeExit = nullptr;
    step();
  }
  std::fflush(nullptr);
  std::exit(1);
}

}  // namespace

void setDisplayLossHandler(void (*beforeExit)()) {
  gBeforeExit = beforeExit;
  XSetIOErrorHandler(beforeExit ? displayLost : nullptr);
}

}  // namespace platform
