/*
 * Answers traffic requests for a city and finds the traffic along a route, both from one
 * TrafficModel per city built in the constructor. answer() turns the time into a step, picks all
 * roads or just the changed ones, then encodes and deflates them. trafficAlong() also needs road
 * geometry, which it reads from the data folder on its first call and keeps for later ones.
 */
#include "service/traffic_handler.hpp"

#include "core/nsdata_gzip.hpp"
#include "map/render/road_layers.hpp"
#include "platform/foundation/text_encoding.hpp"
#include "service/traffic_roads.hpp"

TrafficService::TrafficService(const ServiceMapData& data) : dataDirectory_(data.dataDirectory()) {
  if (!table_.LoadCityTable(data.dataDirectory() + "rttcfg.dat")) return;
  for (const TrafficCity& city : table_.cities()) {
    // The range test must precede the cast to uint16_t below, which would otherwise wrap a bad
    // index onto another city.
    if (city.cityIndex < 0 || static_cast<size_t>(city.cityIndex) >= data.config().cities.size()) continue;
    // A city listed twice keeps its first model, and its blocks are not read again.
    if (models_.count(city.cityIndex)) continue;
    models_.emplace(city.cityIndex,
                    TrafficModel(collectTrafficRoads(data.dataDirectory(), static_cast<uint16_t>(city.cityIndex))));
  }
}

RouteTrafficAnswer TrafficService::trafficAlong(const std::vector<ServerPoint>& points, int64_t unixSeconds) const {
  // Concurrent first callers wait here until the indexes are complete; after that the maps are
  // only read, which is what lets this const method run without a lock.
  std::call_once(indexesBuilt_, [this] {
    for (const auto& [city, model] : models_) {
      RouteTrafficIndex& index = indexes_[city];
      forEachTrafficRoad(dataDirectory_, static_cast<uint16_t>(city), [&index](const TrafficRoad& road, size_t) {
        // Each run is added as its own line, so no false segment joins the end of one run to the
        // start of the next.
        for (size_t run = 0; run < road.parts.count(); ++run) {
          std::vector<std::pair<int32_t, int32_t>> line;
          for (const BlockMapPoint& p : road.parts.run(run)) line.emplace_back(p.x, p.y);
          index.addRoad(road.roadId, line);
        }
      });
    }
  });
  const int64_t step = TrafficModel::stepAt(unixSeconds);
  // Cities are tried in index order, and a route that crosses two of them gets the sections of the
  // first that yields some.
  for (const auto& [city, model] : models_) {
    const auto index = indexes_.find(city);
    if (index == indexes_.end()) continue;
    RouteTrafficAnswer answer = routeTraffic(points, index->second, model, step);
    if (!answer.sections.asArray().empty()) return answer;
  }
  return {};
}

const TrafficModel* TrafficService::modelFor(std::string_view utf8CityName) const {
  // The name arrives as UTF-8 but is matched as GB18030 bytes; one that cannot be converted counts
  // as a city without traffic.
  const auto gbk = platform::encodeText(utf8CityName, platform::TextEncoding::GB18030);
  if (!gbk) return nullptr;
  const int city = table_.MatchCity(std::string_view(reinterpret_cast<const char*>(gbk->data()), gbk->size()));
  const auto found = models_.find(city);
  return found == models_.end() ? nullptr : &found->second;
}

ServiceAnswer TrafficService::answer(const ServiceRequest& request, int64_t unixSeconds) const {
  const std::string* city = request.value("c");
  const std::string* kind = request.value("tp");
  if (!city || city->empty()) return ServiceAnswer::badRequest("c must name a city");
  if (!kind || (*kind != "0" && *kind != "1")) return ServiceAnswer::badRequest("tp must be 0 or 1");
  const int64_t now = TrafficModel::stepAt(unixSeconds);
  std::optional<int64_t> since;
  if (*kind == "1") {
    const std::string* previous = request.value("prev");
    if (!previous) return ServiceAnswer::badRequest("a partial request needs prev");
    // Stamps wrap, so one slightly ahead of the current step reads as almost 1,000,000 steps old
    // and falls into the full reply below.
    since = TrafficModel::stepOfStamp(*previous, now);
    if (!since) return ServiceAnswer::badRequest("prev must be a stamp of six digits");
  }
  const TrafficModel* model = modelFor(*city);
  if (!model) return ServiceAnswer::notFound("the city has no traffic");
  // A stamp from long ago gets every road: listed whole, the partial reply is still right.
  const bool everyRoad = !since || now - *since > TrafficModel::kMaxPartialSteps;
  const std::vector<RoadState> roads = everyRoad ? model->allRoads(now) : model->changedRoads(*since, now);
  // The reply carries the current step's stamp even when no road changed, giving the client a
  // fresh starting point for its next partial request.
  auto deflated = deflateValue(encodeTrafficReply(TrafficModel::stampOf(now), roads));
  if (!deflated) return ServiceAnswer::dataError("the reply did not deflate");
  return ServiceAnswer::ok("application/octet-stream", std::move(*deflated));
}
