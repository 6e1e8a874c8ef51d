#pragma once
// The engine a web view gets when the web engine module cannot be opened: every load is asked,
// starts and fails on passes of its own, as a page that cannot be reached does, with `reason`
// (URLErrorResourceUnavailable), so the screen shows its own failure. Main thread only.
#include <memory>
#include <string>

#include "platform/web/web_engine.hpp"

namespace platform {

std::unique_ptr<WebEngine> makeUnavailableWebEngine(WebEngineClient& client, std::string reason);

}  // namespace platform
