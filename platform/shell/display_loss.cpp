#include "platform/shell/display_loss.hpp"

#include <X11/Xlib.h>
#include <dlfcn.h>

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
  // Xlib is SDL's, loaded by its X11 driver: the program does not link it, and without it loaded
  // there is no connection to lose.
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!xlib) return;
  auto* setHandler = reinterpret_cast<decltype(&XSetIOErrorHandler)>(dlsym(xlib, "XSetIOErrorHandler"));
  if (setHandler) setHandler(beforeExit ? displayLost : nullptr);
  dlclose(xlib);
}

}  // namespace platform
