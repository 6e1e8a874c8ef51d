// Feeds arbitrary bytes to both street-information readers and walks what they built: no
// crash, no read past the buffer, every record reachable and freed.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "streetview/engine/street_info_parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto* text = reinterpret_cast<const char*>(data);
  StreetInfo info;
  StreetInfoParser parser;
  parser.Parse(&info, text, size);
  parser.ParsePhotos(&info, text, size);
  size_t total = std::strlen(info.svid) + std::strlen(info.mlevel0);
  for (int32_t i = 0; i < info.roads.size(); ++i) {
    const Road* road = info.roads[i];
    for (int32_t j = 0; j < road->points.size(); ++j) {
      const char* svid = road->points[j]->svid;
      total += road->PointBefore(svid, 1) != nullptr;
      total += road->PointAfter(svid, 3) != nullptr;
    }
  }
  total += static_cast<size_t>(info.CurrentRoadWidth());
  for (int32_t i = 0; i < info.vpoints.size(); ++i) total += static_cast<size_t>(info.vpoints[i]->links.size());
  return total == SIZE_MAX ? 1 : 0;
}
