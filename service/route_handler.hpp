#pragma once
// Route searches of the route server ("?qt=carnav…", "?qt=walk…", "?qt=bus…"): the two ends come
// as "start" and "dest", each either a position ("1$$uid$$x,y$$name", server units) or a name
// ("2$$$$$$name[$$$$city]") looked up among the sample city's places, stops and roads. Answers
// are the app's JSON reply forms, zlib-deflated as the app reads them. Any thread.
#include <string_view>

#include "service/road_network.hpp"
#include "service/route_traffic.hpp"
#include "service/service_answer.hpp"
#include "service/service_request.hpp"

bool isRouteSearchService(std::string_view qt);
// A car route's traffic comes from `traffic` when given. A car request without "mt" asks the
// navigation service: one route for guidance (navigation_reply.hpp), its junction pictures
// named under `pictureBase`.
ServiceAnswer answerRouteSearch(const RoadNetwork& network, const ServiceRequest& request, std::string_view qt,
                                const RouteTrafficSource& traffic = {}, std::string_view pictureBase = {});
