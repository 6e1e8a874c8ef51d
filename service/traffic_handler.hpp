#pragma once
// Real-time traffic: "?qt=rtt&s=2&fm=1&c=<city>&tp=0" (full) or "…&tp=1&prev=<stamp>" (partial)
// on the route service, followed by the app's common parameters, which are not needed here.
// The city is the name the map shows at its centre; it is matched against the traffic city
// table "rttcfg.dat" as the app's renderer matches it (the name without its last character), and
// the answer is the traffic reply of that city's roads, zlib-deflated as the app inflates it.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "map/render/traffic_store.hpp"
#include "service/service_answer.hpp"
#include "service/service_map_data.hpp"
#include "service/service_request.hpp"
#include "service/route_traffic.hpp"
#include "service/traffic_model.hpp"

class TrafficService {
 public:
  // Reads the data folder's "rttcfg.dat" and the traffic roads of every city it lists. Without a
  // table no city has traffic, and every request is answered "not found".
  explicit TrafficService(const ServiceMapData& data);

  ServiceAnswer answer(const ServiceRequest& request, int64_t unixSeconds) const;

  // The model of the city the name matches, or null.
  const TrafficModel* modelFor(std::string_view utf8CityName) const;
  // The traffic along a route (server units) at that time, from the first city whose roads it
  // meets; empty where none has traffic. The cities' road indexes are built on first use.
  RouteTrafficAnswer trafficAlong(const std::vector<ServerPoint>& points, int64_t unixSeconds) const;

 private:
  CTrafficStore table_;
  std::map<int, TrafficModel> models_;  // by city index
  std::string dataDirectory_;
  mutable std::once_flag indexesBuilt_;
  mutable std::map<int, RouteTrafficIndex> indexes_;  // by city index; read-only once built
};
