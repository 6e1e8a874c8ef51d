/*
 * Builds the shuttle directions once from the bus lines of the road network, then answers queries
 * from them without changing anything. Each direction carries its course with the running distance
 * at each point, and busesAt turns the clock into positions along that distance. No bus state is
 * stored, so equal times give equal positions. The answers go out through plainJSON, which wraps
 * the detail with its type and error number.
 */
#include "service/shuttle_service.hpp"

#include <cmath>

#include "core/coordinate_transformer.hpp"
#include "platform/foundation/json.hpp"

using platform::Value;

namespace {

constexpr int kCompaniesType = 86;
constexpr int kLinesType = 85;
constexpr int kLineInfoType = 82;
// The shuttle lines follow the courses of these bus lines of the sample city.
constexpr std::array<std::string_view, 2> kCourses = {"1路", "2路"};

// The error number travels inside the JSON body, apart from the HTTP status: an unknown direction
// is an ordinary answer with error 1, while missing parameters get a bad request.
ServiceAnswer plainJSON(int type, int error, Value detail) {
  const auto text = platform::writeJSON(
      Value::dictionary({{"info", Value::dictionary({{"error", error}, {"type", type}})}, {"detail", std::move(detail)}}));
  if (!text.ok()) return ServiceAnswer::dataError("the answer has no JSON form");
  return ServiceAnswer::ok("application/json", std::vector<uint8_t>(text.value().begin(), text.value().end()));
}

}  // namespace

// Takes the first usable line of each course name. Two points and two stops are the least that
// give a segment to drive along and distinct entries for both ends. The number grows only on a
// match, so a missing first course makes the second one "shuttle1".
ShuttleService::ShuttleService(const RoadNetwork& network) {
  int number = 0;
  for (std::string_view course : kCourses) {
    for (const TransitLine& line : network.lines()) {
      if (line.name != course || line.points.size() < 2 || line.stops.size() < 2) continue;
      ++number;
      const std::string uid = "shuttle" + std::to_string(number);
      Direction there;
      there.uid = uid + "-a";
      there.reverseUid = uid + "-b";
      there.name = "班车" + std::to_string(number) + "号线";
      there.points = line.points;
      // Every other stop of the bus line, and both ends.
      for (size_t s = 0; s < line.stops.size(); ++s) {
        // With six stops, indexes 0, 2, 4 and 5 stay: the last is kept even when its index is odd.
        if (s % 2 == 0 || s + 1 == line.stops.size()) there.stops.emplace_back(line.stops[s].name, line.stops[s].point);
      }
      there.firstBusID = number * 100 + 1;
      there.direction = 0;
      // Copied once the points and stops are filled but before the distances are, since the loop
      // below appends to both directions and each needs distances from its own start.
      Direction back = there;
      back.uid = there.reverseUid;
      back.reverseUid = there.uid;
      back.points.assign(there.points.rbegin(), there.points.rend());
      back.stops.assign(there.stops.rbegin(), there.stops.rend());
      back.firstBusID = number * 100 + 51;
      back.direction = 1;
      for (Direction* d : {&there, &back}) {
        // along gets exactly one entry per point, starting at 0 and never falling; busesAt uses
        // the same index for both lists.
        d->along.push_back(0);
        for (size_t i = 1; i < d->points.size(); ++i) {
          d->along.push_back(d->along.back() + groundMetres(d->points[i - 1], d->points[i]));
        }
      }
      directions_.push_back(std::move(there));
      directions_.push_back(std::move(back));
      break;
    }
  }
}

