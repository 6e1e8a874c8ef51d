#pragma once
// How a transit route becomes the rows of its detail list: one row per ride or walk of a bus
// route, the first turned into the start row, then an end row; the station markers picked from
// each row's neighbours; a walking route's start, road and end rows. The texts are the list's
// own wordings, with lengths and times in RouteUtillity's words.
//
// Segments of an unexpected kind are skipped; a route without segments gives no rows (a walking
// route still gets its start and end rows when its ends carry their directions). Main thread.
#include <memory>
#include <vector>

#include "route/cards/transit/bus_route_detail_items.hpp"
#include "route/model/json_route.hpp"

// The tip word of a walk: over a footbridge (1) or through an underpass (2).
std::string busWalkTipWord(int32_t tipsType);

// Appends the rows of a bus route, then the marker pass.
void updateRouteDetailDataForBus(const JsonRoute& route, std::vector<BusRouteDetailEntry>& list);
// A bus answer that is walking only: a walk row and an end row; nothing for no steps.
void handleWalkDetail(const JsonRoute& route, const std::vector<std::shared_ptr<RouteDetailUnfoldItem>>& steps,
                      int32_t walkMetres, std::vector<BusRouteDetailEntry>& list);
// The station markers of the rows between the first and the last.
void updateRouteDetailIconForBus(std::vector<BusRouteDetailEntry>& list);
// Appends the rows of a walking route.
void updateRouteDetailDataForWalk(const JsonRoute& route, std::vector<BusRouteDetailEntry>& list);
