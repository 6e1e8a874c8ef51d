#pragma once
// RouteResultCells: the rows of the route search screen's result list. Each row kind has its reuse
// identifier and height: the bus hint rows (no result: "无查询结果，建议查询驾车方案"; a short trip
// better walked: "路线距离较短，建议步行前往") and walk rows in "FootRouteSearchResultCell" (84
// points), bus routes in "RouteResultCell" (the lines as a picture-text paragraph, then duration,
// distance and walking, and the recommendation tag; its height estimated from the line texts), car
// routes in "CarRouteSearchResultCell" (92 points: distance and time, the roads, the traffic word
// and the number of lights). The subview tags are the cells' layout's.
//
// Main thread only.
#include <memory>
#include <string>

#include "platform/ui/table_view.hpp"
#include "platform/ui/table_view_cell.hpp"
#include "route/model/json_route.hpp"

namespace RouteResultCells {

inline constexpr const char* kNoBusResult = "无查询结果，建议查询驾车方案";
inline constexpr const char* kBetterWalked = "路线距离较短，建议步行前往";
inline constexpr const char* kTooFarToWalk = "步行距离过长，建议查询驾车方案";
inline constexpr double kFootRowHeight = 84;
inline constexpr double kCarRowHeight = 92;

// A row of one hint (the bus no-result row, the walk suggestion, the too-far walk row).
std::shared_ptr<platform::TableViewCell> hintCell(platform::TableView& table, const std::string& text,
                                                  const char* separatorImage, bool greySelection);
// A bus plan: `recommendTags` NO (a preference other than the recommended one) shows no tag.
std::shared_ptr<platform::TableViewCell> busCell(platform::TableView& table, const JsonRoute& route, double screenWidth,
                                                 bool recommendTags);
std::shared_ptr<platform::TableViewCell> carCell(platform::TableView& table, const JsonRoute& route);
std::shared_ptr<platform::TableViewCell> walkCell(platform::TableView& table, const JsonRoute& route);
// The height of a bus plan's row (0 for another route kind).
double busRowHeight(const JsonRoute& route, double screenWidth);

}  // namespace RouteResultCells
