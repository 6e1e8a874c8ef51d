#include "platform/web/web_engine.hpp"

#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/web/unavailable_web_engine.hpp"
#include "platform/web/web_engine_module_loader.hpp"

namespace platform {
namespace {
WebEngineFactory& factory() {
  static NeverDestroyed<WebEngineFactory> instance;
  return *instance;
}
}  // namespace

void setWebEngineFactory(WebEngineFactory newFactory) { factory() = std::move(newFactory); }

std::unique_ptr<WebEngine> makeWebEngine(WebEngineClient& client) {
  if (factory()) return factory()(client);
  // WebKit's libraries load with the first web view, not with the program.
  const Result<WebEngineModuleEntry> entry = openWebEngineModule(webEngineModulePath());
  if (!entry.ok()) {
    log(LogLevel::Error, "WebView", entry.error().description);
    return makeUnavailableWebEngine(client, entry.error().description);
  }
  std::unique_ptr<WebEngine> engine;
  (*entry)(programWebEngineHost(), client, engine);
  return engine;
}

}  // namespace platform
