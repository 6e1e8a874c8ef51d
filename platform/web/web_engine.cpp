#include "platform/web/web_engine.hpp"

#include "platform/foundation/never_destroyed.hpp"
#include "platform/web/backend/wpe_web_engine.hpp"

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
  return web_backend::makeWpeWebEngine(client);
}

}  // namespace platform
