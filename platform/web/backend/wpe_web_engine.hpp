#pragma once
// The WebKit engine (WPE, frames in shared memory). Private to platform/web.
#include <memory>

#include "platform/web/web_engine.hpp"

namespace platform::web_backend {

std::unique_ptr<WebEngine> makeWpeWebEngine(WebEngineClient& client);

// Drives GLib's default main context from the main run loop, once; WebKit runs on that context.
void driveGLibFromMainRunLoop();

}  // namespace platform::web_backend
