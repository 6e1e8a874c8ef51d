#pragma once
// The navigation service's answer ("?qt=carnav&s=2&fm=1" without "mt"): one car route for
// guidance, as a root object with its head "info" (type 44), a route id, the totals, the shape,
// one segment per road with the junction action at its end, its signpost, its junction pictures
// ("br", for left and right turns) and its roadside items ("tips": a toll station where an
// expressway begins, a speed camera half-way along every arterial or faster road of 300 m or
// more, a service area half-way along expressways of 2 km or more), and the traffic stretches.
// Pictures are named under `pictureBase` ("http://127.0.0.1:PORT/junction/"). Stateless; any thread.
#include <string>
#include <string_view>

#include "platform/foundation/value.hpp"
#include "service/road_network.hpp"
#include "service/route_planner.hpp"
#include "service/route_reply.hpp"
#include "service/route_traffic.hpp"
#include "service/service_answer.hpp"
#include "service/service_request.hpp"

// The junction pictures of a turn (left and right turns only; none without a base address).
platform::Value junctionPictures(int action, ServerPoint at, std::string_view pictureBase);
// The roadside items of one road of a route (toll station, service area, speed camera).
platform::Value roadsideTips(const RoadRun& run, const std::vector<ServerPoint>& points);

platform::Value navigationAnswer(const RoadNetwork& network, const PlannedRoute& route, const RouteEnd& start,
                                 const RouteEnd& dest, const RouteTrafficSource& traffic, std::string_view pictureBase);

// "junction/pattern/NAME.png" and "junction/arrow/NAME.png" from the data folder's pictures.
bool isJunctionPicturePath(std::string_view path);
ServiceAnswer answerJunctionPicture(const std::string& dataRoot, std::string_view path);
