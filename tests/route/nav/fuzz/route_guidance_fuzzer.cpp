// Feeds the guidance engine a route and fixes read from arbitrary bytes: the engine must neither
// crash nor read outside its records, whatever the indices, names and positions say.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "route/nav/route_guidance.hpp"

namespace {

// Cuts the next `count` records off the input and advances `data` and `size`, so successive calls
// read successive parts. The result has `count` elements even when the input runs short: the
// vector starts value-initialised and only the bytes that exist are copied, which may end inside a
// record.
template <typename T>
std::vector<T> take(const uint8_t*& data, size_t& size, size_t count) {
  std::vector<T> records(count);
  const size_t bytes = std::min(size, count * sizeof(T));
  if (bytes > 0) std::memcpy(records.data(), data, bytes);
  data += bytes;
  size -= bytes;
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // The remainders bound the counts to 0-63 points and 0-7 events and accessories, so empty arrays
  // occur too, and an event may come without a point to refer to.
  const size_t points = data[0] % 64;
  const size_t events = data[1] % 8;
  const size_t accessories = data[2] % 8;
  const int32_t mode = data[3] % 3;
  data += 4;
  size -= 4;
  auto routePoints = take<_RouteGuidanceMapPoint>(data, size, points);
  auto routeEvents = take<_RouteGuidanceEventPoint>(data, size, events);
  auto routeAccessories = take<_RouteGuidanceAccessoryPoint>(data, size, accessories);
  RouteGuidance* engine = RouteGuidanceCreate();
  RouteGuidanceSetCallback(engine, [](void*, int32_t, void*) -> int32_t { return 1; }, nullptr);
  RouteGuidanceSetRoute(engine, routePoints.data(), int32_t(points), routeEvents.data(), int32_t(events),
                        routeAccessories.data(), int32_t(accessories));
  while (size >= sizeof(_RouteGuidanceGPSPoint)) {
    _RouteGuidanceGPSPoint fix;
    // Copied rather than cast, since `data` need not be aligned for the record. A tail shorter
    // than one fix ends the loop unread.
    std::memcpy(&fix, data, sizeof fix);
    data += sizeof fix;
    size -= sizeof fix;
    _RouteGuidanceGPSPoint out;
    _RouteGuidanceEventPoint event;
    _RouteGuidanceAccessoryPoint accessory;
    RouteGuidanceUpdateLocation(engine, &fix, &out, &event, &accessory, mode);
  }
  RouteGuidanceDestroy(engine);
  return 0;
}
