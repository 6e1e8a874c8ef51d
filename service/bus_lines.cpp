/*
 * Builds a table of line directions once from the road network and answers searches and detail
 * queries from it. The constructor puts two neighbouring entries in the table for each usable
 * line, forward and then backward, and nothing changes the table afterwards, so queries need no
 * lock and may hold pointers into it. A search answers with summaries as plain JSON, while a
 * detail query answers with one whole direction, deflated.
 */
#include "service/bus_lines.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

#include "core/nsdata_gzip.hpp"
#include "platform/foundation/json.hpp"

using platform::Value;

namespace {

// A stable number from a name, so departures and fares stay the same from run to run.
uint32_t mix(std::string_view text) {
  // This is the 32-bit FNV-1a hash; the unsigned multiplication wraps by definition, so a name
  // gives the same number on each platform.
  uint32_t h = 2166136261u;
  for (unsigned char c : text) h = (h ^ c) * 16777619u;
  return h;
}

std::string clock(int hour, int minute) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
  return text;
}

// Gives a number only when the whole text is one: a missing, empty or overflowing value and "12a"
// all give nullopt. "-1" does read, so callers check the range themselves.
std::optional<int64_t> number(const std::string* text) {
  if (!text || text->empty()) return std::nullopt;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

ServiceAnswer plainJSON(const Value& root) {
  const auto text = platform::writeJSON(root);
  if (!text.ok()) return ServiceAnswer::dataError("the answer has no JSON form");
  return ServiceAnswer::ok("application/json", std::vector<uint8_t>(text.value().begin(), text.value().end()));
}

ServiceAnswer deflatedJSON(const Value& root) {
  const auto text = platform::writeJSON(root);
  if (!text.ok()) return ServiceAnswer::dataError("the answer has no JSON form");
  const std::string& json = text.value();
  auto deflated = deflateValue(std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()));
  if (!deflated) return ServiceAnswer::dataError("the answer did not deflate");
  return ServiceAnswer::ok("application/octet-stream", std::move(*deflated));
}

Value head(int type, int error, int64_t total) {
  return Value::dictionary({{"type", type}, {"error", error}, {"total", total}});
}

}  // namespace

BusLines::BusLines(const RoadNetwork& network, const PlaceCatalog& catalog) : catalog_(catalog) {
  // The stop places of the place table by name and kind.
  std::map<std::pair<std::string, int>, std::string> stopIds;
  // emplace keeps the first entry, so when two places share a name and kind, the earlier one in
  // the catalog gives its uid.
  for (const CatalogPlace& place : catalog.places()) {
    if (place.poitype == 1 || place.poitype == 2) stopIds.emplace(std::make_pair(place.name, place.poitype), place.uid);
  }
  const auto& lines = network.lines();
  for (size_t index = 0; index < lines.size(); ++index) {
    const TransitLine& line = lines[index];
    // summary() reads the first and last stop of each direction, so a line without stops must not
    // enter the table. A skipped line still uses up its number: if the second line is dropped, the
    // third is still "line3".
    if (line.stops.empty() || line.points.size() < 2) continue;
    const std::string uid = "line" + std::to_string(index + 1);
    BusLineDirection forward;
    forward.uid = uid;
    forward.reverseUid = uid + "-r";
    forward.baseName = line.name;
    forward.metro = line.type == 2;
    forward.points = line.points;
    const int poitype = forward.metro ? 2 : 1;
    for (size_t s = 0; s < line.stops.size(); ++s) {
      const TransitStop& stop = line.stops[s];
      const auto id = stopIds.find({stop.name, poitype});
      // A stop missing from the place table gets an id made from its line and position, such as
      // "line3-s2" for the second stop. The backward direction copies these ids, so a stop has the
      // same id both ways.
      forward.stops.push_back(BusLineStop{id != stopIds.end() ? id->second : uid + "-s" + std::to_string(s + 1), stop.name,
                                          stop.point, poitype});
    }
    double metres = 0;
    for (size_t i = 1; i < line.points.size(); ++i) metres += groundMetres(line.points[i - 1], line.points[i]);
    // Rounds to a tenth of a kilometre: 12345 metres give 123.45, rounded to 123, hence 12.3.
    forward.kilometres = std::round(metres / 100.0) / 10.0;
    // A metro fare starts at 2 and grows by 1 for each full 5 km, so 12.3 km cost 4; other lines
    // cost a flat 1.
    forward.fare = forward.metro ? 2.0 + std::floor(forward.kilometres / 5.0) : 1.0;
    const uint32_t h = mix(line.name);
    // Separate bits of the hash choose hour and quarter: first departures fall between 05:00 and
    // 06:45, last ones between 21:00 and 23:45.
    forward.firstDeparture = clock(5 + int(h % 2), int((h >> 4) % 4) * 15);
    forward.lastDeparture = clock(21 + int((h >> 8) % 3), int((h >> 12) % 4) * 15);
    // The copy and the reversed lists must be made before forward is moved into the table, which
    // leaves it emptied.
    BusLineDirection backward = forward;
    backward.uid = forward.reverseUid;
    backward.reverseUid = forward.uid;
    backward.points.assign(forward.points.rbegin(), forward.points.rend());
    backward.stops.assign(forward.stops.rbegin(), forward.stops.rend());
    directions_.push_back(std::move(forward));
    directions_.push_back(std::move(backward));
  }
}

