// Route search answers from the network: parsing any bytes must give a result or nothing, never
// a crash or a read outside the answer's lists.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "route/route_search_parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto result = RouteSearchParser().parseRoute(std::string_view(reinterpret_cast<const char*>(data), size));
  if (result) {
    for (const auto& route : result->routes) {
      (void)route->frame();
      (void)route->isOldVersionForWalk();
    }
    (void)result->typeRoute();
  }
  return 0;
}
