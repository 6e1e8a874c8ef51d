// Feeds arbitrary text to the place-search answer parser and reads back everything it kept, as
// the search manager does: any text must parse or fail cleanly.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "search/poi_search_parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  POISearchParser parser;
  parser.parseSearchResult(std::string_view(reinterpret_cast<const char*>(data), size));
  size_t sink = parser.resultInOtherCity().size() + parser.qcHint().size() + parser.sortOptions().size() +
                parser.subCategory().size() + parser.linesOfFirstPage().size();
  for (const auto& place : parser.resultTable()) {
    const _ZGMapPoint point = place->coordinate();
    sink += size_t(point.x) + place->name().size() + place->address().size() + size_t(place->cmtNum()) +
            size_t(place->isSpecialPoi()) + size_t(place->hasStreetview());
  }
  return sink == 1 ? 1 : 0;
}
