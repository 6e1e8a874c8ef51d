// Reads arbitrary bytes as a navigation answer: the parser must neither crash nor hold more than
// 64 accessories or events whose texts are unterminated, whatever the answer says; a parsed route
// must load into the guidance engine without reading outside it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "route/nav/route_guidance.hpp"
#include "route/navigation/route_guidance_result.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RouteGuidanceResult result;
  const bool parsed = result.parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (result.accessoryPointsCount() > RouteGuidanceResult::kMaximumAccessories) __builtin_trap();
  if (!parsed) return 0;
  for (const auto& event : result.eventPoints()) {
    if (event.roadName[kRouteGuidanceTextUnits - 1] != 0 || event.nextName[kRouteGuidanceTextUnits - 1] != 0) {
      __builtin_trap();
    }
  }
  RouteGuidance engine;
  engine.SetRoute(result.mapPoints().data(), result.mapPointsCount(), result.eventPoints().data(),
                  result.eventPointsCount(), result.accessoryPoints(), result.accessoryPointsCount());
  result.hasImageInfoAtIndex(result.eventPointsCount());
  (void)result.currentImageInfo();
  return 0;
}
