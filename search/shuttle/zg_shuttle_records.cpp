/*
 * Turns shuttle records into dictionaries for the archive and back, and parses the text of a
 * line's course. A line encodes its stops and buses through their own encoders and restores them
 * the same way, so each record alone knows its keys. Reading is lenient: a value that is no
 * dictionary gives null, and a text that is missing or of another type becomes empty. A key
 * renamed on one side only would lose that field from files already stored.
 */
#include "search/shuttle/zg_shuttle_records.hpp"

#include <cstdlib>
#include <string>

using platform::Value;

namespace {

// Reads the number a text starts with: "12.5abc" gives 12.5, and a text without a leading number
// gives 0. The copy is needed because strtod expects a terminating null, which a string_view does
// not promise.
double leadingDouble(std::string_view text) {
  const std::string copy(text);
  return std::strtod(copy.c_str(), nullptr);
}

std::string textOf(const Value& coder, const char* key) {
  return coder[key].isString() ? coder[key].asString() : std::string();
}

}  // namespace

Value ZGShuttleLineStopInfo::encodeWithCoder() const {
  return Value::dictionary({{"stopUID", stopUID}, {"stopName", stopName}, {"pointX", pointX}, {"pointY", pointY}});
}

std::shared_ptr<ZGShuttleLineStopInfo> ZGShuttleLineStopInfo::initWithCoder(const Value& coder) {
  if (!coder.isDictionary()) return nullptr;
  auto stop = std::make_shared<ZGShuttleLineStopInfo>();
  stop->stopUID = textOf(coder, "stopUID");
  stop->stopName = textOf(coder, "stopName");
  stop->pointX = coder["pointX"].asDouble();
  stop->pointY = coder["pointY"].asDouble();
  return stop;
}

Value ZGShuttleLineRealTimeInfo::encodeWithCoder() const {
  return Value::dictionary({{"busID", int64_t(busID)}, {"direction", direction}, {"pointX", pointX}, {"pointY", pointY}});
}

std::shared_ptr<ZGShuttleLineRealTimeInfo> ZGShuttleLineRealTimeInfo::initWithCoder(const Value& coder) {
  if (!coder.isDictionary()) return nullptr;
  auto bus = std::make_shared<ZGShuttleLineRealTimeInfo>();
  bus->busID = int32_t(coder["busID"].asInt());
  bus->direction = coder["direction"].asDouble();
  bus->pointX = coder["pointX"].asDouble();
  bus->pointY = coder["pointY"].asDouble();
  return bus;
}

// Replaces the course. "30.1,120.2;30.3,120.4" becomes (120.2, 30.1), (120.4, 30.3). The loop ends
// after the item that has no ';' behind it, so an empty text still gives one pair, (0, 0), and a
// trailing ';' adds one.
void ZGShuttleLineInfo::parsePointList(std::string_view text) {
  pointList_.clear();
  size_t start = 0;
  while (true) {
    const size_t end = text.find(';', start);
    const std::string_view item = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const size_t comma = item.find(',');
    // Without a comma the count is npos, so the whole item is read as the first number.
    const double first = leadingDouble(item.substr(0, comma));
    const double second = comma == std::string_view::npos ? 0 : leadingDouble(item.substr(comma + 1));
    pointList_.emplace_back(second, first);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

// The course, poiType and distance are not stored, so a restored line starts with their defaults.
// Buses are written only together with a stop list; without one both arrays stay empty.
Value ZGShuttleLineInfo::encodeWithCoder() const {
  Value stops = Value::array();
  Value buses = Value::array();
  if (stopList) {
    for (const auto& stop : *stopList) stops.push(stop->encodeWithCoder());
    for (const auto& bus : realTimeList) buses.push(bus->encodeWithCoder());
  }
  return Value::dictionary({{"cityCode", int64_t(cityCode)},
                            {"uid", uid},
                            {"isuseuid", true},
                            {"reverseuid", reverseUid},
                            {"isusereverseuid", true},
                            {"name", name},
                            {"from", from},
                            {"to", to},
                            {"stopList", std::move(stops)},
                            {"realTimeList", std::move(buses)}});
}

std::shared_ptr<ZGShuttleLineInfo> ZGShuttleLineInfo::initWithCoder(const Value& coder) {
  if (!coder.isDictionary()) return nullptr;
  auto line = std::make_shared<ZGShuttleLineInfo>();
  line->cityCode = int32_t(coder["cityCode"].asInt());
  line->uid = textOf(coder, "uid");
  line->reverseUid = textOf(coder, "reverseuid");
  line->name = textOf(coder, "name");
  line->from = textOf(coder, "from");
  line->to = textOf(coder, "to");
  line->isUseUid = coder["isuseuid"].asBool();
  line->isUseReverseUid = coder["isusereverseuid"].asBool();
  std::vector<std::shared_ptr<ZGShuttleLineStopInfo>> stops;
  for (const Value& entry : coder["stopList"].asArray()) {
    // Entries that are no dictionaries are dropped, so the lists hold no null pointers for
    // encodeWithCoder to trip over.
    if (auto stop = ZGShuttleLineStopInfo::initWithCoder(entry)) stops.push_back(std::move(stop));
  }
  // Set even when there are no stops: a line stored without a stop list comes back with an empty
  // one, not an absent one.
  line->stopList = std::move(stops);
  for (const Value& entry : coder["realTimeList"].asArray()) {
    if (auto bus = ZGShuttleLineRealTimeInfo::initWithCoder(entry)) line->realTimeList.push_back(std::move(bus));
  }
  return line;
}
