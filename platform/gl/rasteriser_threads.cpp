/*
 * The size of the process's affinity mask passes through a rule without side effects into an
 * environment variable, which is written only when unset.
 */
#include "platform/gl/rasteriser_threads.hpp"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace platform {
namespace {

constexpr const char* kThreadsVariable = "LP_NUM_THREADS";

int usableCoreCount() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 0;
  return CPU_COUNT(&cores);
}

}  // namespace

std::optional<int> rasteriserThreadsFor(const char* userValue, int usableCores) {
  if (userValue) return std::nullopt;
  // Unknown cores: the driver's own choice.
  if (usableCores <= 0) return std::nullopt;
  // With 8 cores this gives 7; a single core still gives 1, not 0.
  return std::max(1, usableCores - 1);
}

void fitRasteriserThreadsToCores() {
  const auto threads = rasteriserThreadsFor(std::getenv(kThreadsVariable), usableCoreCount());
  if (threads) ::setenv(kThreadsVariable, std::to_string(*threads).c_str(), 0);
}

}  // namespace platform
