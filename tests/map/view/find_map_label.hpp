#pragma once
// Finds a map label to tap: the first point, on a grid over an area of the map view (its own
// points), where the engine hits a label, with the label's text.
#include <optional>
#include <string>
#include <utility>

#include "map/engine/gl_map_world.hpp"
#include "map/view/gv_map_view.hpp"
#include "platform/foundation/text.hpp"

namespace maplabel {

inline std::optional<std::pair<platform::Point, std::string>> findLabel(GVMapView& map, const platform::Rect& area) {
  for (double y = area.origin.y; y < area.origin.y + area.height(); y += 6) {
    for (double x = area.origin.x; x < area.origin.x + area.width(); x += 6) {
      _GLMapTappedElement element{};
      GLMapHitTest(map.engine(), static_cast<float>(x), static_cast<float>(y), &element);
      if (element.type != GLMapTappedElement::Label) continue;
      std::u16string name;
      for (uint16_t unit : element.name) {
        if (unit == 0) break;
        name.push_back(static_cast<char16_t>(unit));
      }
      return std::make_pair(platform::Point{x, y}, platform::fromUTF16(name));
    }
  }
  return std::nullopt;
}

}  // namespace maplabel
