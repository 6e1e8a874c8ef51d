#pragma once
// Reverse geocoding of the location service ("loc?&s=2&fm=0&npois=1&enable_xp=1&px=LON&py=LAT"):
// the sample city's named place nearest to the position, with the nearest named road as its
// address, in the reply form the app reads: {"info": {"error": 0, "type": 32}, "detail":
// {"results": [{"uid", "name", "addr", "pointx", "pointy"}]}} as plain JSON text. A position with
// no named place within 10 km gets an empty result list. Any thread.
#include "service/road_network.hpp"
#include "service/service_answer.hpp"
#include "service/service_request.hpp"

// Places farther than this from the position are not offered.
inline constexpr double kReverseGeocodingReachMetres = 10000;

ServiceAnswer answerReverseGeocoding(const RoadNetwork& network, const ServiceRequest& request);
