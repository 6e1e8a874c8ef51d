/*
 * Maps layout names to builder functions in one process-wide registry and runs the matching
 * builder on each request, so no built view is kept here.
 */
#include "platform/ui/layout_registry.hpp"

#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/ui/view.hpp"

namespace platform {

LayoutRegistry& LayoutRegistry::shared() {
  static NeverDestroyed<LayoutRegistry> registry;
  return *registry;
}

// Registering a name again replaces its builder.
void LayoutRegistry::registerLayout(std::string name, Builder builder) { builders_[std::move(name)] = std::move(builder); }

void LayoutRegistry::unregisterLayout(std::string_view name) {
  if (auto it = builders_.find(name); it != builders_.end()) builders_.erase(it);
}

bool LayoutRegistry::hasLayout(std::string_view name) const { return builders_.find(name) != builders_.end(); }

std::shared_ptr<View> LayoutRegistry::instantiate(std::string_view name, Responder* owner) const {
  auto it = builders_.find(name);
  if (it == builders_.end()) {
    log(LogLevel::Warning, "ui", "no layout named " + std::string(name));
    return nullptr;
  }
  // The owner is passed on unchecked and may be null, which builders must handle.
  return it->second(owner);
}

}  // namespace platform