bool BusLines::handles(const ServiceRequest& request) {
  const std::string* qt = request.value("qt");
  if (!qt) return false;
  if (*qt == "busls") return true;
  const std::string* tp = request.value("tp");
  return *qt == "dt" && tp && *tp == "3";
}

ServiceAnswer BusLines::answer(const ServiceRequest& request) const {
  // Dereferences qt unchecked, so call this only for a request that handles() accepted. There,
  // whatever is not "busls" is a detail query.
  return *request.value("qt") == "busls" ? answerSearch(request) : answerDetail(request);
}

std::vector<const BusLineDirection*> BusLines::linesMatching(std::string_view keyword) const {
  std::vector<const BusLineDirection*> found;
  // find() matches an empty keyword in any name, so without this check an empty search would list
  // the whole table.
  if (keyword.empty()) return found;
  for (const BusLineDirection& line : directions_) {
    if (line.baseName.find(keyword) != std::string::npos) found.push_back(&line);
  }
  return found;
}

Value BusLines::summary(const BusLineDirection& line) {
  const std::string& from = line.stops.front().name;
  const std::string& to = line.stops.back().name;
  return Value::dictionary({{"uid", line.uid},
                            {"reverse", line.reverseUid},
                            {"name", line.baseName + "(" + from + "-" + to + ")"},
                            {"from", from},
                            {"to", to},
                            {"CO", line.metro ? kMetroCompany : kBusCompany},
                            {"stime", line.firstDeparture},
                            {"etime", line.lastDeparture},
                            {"snum", int64_t(line.stops.size())},
                            {"price", line.fare},
                            {"dist", line.kilometres}});
}

Value BusLines::whole(const BusLineDirection& line) {
  Value value = summary(line);
  Value stations = Value::array();
  for (const BusLineStop& stop : line.stops) {
    stations.push(Value::dictionary({{"uid", stop.uid},
                                     {"name", stop.name},
                                     {"pointx", std::to_string(stop.point.x)},
                                     {"pointy", std::to_string(stop.point.y)},
                                     {"poitype", stop.poitype}}));
  }
  // The course becomes one string, "x1,y1;x2,y2", with no separator at either end.
  std::string points;
  for (const ServerPoint& p : line.points) {
    if (!points.empty()) points += ';';
    points += std::to_string(p.x) + "," + std::to_string(p.y);
  }
  value.set("stations", std::move(stations));
  value.set("points", std::move(points));
  return value;
}

ServiceAnswer BusLines::answerSearch(const ServiceRequest& request) const {
  const std::string* keyword = request.value("wd");
  const std::string* city = request.value("c");
  const auto page = number(request.value("pn"));
  const auto size = number(request.value("rn"));
  if (!keyword || !city || !page || !size || *page < 0 || *size < 1 || *size > kMostPerPage) {
    return ServiceAnswer::badRequest("busls needs wd, c, pn >= 0 and rn in 1..50");
  }
  const auto found = catalog_.isSampleCity(*city) ? linesMatching(*keyword) : std::vector<const BusLineDirection*>();
  Value pois = Value::array();
  // With pn=2 and rn=10 the page covers entries 20 to 29. A page past the end is an empty list,
  // while the total still counts all matches.
  const int64_t first = *page * *size;
  for (int64_t i = first; i < int64_t(found.size()) && i < first + *size; ++i) pois.push(summary(*found[size_t(i)]));
  return plainJSON(Value::dictionary(
      {{"info", head(kSearchType, 0, int64_t(found.size()))}, {"detail", Value::dictionary({{"pois", std::move(pois)}})}}));
}

ServiceAnswer BusLines::answerDetail(const ServiceRequest& request) const {
  const std::string* uid = request.value("uid");
  if (!uid || uid->empty()) return ServiceAnswer::badRequest("dt needs a uid");
  for (const BusLineDirection& line : directions_) {
    if (line.uid == *uid) {
      return deflatedJSON(Value::dictionary(
          {{"info", head(kDetailType, 0, 1)}, {"detail", Value::dictionary({{"poi", whole(line)}})}}));
    }
  }
  // An unknown uid is no bad request: the client gets a deflated answer of the usual shape, with
  // error 1, total 0 and an empty detail.
  return deflatedJSON(Value::dictionary({{"info", head(kDetailType, 1, 0)}, {"detail", Value::dictionary()}}));
}
