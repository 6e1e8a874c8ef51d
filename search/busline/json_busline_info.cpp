/*
 * Wraps the server's dictionary for a line and derives the drawable course from it. Text and
 * number getters read the dictionary on each call, while the points, the stop records and each
 * stop's place on the course are computed once, whenever a dictionary is set. Stop records follow
 * the order of the station list, so one index serves both, and the manager's focus index relies on
 * that. Saving stores only the dictionary as JSON; loading sets it again and so recomputes the
 * rest.
 */
#include "search/busline/json_busline_info.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "core/coordinate_transformer.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/string_format.hpp"
#include "search/busline/busls_data_manager.hpp"

using platform::Value;

namespace {

// Gives one part more than there are separators, empty ones included: "1,2;3,4;" at ";" yields
// "1,2", "3,4" and an empty part. The parts are views into the text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

// The leading integer of the text (spaces skipped); 0 when there is none.
int32_t leadingInteger(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // std::from_chars accepts a minus sign but no plus, so a plus is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long value = 0;
  // Reading stops at the first character that is not a digit, so "123.45" gives 123. Without
  // digits the value stays 0, and larger 64-bit values are clamped to the 32-bit range below.
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return int32_t(value);
}

// Splits a name at every ASCII bracket.
std::vector<std::string> nameParts(const std::string& name) {
  std::vector<std::string> parts(1);
  for (char c : name) {
    // Comparing bytes is enough in UTF-8, since no byte of a multi-byte character equals an ASCII
    // bracket; full-width brackets do not split. "1(A-B)" gives "1", "A-B" and an empty last part,
    // so one pair of brackets makes three parts.
    if (c == '(' || c == ')') {
      parts.emplace_back();
    } else {
      parts.back().push_back(c);
    }
  }
  return parts;
}

}  // namespace

// ---- The stop record.

std::shared_ptr<JsonBusStationPOIInfo> JsonBusStationPOIInfo::withStation(Value station) {
  auto stop = std::make_shared<JsonBusStationPOIInfo>();
  // A malformed station still becomes a stop, built from an empty dictionary. Skipping it would
  // shift the later stops against the station list.
  if (!station.isDictionary()) station = Value::dictionary();
  stop->updateWithContent(station);
  return stop;
}

void JsonBusStationPOIInfo::calloutWillAppear() {
  const auto manager = BuslsDataManager::defaultManager();
  const std::shared_ptr<JsonBuslineInfo> line = manager->selectedBusline();
  if (!line) return;
  const auto& stops = line->annotations();
  for (size_t i = 0; i < stops.size(); ++i) {
    // The stop finds itself by identity, not by name, among the stops of the shared manager's
    // selected line. A stop of another line matches nothing and changes neither focus nor address.
    if (stops[i].get() != this) continue;
    manager->setFocusStationIndex(int32_t(i));
    const std::string from = line->fromToDescription().value_or(std::string());
    // The address becomes the line with its direction: name "1" from A to B gives "1(A - B)".
    setAddr(line->name().value_or(std::string()) + platform::stringWithFormat("(%@)", {from}));
    return;
  }
}

// ---- The line record.

JsonBuslineInfo::JsonBuslineInfo(Value dictionary) : dictionary_(std::move(dictionary)) { rebuild(); }

void JsonBuslineInfo::setDictionary(Value dictionary) {
  dictionary_ = std::move(dictionary);
  rebuild();
}

std::optional<std::string> JsonBuslineInfo::text(const char* key) const {
  const Value& value = dictionary_[key];
  // Numbers are accepted as text too, so a uid or time sent as a JSON number still works. Other
  // kinds count as absent.
  if (value.isString() || value.isNumber()) return value.asString();
  return std::nullopt;
}

std::optional<std::string> JsonBuslineInfo::uid() const { return text("uid"); }
std::optional<std::string> JsonBuslineInfo::reverseUid() const { return text("reverse"); }
std::optional<std::string> JsonBuslineInfo::startTime() const { return text("stime"); }
std::optional<std::string> JsonBuslineInfo::endTime() const { return text("etime"); }
int32_t JsonBuslineInfo::stopNum() const { return int32_t(dictionary_["snum"].asInt()); }
double JsonBuslineInfo::price() const { return dictionary_["price"].asDouble(); }
double JsonBuslineInfo::distance() const { return dictionary_["dist"].asDouble(); }
bool JsonBuslineInfo::isSubway() const { return dictionary_["CO"].isString() && dictionary_["CO"].asString() == kSubwayCompany; }

Value JsonBuslineInfo::stations() const {
  // A missing or malformed list reads as an empty array, so callers can loop and check sizes
  // without a test of their own.
  return dictionary_["stations"].isArray() ? dictionary_["stations"] : Value::array();
}

std::optional<std::string> JsonBuslineInfo::name() const {
  const auto whole = text("name");
  if (!whole) return std::nullopt;
  const auto parts = nameParts(*whole);
  // The bracket is cut off only when it is the single pair and holds a dash, the mark of a
  // direction: "1(A-B)" becomes "1", while "1(night)" stays whole.
  if (parts.size() == 3 && parts[1].find('-') != std::string::npos) return parts[0];
  return whole;
}

