/*
 * Turns a route into the rows of the step list and words their texts. carRouteDetailRows makes one
 * item per road group, hangs that group's segments on it as unfold items, and frames the whole
 * with a start and an end row. The text functions then build their wording from the fields stored
 * in those items.
 */
#include "route/cards/car_route_detail_items.hpp"

#include "platform/foundation/string_format.hpp"
#include "platform/foundation/text.hpp"
#include "platform/graphics/font.hpp"
#include "route/model/route_utillity.hpp"
#include "widgets/gv_color.hpp"

std::string CarRouteDetailUnfoldItem::stepText() const {
  // Going straight reads "直行 沿" and the road; other actions read like "左转 进入" and the road.
  return platform::stringWithFormat("%@ %@%@", {action_, std::string(action_ == "直行" ? "沿" : "进入"), name});
}

std::string CarRouteDetailUnfoldItem::distanceText() const {
  const std::string length = RouteUtillity::distanceToString(distance);
  if (direction.empty()) return platform::stringWithFormat("行驶 %@", {length});
  return platform::stringWithFormat("向%@行驶 %@", {direction, length});
}

platform::AttributedString carRouteExitText(const CarRouteDetailItem& item) {
  platform::TextAttributes plain;
  plain.font = platform::Font::named("Helvetica", 14);
  plain.foregroundColor = GVColor::darkTextColor();
  plain.paragraphStyle = platform::ParagraphStyle{platform::TextAlignment::Justified, platform::LineBreakMode::WordWrapping, 0};
  platform::AttributedString text(platform::stringWithFormat("%@ %@", {item.exitName, std::string("出口离开")}), plain);
  // The exit name turns bold and red only on a freeway; an empty name has no range to style.
  if (item.isHighSpeed && !item.exitName.empty()) {
    const size_t length = platform::utf16Length(item.exitName);
    text.setFont(0, length, platform::Font::named("Helvetica-Bold", 14));
    text.setForegroundColor(0, length, GVColor::redTextColor());
  }
  return text;
}

std::vector<CarRouteDetailRow> carRouteDetailRows(const JsonRoute& route) {
  std::vector<CarRouteDetailRow> rows;
  for (const auto& layer : route.segmentLayers) {
    if (!layer) continue;
    auto group = std::make_shared<CarRouteDetailItem>();
    group->name = layer->name.empty() ? "无名路" : layer->name;
    group->exitName = layer->exitName;
    group->distance = layer->distance;
    group->isHighSpeed = layer->isFreeway;
    int32_t place = 0;
    for (const auto& segment : layer->segmentList) {
      if (!segment) continue;
      auto step = std::make_shared<CarRouteDetailUnfoldItem>();
      step->setAction(segment->action);
      step->name = segment->roadName.empty() ? "无名路" : segment->roadName;
      step->direction = segment->direction;
      step->distance = segment->roadLength;
      step->unFoldIndex = place++;
      step->unFoldCount = static_cast<int32_t>(layer->segmentList.size());
      // Stays -1 when the segment isn't in the route's flat list. The match is by pointer, so two
      // segments with equal contents are not confused.
      step->segmentPosOfWhole = -1;
      for (size_t i = 0; i < route.segmentsTest.size(); ++i) {
        if (route.segmentsTest[i].get() == segment.get()) step->segmentPosOfWhole = static_cast<int32_t>(i);
      }
      group->unfoldItemList.push_back(step);
    }
    // The second member stays null in the rows made here; the steps are reached through the
    // group's unfoldItemList.
    rows.push_back({group, nullptr});
  }
  // A route without groups gives no rows at all, not a bare start and end. Two groups give four
  // rows: start, group, group, end.
  if (!rows.empty()) {
    auto start = std::make_shared<CarRouteDetailItem>();
    // A missing point still gets its row, with an empty name.
    start->name = route.startPoint ? route.startPoint->name() : std::string();
    auto end = std::make_shared<CarRouteDetailItem>();
    end->name = route.endPoint ? route.endPoint->name() : std::string();
    rows.insert(rows.begin(), {start, nullptr});
    rows.push_back({end, nullptr});
  }
  return rows;
}