std::vector<ShuttleService::Bus> ShuttleService::busesAt(const Direction& direction, double unixSeconds) const {
  std::vector<Bus> buses;
  const double length = direction.along.empty() ? 0 : direction.along.back();
  // A course without length has no place to put a bus, and fmod by zero would give no number.
  if (length <= 0) return buses;
  for (int k = 0; k < kBusesEachWay; ++k) {
    // On a 2400 m course at second 100, the buses stand at 800, 1600 and 0 m: the third reaches
    // 2400 and wraps. A lap takes 300 s, after which a bus starts again at the first point.
    const double at = std::fmod(unixSeconds * kMetresPerSecond + k * length / kBusesEachWay, length);
    // Finds the first point at or beyond the distance. Starting at 1 and stopping at the last
    // index keeps both i - 1 and i valid.
    size_t i = 1;
    while (i + 1 < direction.along.size() && direction.along[i] < at) ++i;
    const double span = direction.along[i] - direction.along[i - 1];
    // A span of zero occurs when the course begins with repeated points and the bus is at 0 m.
    // Otherwise, 150 m between points at 100 and 300 m gives t = 0.25.
    const double t = span > 0 ? (at - direction.along[i - 1]) / span : 0;
    const ServerPoint a = direction.points[i - 1], b = direction.points[i];
    const double x = a.x + (b.x - a.x) * t;
    const double y = a.y + (b.y - a.y) * t;
    // Interpolation runs in server units, and the result is rounded to whole units before the
    // conversion to degrees.
    buses.push_back(Bus{direction.firstBusID + k, CoordinateTransformer::serverXToLongitude(int32_t(std::lround(x))),
                        CoordinateTransformer::serverYToLatitude(int32_t(std::lround(y)))});
  }
  return buses;
}

ServiceAnswer ShuttleService::answer(const ServiceRequest& request, double unixSeconds) const {
  const std::string* qt = request.value("qt");
  if (!qt) return ServiceAnswer::badRequest("rtbus needs qt");
  if (*qt == "comps") {
    Value companies = Value::array({Value::dictionary({{"city", kCityCode}, {"comp_id", kCompanyID}, {"name", kCompanyName}})});
    return plainJSON(kCompaniesType, 0, Value::dictionary({{"comp_list", std::move(companies)}}));
  }
  const std::string* city = request.value("c");
  if (*qt == "shuttles") {
    const std::string* company = request.value("comp_id");
    if (!city || !company) return ServiceAnswer::badRequest("shuttles needs c and comp_id");
    Value lines = Value::array();
    // The comparison is on text, so "05" is not city 5. Another city or company gets an empty list
    // with error 0.
    if (*city == std::to_string(kCityCode) && *company == std::to_string(kCompanyID)) {
      for (const Direction& d : directions_) {
        // Each line is listed once, by its outward direction; the way back is reachable through
        // rev_uid.
        if (d.direction != 0) continue;
        lines.push(Value::dictionary({{"uid", d.uid},
                                      {"rev_uid", d.reverseUid},
                                      {"name", d.name},
                                      {"from", d.stops.front().first},
                                      {"to", d.stops.back().first}}));
      }
    }
    return plainJSON(kLinesType, 0, Value::dictionary({{"shuttle_list", std::move(lines)}}));
  }
  if (*qt == "line2stop") {
    const std::string* uid = request.value("uid");
    const std::string* refresh = request.value("refresh");
    if (!uid || !city || !refresh || (*refresh != "0" && *refresh != "1")) {
      return ServiceAnswer::badRequest("line2stop needs uid, c and refresh 0 or 1");
    }
    for (const Direction& d : directions_) {
      if (d.uid != *uid) continue;
      Value detail = Value::dictionary();
      // Stops and course don't change after construction, so a client polling with refresh=1 gets
      // just the moving part.
      if (*refresh == "0") {
        Value stations = Value::array();
        for (size_t s = 0; s < d.stops.size(); ++s) {
          // Stop uids count from 1 within a direction, as in "shuttle1-a-1", so the same stop has
          // another uid on the way back.
          stations.push(Value::dictionary({{"uid", d.uid + "-" + std::to_string(s + 1)},
                                           {"name", d.stops[s].first},
                                           {"pointx", d.stops[s].second.x},
                                           {"pointy", d.stops[s].second.y}}));
        }
        std::string points;
        // The course becomes one string of the form "x,y;x,y", with no separator at the end.
        for (const ServerPoint& p : d.points) {
          if (!points.empty()) points += ';';
          points += std::to_string(p.x) + "," + std::to_string(p.y);
        }
        detail.set("stations", std::move(stations));
        detail.set("points", std::move(points));
      }
      Value buses = Value::array();
      for (const Bus& bus : busesAt(d, unixSeconds)) {
        buses.push(Value::dictionary(
            {{"busid", bus.busID}, {"direction", d.direction}, {"x", bus.longitude}, {"y", bus.latitude}}));
      }
      detail.set("rtbus_list", std::move(buses));
      return plainJSON(kLineInfoType, 0, std::move(detail));
    }
    return plainJSON(kLineInfoType, 1, Value::dictionary());
  }
  return ServiceAnswer::notFound("rtbus answers comps, shuttles and line2stop");
}