std::optional<std::string> JsonBuslineInfo::fromToDescription() const {
  const auto from = text("from");
  const auto to = text("to");
  // Separate from and to fields win over the name. Without both, the first bracket is used if it
  // holds a dash, so "1(A-B)" gives "A-B"; otherwise there is no description.
  if (from && to) return platform::stringWithFormat("%@ - %@", {*from, *to});
  const auto whole = text("name");
  if (!whole) return std::nullopt;
  const auto parts = nameParts(*whole);
  if (parts.size() < 2) return std::nullopt;
  if (parts[1].find('-') != std::string::npos) return parts[1];
  return std::nullopt;
}

void JsonBuslineInfo::rebuild() {
  const Value& text = dictionary_["points"];
  // A record constructed without a course string, even one with stations, keeps its points, stops
  // and indexes empty.
  if (!text.isString()) return;
  points_.clear();
  for (std::string_view item : split(text.asStringView(), ';')) {
    const auto numbers = split(item, ',');
    // An item without two numbers (an empty one after a trailing ";") is no point.
    if (numbers.size() < 2) continue;
    points_.push_back(RoutePoint{CoordinateTransformer::serverToClientX(leadingInteger(numbers[0])),
                                 CoordinateTransformer::serverToClientY(leadingInteger(numbers[1]))});
  }
  annotations_.clear();
  // Held here: the loop over a temporary's array would outlive the temporary.
  const Value stationList = stations();
  for (const Value& station : stationList.asArray()) annotations_.push_back(JsonBusStationPOIInfo::withStation(station));
  annotationIndexOnline_.clear();
  if (points_.empty()) return;
  // The first stop is pinned to the first point and, after the loop, the last stop to the last
  // point; only the stops between them are searched for.
  annotationIndexOnline_.push_back(0);
  if (annotations_.size() >= 3) {
    size_t from = 0;
    for (size_t stop = 1; stop + 1 < annotations_.size(); ++stop) {
      const _ZGMapPoint at = annotations_[stop]->coordinate();
      size_t best = from;
      // Each search starts at the previous stop's point, so the indexes never run backwards even
      // where the course passes close to itself. With equal distances the earlier point wins. For
      // three stops on five points, the middle one nearest to point 2, the result is 0, 2, 4.
      double bestMetres = distance2From(points_[from], at);
      for (size_t i = from + 1; i < points_.size(); ++i) {
        const double metres = distance2From(points_[i], at);
        if (metres < bestMetres) {
          bestMetres = metres;
          best = i;
        }
      }
      annotationIndexOnline_.push_back(int32_t(best));
      from = best;
    }
  }
  if (points_.size() >= 2) annotationIndexOnline_.push_back(int32_t(points_.size() - 1));
}

double JsonBuslineInfo::distance2From(const RoutePoint& from, _ZGMapPoint to) {
  return CoordinateTransformer::distanceBetweenClientPoint1(_ZGMapPoint{from.x, from.y}, to);
}

GVRect JsonBuslineInfo::lineFrame() const { return boundingFrameOf(points_); }

std::shared_ptr<JsonBusStationPOIInfo> JsonBuslineInfo::nearestAcceptableStopFromPoint(_ZGMapPoint point,
                                                                                       GVRect* fittedInRect) const {
  std::shared_ptr<JsonBusStationPOIInfo> found;
  // Starting from the limit makes it an exclusive bound: a stop exactly that far away is not
  // taken, and null is returned when none is nearer.
  double best = kAcceptableStopMetres;
  for (const auto& stop : annotations_) {
    const double metres = CoordinateTransformer::distanceBetweenClientPoint1(point, stop->coordinate());
    if (metres < best) {
      best = metres;
      found = stop;
    }
  }
  // The rectangle is centred on the point and reaches twice the offset to the stop on each side,
  // so the stop lies inside it. Point (100, 200) and stop (130, 190) give offsets 30 and 10, hence
  // origin (40, 180) and size 120 by 40. Without a stop the caller's rectangle is left untouched.
  if (found && fittedInRect) {
    const _ZGMapPoint at = found->coordinate();
    const int64_t dx = std::llabs(int64_t(point.x) - at.x);
    const int64_t dy = std::llabs(int64_t(point.y) - at.y);
    *fittedInRect = GVRect{{int32_t(point.x - 2 * dx), int32_t(point.y - 2 * dy)}, {int32_t(4 * dx), int32_t(4 * dy)}};
  }
  return found;
}

void JsonBuslineInfo::save(NSDataArchive& archive) const {
  const auto json = platform::writeJSON(dictionary_);
  // A dictionary that cannot be written is stored as JSON null, so the archive still gets its one
  // data entry and later reads stay in step.
  const std::string text = json.ok() ? json.value() : std::string("null");
  archive.writeData(platform::ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

bool JsonBuslineInfo::load(NSDataArchive& archive) {
  const auto data = archive.readData();
  if (!data) return false;
  const auto value = platform::parseJSON(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
  // Missing data or unreadable JSON returns false before anything is set, leaving the record as it
  // was.
  if (!value.ok()) return false;
  setDictionary(value.value());
  return true;
}
