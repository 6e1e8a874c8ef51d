#pragma once
// The WebKit engine (WPE, frames in shared memory): the web engine module, private to platform/web.
#include "platform/web/web_engine_module.hpp"

namespace platform::web_backend {

// Drives GLib's default main context from the main run loop, once; WebKit runs on that context.
void driveGLibFromMainRunLoop(WebEngineHost& host);

}  // namespace platform::web_backend
