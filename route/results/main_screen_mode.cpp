/*
 * Holds one replaceable callback in a function-local static; while it is empty the answer is "not
 * navigating".
 */
#include "route/results/main_screen_mode.hpp"

#include "platform/foundation/never_destroyed.hpp"

namespace {
std::function<bool()>& query() {
  static platform::NeverDestroyed<std::function<bool()>> instance;
  return *instance;
}
}  // namespace

void setMainScreenNavigationQuery(std::function<bool()> answer) { query() = std::move(answer); }

bool isMainScreenNavigating() { return query() && query()(); }
