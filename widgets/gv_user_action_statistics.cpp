/*
 * Holds one replaceable callback and forwards action keys to it on the main thread; a key arriving
 * while the callback is empty is dropped, not kept for later.
 */
#include "widgets/gv_user_action_statistics.hpp"

#include "platform/foundation/main_thread.hpp"

namespace {
GVUserActionStatistics::Counter& counter() {
  static GVUserActionStatistics::Counter instance;
  return instance;
}
}  // namespace

void GVUserActionStatistics::setCounter(Counter newCounter) {
  platform::assertMainThread("GVUserActionStatistics::setCounter");
  counter() = std::move(newCounter);
}

void GVUserActionStatistics::accumulate(std::string_view key) {
  platform::assertMainThread("GVUserActionStatistics::accumulate");
  if (counter()) counter()(key);
}
