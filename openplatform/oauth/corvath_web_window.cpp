/*
 * Keeps one process-wide factory in a function-local static, built at first use; while none is
 * set, making a window gives nullptr.
 */
#include "openplatform/oauth/corvath_web_window.hpp"

namespace {
CorvathWebWindowFactory& factory() {
  static CorvathWebWindowFactory made;
  return made;
}
}  // namespace

void setCorvathWebWindowFactory(CorvathWebWindowFactory made) { factory() = std::move(made); }

std::shared_ptr<CorvathWebWindow> makeCorvathWebWindow() { return factory() ? factory()() : nullptr; }

bool hasCorvathWebWindowFactory() { return static_cast<bool>(factory()); }
